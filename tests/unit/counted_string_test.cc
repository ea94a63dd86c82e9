/*
 * Pins the edges of a string with a fixed capacity: cutting, assignment from itself, and a length
 * set to zero.
 */
#include <gtest/gtest.h>

#include "util/counted_string.h"

namespace kesto {
namespace {

TEST(CountedString, CutsOnAssignmentAndAppend) {
  CountedString<5> s("abcdefg");
  EXPECT_EQ(s.view(), "abcde");
  s = "ab";
  s.Append("cdefg");
  EXPECT_EQ(s.view(), "abcde");
}

TEST(CountedString, AssignsFromAViewOfItself) {
  CountedString<255> s(" 9:05 90 60  9:05 tail");
  // Source and destination overlap here, so the copy must not overwrite characters it has yet to
  // read.
  s = s.view().substr(1);
  EXPECT_EQ(s.view(), "9:05 90 60  9:05 tail");
  s = s.view().substr(5);
  EXPECT_EQ(s.view(), "90 60  9:05 tail");
}

TEST(CountedString, FirstCharacterOutlivesAnEmptyLength) {
  CountedString<20> s("Q");
  s.set_length(0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.first(), 'Q');
}

}  // namespace
}  // namespace kesto
