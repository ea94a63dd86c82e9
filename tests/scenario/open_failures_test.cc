// A file the door finds but cannot open or measure is not a missing file: the door user file
// is never created anew over an existing one, and a failure after the host opened a file is a
// read error that ends the run with its number. Only a file the host could not open takes the
// road its absence takes.
#include <gtest/gtest.h>

#include <string>

#include "session/door_user_record.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

TEST(OpenFailures, FoundButUnreadableFilesEndTheRunAndStayAsTheyWere) {
  struct Case {
    const char* name;
    const char* door_users;  // where KESTO.CTL lies ("" for none: a caller new to the door)
    const char* filter;      // the file whose operation fails
    int op;                  // 1 its open, 2 its measure
    uint16_t code;
    int status;              // the run's end: the code, or 0 for the absent file's road
    const char* shows;       // on the screen of a run ending with 0
  };
  const Case cases[] = {
      {"door users beside the board, open", "GT/ALT/KESTO.CTL", "ALT\\KESTO.CTL", 1, 5, 5, ""},
      {"door users beside the board, measure", "GT/ALT/KESTO.CTL", "ALT\\KESTO.CTL", 2, 100,
       100, ""},
      {"door users in the home directory, open", "GT/KESTO.CTL", "GT\\KESTO.CTL", 1, 5, 5, ""},
      {"door users in the home directory, measure", "GT/KESTO.CTL", "GT\\KESTO.CTL", 2, 101,
       101, ""},
      {"board users, open", "", "\\USER.CTL", 1, 5, 0, "Fatal Error: Cannot Find C:\\GT\\USER.CTL"},
      {"board users, measure", "", "\\USER.CTL", 2, 100, 100, ""},
      {"pointers, open", "GT/ALT/KESTO.CTL", "USER_MSG.CTL", 1, 5, 0, "uit: "},
      {"pointers, measure", "GT/ALT/KESTO.CTL", "USER_MSG.CTL", 2, 100, 100, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MiniBoard b;
    b.WriteStandard();
    const std::string door_users = c.door_users;
    if (!door_users.empty()) {
      b.WriteDoorUsers(door_users, {MiniBoard::KnownCaller("MARY SMITH", 3),
                                    MiniBoard::KnownCaller("JOHN DOE", 7)});
    }
    const std::string before = door_users.empty() ? "" : b.Read(door_users);
    b.NewSession({}, "Q\r");
    b.env().FailNth(c.op, c.code, c.filter);
    EXPECT_EQ(b.RunSession(), c.status) << b.line().output();
    EXPECT_TRUE(b.env().failed());
    if (c.status == 0) {
      EXPECT_NE(b.line().output().find(c.shows), std::string::npos) << b.line().output();
    }
    if (std::string(c.filter).ends_with("KESTO.CTL")) {
      EXPECT_EQ(b.Read(door_users), before);
      // No second door user file appears beside the one that failed.
      const std::string other = door_users == "GT/KESTO.CTL" ? "GT/ALT/KESTO.CTL" : "GT/KESTO.CTL";
      EXPECT_FALSE(b.Exists(other));
    }
  }
}

}  // namespace
}  // namespace kesto
