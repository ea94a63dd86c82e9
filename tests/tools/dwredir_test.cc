/*
 * Runs the dwredir program in a child process, first with OFF and then with ON, and requires exit
 * code 0 and empty captured stdout and stderr from both runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

TEST(DwredirTest, SwitchingOffAndOnSucceedsAndWritesNothing) {
  TempDir dir;
  for (const char* word : {"OFF", "ON"}) {
    testing::ChildResult r = testing::RunChild(
        {dir.str(), {testing::ProgramPath("dwredir"), word}, dir.str() + "/stderr"}, 30,
        dir.str() + "/stdout");
    EXPECT_EQ(0, r.exit_code) << word;
    EXPECT_EQ("", dir.Read("stdout")) << word;
    EXPECT_EQ("", dir.Read("stderr")) << word;
  }
}

}  // namespace
}  // namespace kesto
