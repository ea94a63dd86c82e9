// kesto-bench-download DIR [--runs N] [--areas A] [--messages M] [--door PROGRAM]
//
// The full-packet download as whole processes. Writes a sample board into DIR (A areas of M
// messages, 40 x 1,600 by default: enough for a packet of 65,535 records), gives its caller
// the largest limits, and runs the door ("D", then "Q") against kesto-bench-limit, which does
// the same necessary I/O, in turn, N pairs: once with the two children of a local download
// (the compressor and the copy) and once with both replaced by a program that does nothing.
// --door runs another build of the door (say, an older one) on the same board.
// The caller's pointers are put back before every run. The packet the limit writes is
// compared with the door's. Prints one line each: medians of the wall times, the median of
// the pairs' ratios, and the peak resident memory of the door and of the limit.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "packet/packet_format.h"
#include "sample_board/sample_board.h"
#include "session/door_user_record.h"
#include "whole_process.h"

namespace fs = std::filesystem;
using namespace kesto;
using namespace kesto::bench;

namespace {

std::string Self() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Saved files, put back before each run.
struct Snapshot {
  std::map<std::string, std::string> files;
  void Take(const std::string& path) { files[path] = ReadFileBytes(path); }
  void Restore() const {
    for (const auto& [path, bytes] : files) WriteFileBytes(path, bytes);
  }
};

int Fail(const char* what) {
  std::fprintf(stderr, "kesto-bench-download: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kesto-bench-download DIR [--runs N] [--areas A] [--messages M] "
                 "[--door PROGRAM]\n");
    return 2;
  }
  const std::string dir = fs::absolute(argv[1]).string();
  int runs = 5;
  std::string door_path;
  SampleBoardOptions o;
  o.areas = 40;
  o.messages_per_area = 1600;
  o.max_per_area = 32767;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    int v = std::atoi(argv[i + 1]);
    if (a == "--runs") runs = v;
    if (a == "--areas") o.areas = v;
    if (a == "--messages") o.messages_per_area = v;
    if (a == "--door") door_path = argv[i + 1];
  }
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string root = dir + "/board";
  SampleBoardLayout layout;
  std::string error;
  if (!WriteSampleBoard(root, o, &layout, &error)) return Fail(error.c_str());

  const std::string bin = Self();
  const std::string stub = dir + "/stub";
  // The door's programs, with the compressor and the command shell doing nothing.
  fs::create_directories(stub);
  for (const auto& e : fs::directory_iterator(bin)) {
    const std::string name = e.path().filename().string();
    if (name != "pkzip" && name != "command") fs::create_symlink(e.path(), stub + "/" + name);
  }
  for (const char* name : {"pkzip", "command"}) {
    fs::copy_file("/bin/true", stub + "/" + name, fs::copy_options::overwrite_existing);
  }
  auto env_for = [&](const std::string& programs) {
    std::vector<std::string> env = SampleBoardEnvironment(layout);
    env.push_back("KESTO_DRIVE_P=" + programs);
    env.push_back(std::string("PATH=P:\\;") + (getenv("PATH") ? getenv("PATH") : ""));
    env.push_back("COMSPEC=P:\\COMMAND");
    return env;
  };
  const std::vector<std::string> door = {door_path.empty() ? bin + "/kesto" : door_path};
  const std::string keys = "D\rQ\r";

  Snapshot pointers;
  for (const SampleArea& a : layout.areas) {
    if (fs::exists(a.dir_host + "/USER_MSG.CTL")) pointers.Take(a.dir_host + "/USER_MSG.CTL");
  }
  // The first visit makes the caller's record; it then gets the largest limits.
  RunTimed(door, layout.home_host, env_for(bin), keys);
  const std::string users = layout.home_host + "/KESTO.CTL";
  std::string bytes = ReadFileBytes(users);
  bool old_packets = false;
  for (size_t at = 0; at + DoorUserRecord::kEncodedLength <= bytes.size();
       at += DoorUserRecord::kEncodedLength) {
    auto* raw = reinterpret_cast<uint8_t*>(bytes.data() + at);
    DoorUserRecord r;
    r.Decode(raw);
    if (r.Name.view() != layout.caller) continue;
    r.MaxPerArea = 32767;
    r.MaxPacketK = 32767;
    old_packets = r.OldPackets == 1;
    r.Encode(raw);
  }
  WriteFileBytes(users, bytes);
  pointers.Take(users);
  // Twice: the first full download marks the caller's mail received, which the next packet
  // shows; from then on every run sees the same board.
  const std::string download = layout.download_host;
  for (int i = 0; i < 2; ++i) {
    pointers.Restore();
    for (const auto& e : fs::directory_iterator(download)) fs::remove(e.path());
    RunFigures f = RunTimed(door, layout.home_host, env_for(bin), keys);
    if (f.status != 0) return Fail("the door failed");
  }
  // The door's packet, out of its archive.
  const std::string got = dir + "/door";
  fs::create_directories(got);
  std::string archive;
  for (const auto& e : fs::directory_iterator(download)) archive = e.path().string();
  if (archive.empty()) return Fail("no archive in the download directory");
  RunTimed({"/usr/bin/unzip", "-o", "-q", archive, "-d", got}, dir, {}, "");
  std::string door_packet;
  for (const auto& e : fs::directory_iterator(got)) door_packet = ReadFileBytes(e.path());
  const uint32_t records = static_cast<uint32_t>(door_packet.size() / kPacketRecordLength);

  // The plan: the areas the door bagged from, as its area records say.
  PacketHeader h;
  h.Decode(reinterpret_cast<const uint8_t*>(door_packet.data()));
  std::vector<const SampleArea*> listed;
  for (const SampleArea& a : layout.areas) {
    if (a.role != SampleAreaRole::kAboveLevel) listed.push_back(&a);
  }
  std::string plan = "CALLER " + layout.caller + "\nHEAD " + dir + "/head.bin\n" +
                     (old_packets ? "ENDS CRLF\n" : "");
  size_t head_records = 1;
  for (size_t k = 1; k <= listed.size(); ++k) {
    AreaRecord r;
    r.Decode(reinterpret_cast<const uint8_t*>(door_packet.data()) + k * kPacketRecordLength);
    head_records = k + 1;
    if (r.EndRecord > r.FirstRecord) {
      plan += "AREA " + listed[k - 1]->dir_host + " " + std::to_string(r.PointerBefore + 1) +
              " " + std::to_string(r.LastBagged) + "\n";
    }
  }
  WriteFileBytes(dir + "/head.bin", door_packet.substr(0, head_records * kPacketRecordLength));
  WriteFileBytes(dir + "/plan.txt", plan);
  const std::string work = dir + "/limit";
  fs::create_directories(work);
  const std::string limit_packet = work + "/" + layout.packet_name + ".MSG";
  RunTimed({bin + "/kesto-bench-limit", dir + "/plan.txt", limit_packet}, dir, {}, "");
  const bool same = ReadFileBytes(limit_packet) == door_packet;

  for (bool children : {true, false}) {
    PairedFigures f;
    std::vector<std::string> limit = {bin + "/kesto-bench-limit", dir + "/plan.txt",
                                      limit_packet};
    if (children) {
      limit.push_back(bin + "/pkzip");
      limit.push_back(work + "/copy");
      fs::create_directories(work + "/copy");
    }
    for (int i = 0; i < runs; ++i) {
      pointers.Restore();
      for (const auto& e : fs::directory_iterator(download)) fs::remove(e.path());
      RunFigures d = RunTimed(door, layout.home_host, env_for(children ? bin : stub), keys);
      RunFigures l = RunTimed(limit, work, {}, "");
      f.Add(d, l);
    }
    std::printf(
        "download %s children: %u records, door %.1f ms, limit %.1f ms, ratio %.2f "
        "(median of %d pairs), packets %s; peak RSS door %ld KB, limit %ld KB\n",
        children ? "with" : "without", records, Median(f.door_ms), Median(f.other_ms),
        Median(f.ratio), runs, same ? "identical" : "DIFFER", f.door_kb, f.other_kb);
  }
  return same ? 0 : 1;
}
