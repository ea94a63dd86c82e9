// kesto-bench-qwk DIR [--runs N] [--areas A] [--messages M] [--replies R]
//
// Bagging and the import in QWK against the door's own packets, as whole processes on the
// same board. Writes a sample board into DIR whose KESTO.CNF names a QWK ID and runs the door,
// in turn, N pairs each: a full download ("D", then "Q"; A areas of M messages, 20 x 1,000 by
// default) once with the caller's record set to the door's own packets and once to QWK; and
// an upload ("U", then "Q") of R replies (1,000 by default, the most one packet posts) once as the door's reply packet
// and once as a QWK reader's reply packet holding the same replies. The caller's pointers and
// the areas' files are put back before every run. Prints one line each: medians of the wall
// times, the median of the pairs' ratios (QWK to own) and the peak resident memory of both.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sample_board/sample_board.h"
#include "session/door_user_record.h"
#include "whole_process.h"

namespace fs = std::filesystem;
using namespace kesto;
using namespace kesto::bench;

namespace {

std::string Self() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

int Fail(const char* what) {
  std::fprintf(stderr, "kesto-bench-qwk: %s\n", what);
  return 1;
}

std::string Field(const std::string& s, size_t width) {
  std::string f = s.substr(0, width);
  f.resize(width, ' ');
  return f;
}

std::string Padded(std::string s) {
  s.resize((s.size() + 127) / 128 * 128, ' ');
  return s;
}

// One reply as a QWK reader writes it: header block, then the text in 128-byte blocks.
std::string QwkReply(int conference, const std::string& subject,
                     const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\xE3";
  text = Padded(text);
  std::string h = " " + Field(" " + std::to_string(conference), 7) + "01-04-27" + "08:17" +
                  Field("ALL", 25) + Field("JOHN DOE", 25) + Field(subject, 25) +
                  Field("", 12) + Field("", 8) + Field(std::to_string(1 + text.size() / 128), 6);
  h += '\xE1';
  h += static_cast<char>(conference & 0xFF);
  h += static_cast<char>(conference >> 8);
  h += "   ";
  return h + text;
}

// The caller's record in KESTO.CTL with the largest limits and the packet kind given.
void SetCaller(const std::string& users, const std::string& caller, bool qwk) {
  std::string bytes = ReadFileBytes(users);
  for (size_t at = 0; at + DoorUserRecord::kEncodedLength <= bytes.size();
       at += DoorUserRecord::kEncodedLength) {
    auto* raw = reinterpret_cast<uint8_t*>(bytes.data() + at);
    DoorUserRecord r;
    r.Decode(raw);
    if (r.Name.view() != caller) continue;
    r.MaxPerArea = 32767;
    r.MaxPacketK = 32767;
    r.QwkPackets = qwk ? 1 : 0;
    r.BagId = "XXXXXXXXXXXXX";
    r.Encode(raw);
  }
  WriteFileBytes(users, bytes);
}

void CopyTree(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(fs::path(to).parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kesto-bench-qwk DIR [--runs N] [--areas A] [--messages M] "
                 "[--replies R]\n");
    return 2;
  }
  const std::string dir = fs::absolute(argv[1]).string();
  int runs = 5, replies = 1000;  // the most one packet posts
  SampleBoardOptions o;
  o.areas = 20;
  o.messages_per_area = 1000;
  o.max_per_area = 32767;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const int v = std::atoi(argv[i + 1]);
    if (a == "--runs") runs = v;
    if (a == "--areas") o.areas = v;
    if (a == "--messages") o.messages_per_area = v;
    if (a == "--replies") replies = v;
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  SampleBoardLayout layout;
  std::string error;
  if (!WriteSampleBoard(dir + "/board", o, &layout, &error)) return Fail(error.c_str());
  const std::string cnf = layout.home_host + "/KESTO.CNF";
  WriteFileBytes(cnf, ReadFileBytes(cnf) + "BENCH QWK ID\r\n");

  const std::string bin = Self();
  std::vector<std::string> env = SampleBoardEnvironment(layout);
  env.push_back("KESTO_DRIVE_P=" + bin);
  env.push_back(std::string("PATH=P:\\;") + (getenv("PATH") ? getenv("PATH") : ""));
  env.push_back("COMSPEC=P:\\COMMAND");
  const std::vector<std::string> door = {bin + "/kesto"};
  const std::string users = layout.home_host + "/KESTO.CTL";
  RunTimed(door, layout.home_host, env, "Q\r");  // the caller's record

  // The board as it was, put back before every run.
  const std::string saved = dir + "/saved";
  std::vector<std::pair<std::string, std::string>> trees;
  for (size_t k = 0; k < layout.areas.size(); ++k) {
    trees.emplace_back(layout.areas[k].dir_host, saved + "/" + std::to_string(k));
    CopyTree(layout.areas[k].dir_host, trees.back().second);
  }
  const std::string users_saved = ReadFileBytes(users);
  auto restore = [&](bool qwk) {
    for (const auto& [live, copy] : trees) CopyTree(copy, live);
    WriteFileBytes(users, users_saved);
    SetCaller(users, layout.caller, qwk);
    for (const auto& e : fs::directory_iterator(layout.download_host)) fs::remove(e.path());
  };

  PairedFigures download;
  for (int i = 0; i < runs; ++i) {
    restore(false);
    RunFigures own = RunTimed(door, layout.home_host, env, "D\rQ\r");
    restore(true);
    RunFigures qwk = RunTimed(door, layout.home_host, env, "D\rQ\r");
    if (own.status != 0 || qwk.status != 0) return Fail("the door failed");
    if (!fs::exists(layout.download_host + "/BENCH.QWK")) return Fail("no BENCH.QWK");
    download.Add(qwk, own);
  }

  // The same replies both ways: to the caller's first two areas, five lines each.
  std::vector<const SampleArea*> listed;
  for (const SampleArea& a : layout.areas) {
    if (a.role != SampleAreaRole::kAboveLevel) listed.push_back(&a);
  }
  std::vector<int> taken;
  for (size_t k = 0; k < listed.size() && taken.size() < 2; ++k) {
    if (listed[k]->role == SampleAreaRole::kTaken) taken.push_back(static_cast<int>(k + 1));
  }
  if (taken.size() < 2) return Fail("the board has no two areas the caller takes");
  const std::vector<std::string> lines = {
      "Thanks for the note about the meeting; I will bring the minutes along.",
      "The second point, the phone line, needs a vote of the members first.",
      "", "See you on Saturday,", "John"};
  std::string bag = "BAG ID: BENCH-1\r\n";
  std::string rep = Padded("BENCH");
  for (int i = 0; i < replies; ++i) {
    const int k = taken[static_cast<size_t>(i % 2)];
    const std::string subject = "Bench reply " + std::to_string(i);
    bag += listed[static_cast<size_t>(k - 1)]->dir_dos + "\r\nALL\r\n" + subject +
           "\r\n0\r\n\r\nAREA: " + listed[static_cast<size_t>(k - 1)]->description + "\r\n\r\n";
    for (const std::string& l : lines) bag += l + "\r\n";
    bag += "\xFF\r\n";
    rep += QwkReply(k, subject, lines);
  }
  const std::string pack = dir + "/pack";
  fs::create_directories(pack);
  WriteFileBytes(pack + "/" + layout.packet_name + ".BAG", bag);
  WriteFileBytes(pack + "/BENCH.MSG", rep);
  const std::string pck = layout.upload_host + "/" + layout.packet_name + ".PCK";
  const std::string rep_zip = layout.upload_host + "/BENCH.REP";
  fs::remove(pck);
  RunTimed({"/usr/bin/zip", "-q", "-j", pck, pack + "/" + layout.packet_name + ".BAG"}, dir, {}, "");
  RunTimed({"/usr/bin/zip", "-q", "-j", rep_zip, pack + "/BENCH.MSG"}, dir, {}, "");

  PairedFigures import;
  size_t posted_own = 0, posted_qwk = 0;
  const std::string ctl = listed[static_cast<size_t>(taken[0] - 1)]->dir_host + "/MESSAGE.CTL";
  const size_t ctl_before = ReadFileBytes(ctl).size();
  for (int i = 0; i < runs; ++i) {
    restore(false);
    RunFigures own = RunTimed(door, layout.home_host, env, "U\rQ\r");
    posted_own = (ReadFileBytes(ctl).size() - ctl_before) / 128;
    restore(true);
    RunFigures qwk = RunTimed(door, layout.home_host, env, "U\rQ\r");
    posted_qwk = (ReadFileBytes(ctl).size() - ctl_before) / 128;
    if (own.status != 0 || qwk.status != 0) return Fail("the door failed");
    import.Add(qwk, own);
  }
  restore(false);

  std::printf("bagging and download: QWK %.1f ms, own packets %.1f ms, ratio %.2f (median of %d "
              "pairs); peak RSS QWK %ld KB, own %ld KB\n",
              Median(download.door_ms), Median(download.other_ms), Median(download.ratio), runs,
              download.door_kb, download.other_kb);
  std::printf("import of %d replies: QWK %.1f ms, own packets %.1f ms, ratio %.2f (median of %d "
              "pairs), %zu and %zu posted to the first area; peak RSS QWK %ld KB, own %ld KB\n",
              replies, Median(import.door_ms), Median(import.other_ms), Median(import.ratio),
              runs, posted_qwk, posted_own, import.door_kb, import.other_kb);
  return posted_own == posted_qwk && posted_own > 0 ? 0 : 1;
}
