/*
 * Runs the packet tool and the door as child processes and reads or writes the board's files
 * directly, so that a test can hold program output against what is on disk. Tool captures a single
 * run through two files, while LocalSession keeps a door alive over a socket pair, where each Keys
 * call sends input and waits for a prompt before the next one may follow. FromBoard and
 * PostOnBoard rely on the same layout: 128-byte control records numbered from 0, and text found
 * behind a marker line derived from the message number. The board's files must be in place before
 * a session starts.
 */
#include "kesto_packet_support.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "kesto_packet/archive.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kesto {
namespace packet_tool {

namespace fs = std::filesystem;

const std::string kBin = KESTO_BIN_DIR;

void Spit(const fs::path& p, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file closed before a child process can open it. Binary mode keeps CR LF and control bytes
  // as given.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Matches do not overlap, since the search resumes after the whole needle: "aaa" holds "aa" once.
// The needle must not be empty, or the position would never advance.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

ToolRun Tool(const std::string& dir, const std::vector<std::string>& args,
             const std::vector<std::string>& extra_env) {
  // The process number keeps test programs running side by side apart, and the serial number keeps
  // the calls within one program apart.
  static int serial = 0;
  const std::string base = (fs::temp_directory_path() /
                            ("kesto-packet-test-" + std::to_string(getpid()) + "-" +
                             std::to_string(++serial)))
                               .string();
  testing::ChildSpec spec;
  spec.dir = dir;
  spec.argv = {kBin + "/kesto-packet"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  // Standard error gets its own file so that tests can demand that one stream is empty while the
  // other is not.
  spec.stderr_path = base + ".err";
  ToolRun r;
  r.code = testing::RunChild(spec, 30, base + ".out", extra_env).exit_code;
  r.out = ReadHostFile(base + ".out");
  r.err = ReadHostFile(base + ".err");
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  return r;
}

std::string FieldText(const uint8_t* bytes, size_t width) {
  // A field with no zero byte is taken at its full width, because find then returns the end of the
  // range.
  const uint8_t* end = std::find(bytes, bytes + width, 0);
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
}

BoardMessage FromBoard(const std::string& dir_dos, const std::string& dir_host, int n) {
  BoardMessage m;
  const std::string ctl = ReadHostFile(fs::path(dir_host) / "MESSAGE.CTL");
  // Record n starts at byte 128 * n, so message 2 is at 256. The caller must pass a number the
  // file really holds; nothing here checks it.
  const auto* rec = reinterpret_cast<const uint8_t*>(ctl.data()) + 128 * n;
  m.from = FieldText(rec + 3, 31).substr(0, 30);
  m.to = FieldText(rec + 34, 31).substr(0, 30);
  m.subject = FieldText(rec + 65, 31).substr(0, 30);
  std::string name = TextFileName(dir_dos, static_cast<int16_t>(n));
  // Only the last part of the DOS path is kept, since the file is opened through the host
  // directory.
  name = name.substr(name.rfind('\\') + 1);
  const std::string text = ReadHostFile(fs::path(dir_host) / "GTMSGS" / name);
  const std::string marker = MarkerLine(TextSlot(static_cast<int16_t>(n))) + "\r\n";
  size_t at = text.find(marker);
  // Without a marker the header fields still come back, with no lines.
  if (at == std::string::npos) return m;
  at += marker.size();
  while (at < text.size() && text[at] != '\x18') {
    size_t cr = text.find('\r', at);
    if (cr == std::string::npos) cr = text.size();
    // Only the stored copy is cut to 80; the position moves past the full line and its CR LF. In
    // "ab\r\ncd" the CR is at 2, so the next line starts at 4. A last line without CR ends the
    // loop.
    m.lines.push_back(text.substr(at, std::min<size_t>(cr - at, 80)));
    at = cr + 2;
  }
  return m;
}

int PostOnBoard(const SampleArea& a, const std::string& from, const std::string& subject,
                const std::vector<std::string>& lines) {
  const fs::path ctl = fs::path(a.dir_host) / "MESSAGE.CTL";
  const std::string bytes = ReadHostFile(ctl);
  const int n = static_cast<int>(bytes.size() / 128);
  MessageControlRecord r;
  // The last record serves as the template, so fields not set below keep its values. The control
  // file must therefore hold at least one record.
  r.Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size() - 128);
  r.Killed = 0;
  // The count before appending is the new number: 40 records (5120 bytes) make the new message 40.
  r.Number = static_cast<int16_t>(n);
  r.From.Set(from);
  r.To.Set("ALL");
  r.Subject.Set(subject);
  r.Kind = 0;
  r.ReceivedFlags = 0;
  uint8_t rec[128];
  r.Encode(rec);
  Spit(ctl, bytes + std::string(reinterpret_cast<const char*>(rec), 128));
  const std::string name = TextFileName(a.dir_dos, static_cast<int16_t>(n));
  const fs::path text = fs::path(a.dir_host) / "GTMSGS" / name.substr(name.rfind('\\') + 1);
  std::string body = fs::exists(text) ? ReadHostFile(text) : "";
  body += MarkerLine(TextSlot(static_cast<int16_t>(n))) + "\r\n";
  for (const std::string& l : lines) body += l + "\r\n";
  Spit(text, body);
  return n;
}

std::string ZipOf(const std::string& member, const std::string& bytes) {
  TempDir t;
  std::string error;
  EXPECT_TRUE(WriteSingleMemberZip(t.str() + "/a.zip", member, bytes, 770472000, &error)) << error;
  return ReadHostFile(t.path() / "a.zip");
}

::testing::AssertionResult WriteTestBoard(const std::string& root, SampleBoardLayout* layout) {
  SampleBoardOptions o;
  o.areas = 6;
  o.messages_per_area = 40;
  std::string error;
  if (!WriteSampleBoard(root, o, layout, &error)) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

std::vector<const SampleArea*> OfferedAreas(const SampleBoardLayout& layout) {
  // The pointers refer into layout.areas, so the layout must outlive the result and its areas must
  // stay unchanged.
  std::vector<const SampleArea*> v;
  for (const SampleArea& a : layout.areas) {
    if (a.role != SampleAreaRole::kAboveLevel) v.push_back(&a);
  }
  return v;
}

void PrintTo(const Style& s, std::ostream* os) { *os << s.name; }

LocalSession::LocalSession(const SampleBoardLayout& layout, const std::string& switches) {
  std::map<std::string, std::string> vars = {{"KESTO_DRIVE_C", layout.root},
                                             {"GTPATH", layout.home_dos},
                                             {"PATH", kBin + ":/usr/bin:/bin"},
                                             {"COMSPEC", kBin + "/command"}};
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  console_ = sv[1];
  testing::ProcessSpec spec;
  spec.argv = {kBin + "/kesto"};
  if (!switches.empty()) spec.argv.push_back(switches);
  spec.dir = layout.root;
  spec.in_fd = spec.out_fd = sv[0];
  spec.env = testing::EnvironmentOf(vars);
  door_ = testing::Process(spec);
  // With the test's copy of the door's end closed, console_ can reach end of file once the door's
  // own copies are gone.
  close(sv[0]);
  screen_ = testing::ReadUntil(console_, "uit: ", 20000);
}

LocalSession::~LocalSession() {
  // The door is stopped first, while its console is still open.
  door_.Stop();
  close(console_);
}

std::string LocalSession::Keys(const std::string& keys, const std::string& until) {
  EXPECT_TRUE(testing::Send(console_, keys));
  std::string got = testing::ReadUntil(console_, until, 30000);
  EXPECT_NE(got.find(until), std::string::npos) << got;
  // screen_ gathers the whole session, while the caller gets only what this call read.
  screen_ += got;
  return got;
}

// Walks two menus down and leaves with an empty line, which brings back the main prompt that
// Download and Quit expect.
void LocalSession::NewStyle() {
  Keys("C\r", "to Exit: ");
  Keys("F\r", "to Exit: ");
  Keys("\r");
}

int LocalSession::Quit() {
  Keys("Q\r", "Returning to GT");
  return door_.Wait(20000);
}

}  // namespace packet_tool
}  // namespace kesto
