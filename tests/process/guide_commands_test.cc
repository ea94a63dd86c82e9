// The sysop's guide and the README show commands in two kinds of block: ```sh, which the
// tests run word for word, and ```text, for a person to run on the board's machine. This
// holds the documents to that: every sh block is run here as the document has it, or each of
// its lines is a line of scripts/test (which CI runs); the installed files are the ones the
// guide's table names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;

constexpr char kGuide[] = "docs/SYSOP.md";

struct Block {
  std::string where;               // file:line of the opening fence
  std::vector<std::string> lines;  // the commands, as written
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string Source(const std::string& relative) {
  return ReadHostFile(fs::path(KESTO_SOURCE_DIR) / relative);
}

std::vector<Block> ShBlocks(const std::string& relative) {
  std::vector<Block> out;
  const std::vector<std::string> lines = Lines(Source(relative));
  Block* open = nullptr;
  bool in_other = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("```", 0) == 0) {
      if (open != nullptr || in_other) {
        open = nullptr;
        in_other = false;
      } else if (l == "```sh") {
        out.push_back({relative + ":" + std::to_string(i + 1), {}});
        open = &out.back();
      } else {
        in_other = true;
      }
      continue;
    }
    if (open != nullptr && !l.empty()) open->lines.push_back(l);
  }
  return out;
}

// The blocks this file runs, by their first line.
const std::set<std::string>& RunHere() {
  static const std::set<std::string> kRunHere = {
      "cmake --install build-release --prefix \"$PREFIX\"",
      "kesto-sample-board \"$BOARD\"",
      "printf '%s\\n' \"$PASSWORD\" | kesto-callers --config \"$CONFIG\" add \"JOHN DOE\"",
      "kesto --help",
  };
  return kRunHere;
}

// The guide's sh block that begins with first, as one shell script.
std::string GuideScript(const std::string& first) {
  for (const Block& b : ShBlocks(kGuide)) {
    if (!b.lines.empty() && b.lines[0] == first) {
      std::string script;
      for (const std::string& l : b.lines) script += l + "\n";
      return script;
    }
  }
  ADD_FAILURE() << "the guide has no sh block beginning " << first;
  return "false\n";
}

// Runs script with sh -eu in dir, the build's programs first on PATH; its standard output.
std::string RunScript(const std::string& script, const fs::path& dir,
                      std::vector<std::string> env, int* exit_code) {
  const char* path = std::getenv("PATH");
  env.push_back(std::string("PATH=") + KESTO_BUILD_DIR + "/bin:" +
                (path != nullptr ? path : "/usr/bin:/bin"));
  testing::ChildSpec spec;
  spec.dir = dir.string();
  spec.argv = {"/bin/sh", "-euc", script};
  const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
  spec.stderr_path = (dir.parent_path() / (dir.filename().string() + ".err")).string();
  const testing::ChildResult r = testing::RunChild(spec, 120, out.string(), env);
  EXPECT_FALSE(r.timed_out) << script;
  *exit_code = r.exit_code;
  return ReadHostFile(out);
}

// Every sh block is run by a test: here, or line by line by scripts/test.
TEST(GuideCommands, EveryShBlockIsRunByATest) {
  std::set<std::string> by_script;
  for (const std::string& l : Lines(Source("scripts/test"))) by_script.insert(l);
  size_t blocks = 0;
  for (const char* doc : {kGuide, "README.md"}) {
    for (const Block& b : ShBlocks(doc)) {
      ++blocks;
      ASSERT_FALSE(b.lines.empty()) << b.where;
      if (RunHere().count(b.lines[0]) != 0) continue;
      for (const std::string& l : b.lines) {
        EXPECT_EQ(by_script.count(l), 1u)
            << b.where << ": \"" << l
            << "\" is run by no test: run it in guide_commands_test.cc, or make the block text";
      }
    }
  }
  EXPECT_GE(blocks, RunHere().size() + 1);
}

// Section 1's install line puts every file the guide's table names under the prefix (the
// plain build stands in for the packager's build-release).
TEST(GuideCommands, TheInstallLinePutsInPlaceWhatTheTableNames) {
  TempDir t;
  fs::create_directories(t.path() / "here");
  fs::create_directory_symlink(KESTO_BUILD_DIR, t.path() / "here/build-release");
  const fs::path prefix = t.path() / "prefix";
  int status = -1;
  RunScript(GuideScript("cmake --install build-release --prefix \"$PREFIX\""), t.path() / "here",
            {"PREFIX=" + prefix.string()}, &status);
  ASSERT_EQ(status, 0) << ReadHostFile(t.path() / "here.err");

  // "| `dir/name`, `name`, ... | holds |": later names lie beside the first.
  const std::string guide = Source(kGuide);
  const size_t table = guide.find("What lands where");
  ASSERT_NE(table, std::string::npos);
  std::vector<std::string> named;
  for (const std::string& row : Lines(guide.substr(table))) {
    if (row.rfind("| `", 0) != 0) {
      if (!named.empty() && row.empty()) break;
      continue;
    }
    const std::string cell = row.substr(1, row.find(" |", 1));
    std::string dir;
    for (size_t p = cell.find('`'); p != std::string::npos; p = cell.find('`', p + 1)) {
      const size_t end = cell.find('`', p + 1);
      std::string name = cell.substr(p + 1, end - p - 1);
      p = end;
      if (name.find('/') != std::string::npos) {
        dir = name.substr(0, name.rfind('/') + 1);
      } else {
        name = dir + name;
      }
      named.push_back(name);
    }
  }
  EXPECT_GE(named.size(), 15u);
  for (const std::string& n : named) {
    EXPECT_TRUE(fs::exists(prefix / n)) << n;
  }
  EXPECT_EQ(access((prefix / "bin/kesto").c_str(), X_OK), 0);
}

// Section 2's sample board, then section 9's callers from a script: the board is whole, the
// caller is listed, and the callers file holds a yescrypt hash, never the password.
TEST(GuideCommands, SampleBoardAndCallersFromAScript) {
  TempDir t;
  fs::create_directories(t.path() / "here");
  const fs::path board = t.path() / "board";
  int status = -1;
  RunScript(GuideScript("kesto-sample-board \"$BOARD\""), t.path() / "here",
            {"BOARD=" + board.string()}, &status);
  ASSERT_EQ(status, 0) << ReadHostFile(t.path() / "here.err");
  for (const char* f : {"GT/GT.CNF", "GT/USER.CTL", "GT/KESTO.CNF", "GT/GTMDIR.BBS"}) {
    EXPECT_TRUE(fs::is_regular_file(board / f)) << f;
  }

  const fs::path callers = t.path() / "callers";
  t.Write("answer.conf", "board = " + board.string() + "\ncallers = " + callers.string() + "\n");
  const std::string password = "tide-pool-42";
  const std::string listed =
      RunScript(GuideScript("printf '%s\\n' \"$PASSWORD\" | kesto-callers --config \"$CONFIG\" "
                            "add \"JOHN DOE\""),
                t.path() / "here",
                {"PASSWORD=" + password, "CONFIG=" + (t.path() / "answer.conf").string()},
                &status);
  ASSERT_EQ(status, 0) << ReadHostFile(t.path() / "here.err");
  EXPECT_EQ(listed, "JOHN DOE\n");
  const std::string file = ReadHostFile(callers);
  EXPECT_EQ(file.rfind("$y$", 0), 0u) << file;
  EXPECT_EQ(file.find(password), std::string::npos);
}

// kesto --help and --version answer anywhere, even where a board's variables point, and
// write nothing.
TEST(GuideCommands, HelpAndVersionTouchNothing) {
  TempDir t;
  fs::create_directories(t.path() / "here");
  int status = -1;
  const std::string out =
      RunScript(GuideScript("kesto --help"), t.path() / "here",
                {"GTPATH=C:\\GT", "KESTO_DRIVE_C=" + (t.path() / "here").string()}, &status);
  EXPECT_EQ(status, 0) << ReadHostFile(t.path() / "here.err");
  EXPECT_EQ(out.rfind("Usage: kesto [switches] [suffix]\n", 0), 0u) << out;
  EXPECT_NE(out.find("\nkesto " KESTO_VERSION "\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::is_empty(t.path() / "here"));
  EXPECT_EQ(ReadHostFile(t.path() / "here.err"), "");
}

}  // namespace
}  // namespace kesto
