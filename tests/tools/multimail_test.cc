// MultiMail, the QWK reader in Debian, driven in a real terminal (tmux) with a scratch home:
// it opens the QWK packet kesto-packet made of the door's packet, lists the caller's areas
// with their message counts, shows a message as the board holds it, and a reply written in
// it (its editor is a script) comes back through rep and the door's upload as a posted
// message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kesto_packet/archive.h"
#include "kesto_packet_support.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "sample_board/sample_board.h"
#include "support/child_process.h"
#include "support/tmux_terminal.h"
#include "support/temp_dir.h"

namespace kesto {
namespace {

namespace fs = std::filesystem;
using namespace packet_tool;
using testing::Lines;
using testing::Quoted;
using testing::Terminal;

// The screen line that begins with prefix (after the window's border), or "".
std::string LineStarting(const std::string& screen, const std::string& prefix) {
  for (const std::string& line : Lines(screen)) {
    if (line.starts_with(prefix)) return line;
  }
  return "";
}

bool Printable(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  }
  return true;
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(MultiMail, ReadsTheQwkPacketAndItsReplyIsPostedThroughTheDoor) {
  if (testing::Shell("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  if (testing::Shell("command -v mm >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "MultiMail (mm, Debian package multimail) is not installed";
  }
  TempDir board;
  SampleBoardLayout layout;
  ASSERT_TRUE(WriteTestBoard(board.str(), &layout));
  const std::vector<const SampleArea*> offered = OfferedAreas(layout);
  LocalSession door(layout, "");
  door.Download();
  const std::string dl = layout.download_host;
  ToolRun q = Tool(dl, {"qwk", "SAMPLE.RDR"});
  ASSERT_EQ(q.code, 0) << q.err;

  // MultiMail's scratch home: its configuration points into it, its editor writes a reply.
  TempDir home;
  const std::string mmail = home.str() + "/mmail";
  fs::create_directories(mmail + "/down");
  fs::create_directories(mmail + "/up");
  fs::copy_file(fs::path(dl) / "SAMPLE.QWK", mmail + "/down/SAMPLE.QWK");
  home.Write("editor.sh",
             "#!/bin/sh\n"
             "sleep 1.2  # a newer time than the file it was given: MultiMail keeps the letter\n"
             "printf 'My answer line one.\\nSecond line, written in MultiMail.\\n' > \"$1\"\n"
             "touch \"$0.done\"\n");
  fs::permissions(home.path() / "editor.sh", fs::perms::owner_all);
  home.Write(".mmailrc", "mmHomeDir: " + mmail + "\nTempDir: " + mmail + "\nPacketDir: " + mmail +
                             "/down\nReplyDir: " + mmail + "/up\nSaveDir: " + mmail +
                             "/save\neditor: " + home.str() + "/editor.sh\nUseTaglines: No\n"
                             "UseColors: No\nMouse: No\nAutoSaveReplies: Yes\nUseLynxNav: Yes\n"
                             "ExpertMode: No\nAreaMode: Subscribed\nLetterMode: Unread\n");

  Terminal t(home.str() + "/tmux.sock");
  if (!t.Start("env HOME=" + Quoted(home.str()) + " TERM=xterm mm " +
               Quoted(mmail + "/down/SAMPLE.QWK") + "; sleep 60")) {
    GTEST_SKIP() << "tmux cannot start a terminal here";
  }
  // A MultiMail that finds no version line in its configuration asks once about it.
  if (t.WaitFor("Edit .mmailrc now?", 3000)) t.Keys("n Enter");
  ASSERT_TRUE(t.WaitFor("Letters written by you"));
  std::string screen = t.last();
  EXPECT_NE(screen.find("Harbor Light BBS"), std::string::npos) << screen;

  // The areas the caller takes part in, each with the count of its messages in the packet;
  // the others are not subscribed and not listed.
  const SampleArea* chosen = nullptr;
  for (size_t k = 1; k <= offered.size(); ++k) {
    const SampleArea& a = *offered[k - 1];
    SCOPED_TRACE(a.description);
    std::string line;
    for (const std::string& l : Lines(screen)) {
      if (l.find(" " + std::to_string(k) + "  " + a.description + " ") != std::string::npos) line = l;
    }
    if (a.role != SampleAreaRole::kTaken) {
      EXPECT_EQ(line, "");
      continue;
    }
    ASSERT_NE(line, "") << screen;
    std::istringstream tail(line.substr(line.find(a.description) + a.description.size()));
    std::string total, unread;
    tail >> total >> unread;
    EXPECT_EQ(total, std::to_string(a.new_readable)) << line;
    EXPECT_EQ(unread, std::to_string(a.new_readable)) << line;
    if (chosen == nullptr && a.new_readable > 0) {
      chosen = &a;
    }
  }
  ASSERT_NE(chosen, nullptr);

  // Into the chosen area, and its first letter: each Down waits for the highlight to move.
  for (int i = 0; i < 12 && t.Highlighted().find(chosen->description) == std::string::npos; ++i) {
    const std::string before = t.Highlighted();
    t.Keys("Down");
    ASSERT_TRUE(t.WaitForHighlightOtherThan(before)) << t.Screen();
  }
  ASSERT_NE(t.Highlighted().find(chosen->description), std::string::npos) << t.Screen();
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Unread in " + chosen->description));
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("  Msg#: "));
  screen = t.last();
  const std::string msg_line = LineStarting(screen, "  Msg#: ");
  const int number = std::atoi(msg_line.substr(8).c_str());
  const BoardMessage b = FromBoard(chosen->dir_dos, chosen->dir_host, number);
  auto shown = [&](const std::string& label, const std::string& value) {
    const std::string line = LineStarting(screen, label + value);
    EXPECT_NE(line, "") << label << value << "\n" << screen;
    EXPECT_TRUE(line.size() == label.size() + value.size() || line[label.size() + value.size()] == ' ')
        << line;
  };
  shown("  From: ", b.from);
  shown("    To: ", b.to);
  shown("  Subj: ", b.subject);  // whole, from its QWKE line when longer than 25
  std::vector<std::string> on_screen;
  for (const std::string& l : Lines(screen)) on_screen.push_back(RightTrimmed(l));
  size_t at = 0, compared = 0;
  for (const std::string& line : b.lines) {
    if (line.empty() || !Printable(line) || compared == 8) continue;
    const auto found = std::find(on_screen.begin() + static_cast<std::ptrdiff_t>(at), on_screen.end(),
                                 RightTrimmed(line));
    ASSERT_NE(found, on_screen.end()) << "\"" << line << "\"\n" << screen;
    at = static_cast<size_t>(found - on_screen.begin()) + 1;
    ++compared;
  }
  EXPECT_GT(compared, 0u);

  // A reply, in the same area, public; MultiMail saves the reply packet on the way out.
  t.Keys("r");
  ASSERT_TRUE(t.WaitFor("Reply goes to area:"));
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Subj: Re:"));
  t.Keys("Enter");
  ASSERT_TRUE(t.WaitFor("Make letter private?"));
  t.Keys("n");
  for (int i = 0; i < 100 && !home.Exists("editor.sh.done"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(home.Exists("editor.sh.done")) << "MultiMail did not run its editor\n" << t.Screen();
  ASSERT_TRUE(t.WaitFor("F1 or ? - Help"));
  EXPECT_EQ(t.last().find("Cancel this letter?"), std::string::npos) << t.last();
  t.Keys("Left");
  ASSERT_TRUE(t.WaitFor("Unread in " + chosen->description));
  t.Keys("Left");
  ASSERT_TRUE(t.WaitFor("Subscribed Areas"));
  const fs::path rep = fs::path(mmail) / "up" / "sample.rep";
  std::string rep_bytes;
  for (int i = 0; i < 100; ++i) {
    rep_bytes = ReadHostFile(rep);
    Archive a;
    std::string e;
    if (!rep_bytes.empty() && a.Open(rep_bytes, &e) && a.Find("SAMPLE.MSG") >= 0) break;
    rep_bytes.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(rep_bytes.empty()) << "MultiMail wrote no sample.rep\n" << t.Screen();
  Spit(fs::path(dl) / "sample.rep", rep_bytes);

  ToolRun r = Tool(dl, {"rep", "--packet", "SAMPLE.RDR", "-o", layout.upload_host + "/SAMPLE.PCK",
                        "sample.rep"});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 replies and 0 directives"), std::string::npos) << r.out;
  const size_t before = ReadHostFile(fs::path(chosen->dir_host) / "MESSAGE.CTL").size() / 128;
  const std::string upload = door.Keys("U\r");
  EXPECT_EQ(Count(upload, "  To: "), 1u) << upload;
  // The same reply packet carried back again is the same bag: the door refuses it.
  ToolRun again = Tool(dl, {"rep", "--packet", "SAMPLE.RDR", "-o",
                            layout.upload_host + "/SAMPLE.PCK", "sample.rep"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, r.out);
  EXPECT_NE(door.Keys("U\r").find("Your upload has been identified as a duplicate."),
            std::string::npos);
  EXPECT_EQ(door.Quit(), 0);

  const std::string ctl = ReadHostFile(fs::path(chosen->dir_host) / "MESSAGE.CTL");
  ASSERT_EQ(ctl.size() / 128, before + 1);
  MessageControlRecord posted;
  posted.Decode(reinterpret_cast<const uint8_t*>(ctl.data()) + 128 * before);
  EXPECT_EQ(FieldText(posted.From.bytes, 31), "JOHN DOE");
  std::string to = b.from;  // the door writes the addressee as a proper name
  for (size_t i = 0; i < to.size(); ++i) {
    const bool starts = i == 0 || (i >= 2 && std::string(" .-'").find(to[i - 1]) != std::string::npos);
    if (std::isalpha(static_cast<unsigned char>(to[i]))) {
      to[i] = static_cast<char>(starts ? std::toupper(to[i]) : std::tolower(to[i]));
    }
  }
  EXPECT_EQ(FieldText(posted.To.bytes, 31), to);
  EXPECT_EQ(FieldText(posted.Subject.bytes, 31), ("Re: " + b.subject).substr(0, 31));
  EXPECT_EQ(posted.Kind, 0);
  EXPECT_EQ(posted.Reference[3], number);
  const int16_t n = posted.Number;
  std::string name = TextFileName(chosen->dir_dos, n);
  const std::string text =
      ReadHostFile(fs::path(chosen->dir_host) / "GTMSGS" / name.substr(name.rfind('\\') + 1));
  EXPECT_NE(text.find(MarkerLine(TextSlot(n)) +
                      "\r\nMy answer line one.\r\nSecond line, written in MultiMail.\r\n"),
            std::string::npos)
      << text.substr(text.size() > 300 ? text.size() - 300 : 0);
}

}  // namespace
}  // namespace kesto
