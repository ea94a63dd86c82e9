// Which character set a caller's terminal takes: the callers file's settings (kept through
// every rewrite, set by kesto-callers charset) and the locale a caller's client sends.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kesto_answer/caller_charset.h"
#include "kesto_answer/callers_file.h"
#include "support/child_process.h"
#include "support/door_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

TEST(CallerCharset, TheFirstLocaleVariableSetDecides) {
  struct Case {
    std::map<std::string, std::string> sent;
    bool utf8;
  } cases[] = {
      {{}, false},
      {{{"LANG", "en_US.UTF-8"}}, true},
      {{{"LANG", "C.utf8"}}, true},
      {{{"LANG", "de_DE.UTF-8@euro"}}, true},
      {{{"LANG", "en_US.ISO-8859-1"}}, false},
      {{{"LANG", "C"}}, false},
      {{{"LANG", "UTF-8"}}, false},  // no codeset after a dot: a locale that does not exist
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "C"}}, false},  // LC_ALL comes first
      {{{"LANG", "C"}, {"LC_CTYPE", "C.UTF-8"}}, true},
      {{{"LANG", "C.UTF-8"}, {"LC_ALL", ""}}, true},  // an empty one counts as unset
      {{{"LC_ALL", "pl_PL.UTF-8"}, {"LC_CTYPE", "C"}}, true},
  };
  for (const Case& c : cases) {
    const bool got = CallerLocaleIsUtf8([&](const std::string& name, std::string* value) {
      auto it = c.sent.find(name);
      if (it == c.sent.end()) return false;
      *value = it->second;
      return true;
    });
    std::string shown;
    for (const auto& [k, v] : c.sent) shown += k + "=" + v + " ";
    EXPECT_EQ(got, c.utf8) << shown;
  }
}

TEST(CallerCharset, TheCallersFileSettingOverridesTheLocaleBothWays) {
  EXPECT_EQ(DoorCharset(CharsetSetting::kAuto, true), "utf-8");
  EXPECT_EQ(DoorCharset(CharsetSetting::kAuto, false), "cp437");
  EXPECT_EQ(DoorCharset(CharsetSetting::kCp437, true), "cp437");
  EXPECT_EQ(DoorCharset(CharsetSetting::kUtf8, false), "utf-8");
  CharsetSetting s = CharsetSetting::kAuto;
  EXPECT_TRUE(ParseCharsetSetting("UTF-8", &s));
  EXPECT_EQ(s, CharsetSetting::kUtf8);
  EXPECT_TRUE(ParseCharsetSetting("cp437", &s));
  EXPECT_EQ(s, CharsetSetting::kCp437);
  EXPECT_TRUE(ParseCharsetSetting("auto", &s));
  EXPECT_EQ(s, CharsetSetting::kAuto);
  EXPECT_FALSE(ParseCharsetSetting("latin1", &s));
  EXPECT_FALSE(ParseCharsetSetting("", &s));
}

TEST(CallersFileFields, SettingsFollowTheNameAndSurviveEveryChange) {
  CallersFile f;
  std::string error;
  ASSERT_TRUE(ParseCallersFile("$y$a$b$c JOHN DOE;charset=utf-8;user=7\n"
                               "! WALTER BRIGGS;charset=cp437\n"
                               "$y$d$e$f ANNA SMITH\n",
                               &f, &error))
      << error;
  EXPECT_TRUE(f.bad_lines.empty());
  const CallersFile::Entry* john = f.FindEntry("JOHN DOE");
  ASSERT_NE(john, nullptr);
  EXPECT_EQ(john->charset, "utf-8");
  EXPECT_EQ(john->user, 7);
  // A line kept for a setting has no password: it matches none.
  EXPECT_EQ(*f.Find("WALTER BRIGGS"), kNoPassword);
  EXPECT_FALSE(PasswordMatches("", *f.Find("WALTER BRIGGS")));
  EXPECT_FALSE(PasswordMatches("!", *f.Find("WALTER BRIGGS")));

  f.Set("JOHN DOE", "$y$new$salt$hash");  // a new password keeps the settings
  f.SetCharset("ANNA SMITH", "cp437");
  f.SetCharset("WALTER BRIGGS", "");  // auto again: the field goes
  f.SetCharset("CARL", "utf-8");      // not there yet: a line without password
  EXPECT_EQ(f.Text(),
            "$y$new$salt$hash JOHN DOE;user=7;charset=utf-8\n"
            "! WALTER BRIGGS\n"
            "$y$d$e$f ANNA SMITH;charset=cp437\n"
            "! CARL;charset=utf-8\n");
  CallersFile back;
  ASSERT_TRUE(ParseCallersFile(f.Text(), &back, &error)) << error;
  EXPECT_EQ(back.Text(), f.Text());
  for (const char* bad : {"$y$a JOHN DOE;charset\n", "$y$a JOHN DOE;=utf-8\n", "!! JOHN\n",
                          "$y$a JOHN  DOE;charset=utf-8\n", "$y$a ;charset=utf-8\n"}) {
    ASSERT_TRUE(ParseCallersFile(bad, &back, &error)) << bad;
    EXPECT_EQ(back.bad_lines, std::vector<int>{1}) << bad;  // skipped, kept as it is
    EXPECT_EQ(back.Text(), bad);
  }
}

// kesto-callers charset on a sample board: only USER.CTL's callers; a caller without a password
// gets a line of its own, which add then gives a password.
TEST(KestoCallersCharset, SetsAndClearsTheSettingForUserCtlCallersOnly) {
  TempDir board, etc;
  ASSERT_EQ(testing::Shell("'" + testing::ProgramPath("kesto-sample-board") + "' '" + board.str() +
                           "' --areas 1 --messages 1 >/dev/null"),
            0);
  const std::string config = (etc.path() / "answer.conf").string();
  const std::string callers = (etc.path() / "callers").string();
  etc.Write("answer.conf", "board = " + board.str() + "\ncallers = " + callers + "\n");
  auto run = [&](const std::string& args, const std::string& input = "") {
    etc.Write("in", input);
    return testing::Shell("'" + testing::ProgramPath("kesto-callers") + "' --config '" + config +
                          "' " + args + " < '" + etc.str() + "/in' 2>/dev/null");
  };
  auto charset_of = [&](const std::string& name) {
    CallersFile f;
    std::string error;
    EXPECT_TRUE(ReadCallersFile(callers, true, &f, &error)) << error;
    const CallersFile::Entry* e = f.FindEntry(name);
    return e == nullptr || e->charset.empty() ? std::string("(none)") : e->charset;
  };
  EXPECT_EQ(run("charset 'john doe' UTF-8"), 0);
  EXPECT_EQ(charset_of("JOHN DOE"), "utf-8");
  EXPECT_EQ(run("charset 'JOHN DOE' cp437"), 0);
  EXPECT_EQ(charset_of("JOHN DOE"), "cp437");
  EXPECT_EQ(run("charset 'JOHN DOE' latin1"), 2);
  EXPECT_EQ(run("charset 'JOHN DOE'"), 2);
  EXPECT_EQ(run("charset 'NOBODY HERE' utf-8"), 1);
  EXPECT_EQ(charset_of("NOBODY HERE"), "(none)");
  // The line made for the setting takes a password, and keeps its setting.
  EXPECT_EQ(run("add 'JOHN DOE'", "secret\n"), 0);
  CallersFile f;
  std::string error;
  ASSERT_TRUE(ReadCallersFile(callers, true, &f, &error)) << error;
  EXPECT_TRUE(PasswordMatches("secret", *f.Find("JOHN DOE")));
  EXPECT_EQ(charset_of("JOHN DOE"), "cp437");
  EXPECT_EQ(run("charset 'JOHN DOE' auto"), 0);
  EXPECT_EQ(charset_of("JOHN DOE"), "(none)");
  EXPECT_TRUE(PasswordMatches("secret", *f.Find("JOHN DOE")));
}

}  // namespace
}  // namespace kesto
