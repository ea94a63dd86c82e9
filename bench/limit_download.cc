// kesto-bench-limit PLAN PACKET [PKZIP DESTDIR]
//
// The least a download of a packet must do, as a yardstick for the door: each needed
// MESSAGE.CTL and .MES file read once and whole, the messages' records and text records
// built with the door's codecs, the packet written through one large buffer. With PKZIP and
// DESTDIR it then runs the compressor on the packet and copies the archive into DESTDIR, the
// two children of a local download.
//
// PLAN (written by kesto-bench-download from a door run) is text:
//   CALLER <name>                        the caller, for private messages
//   ENDS CRLF                            lines end in CR LF (the older packets), not E3
//   HEAD <file>                          the packet's header and area records as the door
//                                        left them, written as they are
//   AREA <host dir> <first> <last>       messages first..last of an area, in packet order
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/message_control_file.h"
#include "msgbase/message_control_record.h"
#include "packet/packet_format.h"

extern char** environ;

namespace {

using kesto::MessageControlRecord;
using kesto::MessageRecord;

constexpr size_t kRecord = kesto::kPacketRecordLength;
constexpr size_t kOutBytes = 1 << 20;
constexpr size_t kLineLength = 80;

bool ReadWhole(const std::string& path, std::string* out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    ssize_t r = read(fd, out->data() + got, out->size() - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  out->resize(got);
  close(fd);
  return true;
}

class Out {
 public:
  explicit Out(int fd) : fd_(fd) { buf_.reserve(kOutBytes); }
  void Put(const uint8_t* p, size_t n) {
    buf_.insert(buf_.end(), p, p + n);
    if (buf_.size() >= kOutBytes) Flush();
  }
  // Patches record index, wherever it is now.
  void PutAt(size_t index, const uint8_t* rec) {
    size_t off = index * kRecord;
    if (off >= written_) {
      std::memcpy(buf_.data() + (off - written_), rec, kRecord);
    } else {
      (void)!pwrite(fd_, rec, kRecord, static_cast<off_t>(off));
    }
  }
  size_t records() const { return (written_ + buf_.size()) / kRecord; }
  void Flush() {
    if (buf_.empty()) return;
    (void)!pwrite(fd_, buf_.data(), buf_.size(), static_cast<off_t>(written_));
    written_ += buf_.size();
    buf_.clear();
  }

 private:
  int fd_;
  std::vector<uint8_t> buf_;
  size_t written_ = 0;
};

// The text of slot `slot` in a .MES file's bytes: its lines (cut to 80), each followed by
// line_end, laid out into text records. Returns the number of text records.
uint16_t PutText(Out& out, std::string_view file, int slot, std::string_view line_end) {
  const std::string marker = "\x18SOM" + std::to_string(slot);
  size_t end = file.find('\x1A');
  if (end != std::string_view::npos) file = file.substr(0, end);
  // Find the marker line.
  size_t pos = 0;
  bool found = false;
  while (pos < file.size()) {
    size_t cr = file.find('\r', pos);
    size_t stop = cr == std::string_view::npos ? file.size() : cr;
    std::string_view line = file.substr(pos, std::min(stop - pos, kLineLength));
    pos = stop == file.size() ? stop : stop + 1;
    if (pos < file.size() && stop != file.size() && file[pos] == '\n') ++pos;
    if (line == marker) {
      found = true;
      break;
    }
  }
  if (!found) return 0;
  uint8_t rec[kRecord] = {};
  size_t used = 0;
  uint16_t records = 0;
  auto put = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      size_t n = std::min(bytes.size(), kRecord - used);
      std::memcpy(rec + used, bytes.data(), n);
      used += n;
      bytes.remove_prefix(n);
      if (used == kRecord) {
        out.Put(rec, kRecord);
        ++records;
        used = 0;
      }
    }
  };
  bool any = false;
  for (;;) {
    if (pos >= file.size()) {
      if (!any) put(line_end);  // the marker ended the file: one empty line
      break;
    }
    size_t cr = file.find('\r', pos);
    size_t stop = cr == std::string_view::npos ? file.size() : cr;
    std::string_view line = file.substr(pos, std::min(stop - pos, kLineLength));
    if (!line.empty() && line[0] == '\x18') break;
    pos = stop == file.size() ? stop : stop + 1;
    if (pos < file.size() && stop != file.size() && file[pos] == '\n') ++pos;
    put(line);
    put(line_end);
    any = true;
  }
  if (used > 0 || records == 0) {
    std::memset(rec + used, 0, kRecord - used);
    out.Put(rec, kRecord);
    ++records;
  }
  return records;
}

int Spawn(const std::vector<std::string>& args, const char* dir) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: kesto-bench-limit PLAN PACKET [PKZIP DESTDIR]\n");
    return 2;
  }
  std::ifstream plan(argv[1]);
  std::string caller, head_path, word;
  struct Area {
    std::string dir;
    int first, last;
  };
  std::vector<Area> areas;
  std::string line_end = "\xE3";
  for (std::string line; std::getline(plan, line);) {
    std::istringstream in(line);
    in >> word;
    if (word == "CALLER") {
      std::getline(in >> std::ws, caller);
    } else if (word == "ENDS") {
      line_end = "\r\n";
    } else if (word == "HEAD") {
      in >> head_path;
    } else if (word == "AREA") {
      Area a;
      in >> a.dir >> a.first >> a.last;
      areas.push_back(a);
    }
  }
  std::string head;
  if (!ReadWhole(head_path, &head)) return 1;

  const std::string packet = argv[2];
  int fd = open(packet.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  Out out(fd);
  // Room for the header and area records, filled in at the end.
  std::vector<uint8_t> zero(head.size(), 0);
  out.Put(zero.data(), zero.size());

  std::string control, text;
  int text_number = -1;
  for (const Area& a : areas) {
    if (!ReadWhole(a.dir + "/MESSAGE.CTL", &control)) return 1;
    const auto* raw = reinterpret_cast<const uint8_t*>(control.data());
    MessageControlRecord zero_rec;
    zero_rec.Decode(raw);
    text_number = -1;
    for (int n = a.first; n <= a.last; ++n) {
      MessageControlRecord rec;
      rec.Decode(raw + static_cast<size_t>(n - zero_rec.Number) * MessageControlRecord::kEncodedLength);
      MessageRecord m;
      m.From = kesto::ControlFieldText(rec.From, 30);
      m.To = kesto::ControlFieldText(rec.To, 30);
      if (rec.Killed == 1) continue;
      if (rec.Kind == 1 && caller != m.From.view() && caller != m.To.view()) continue;
      const int number = (n + 9) / 10;
      if (number != text_number) {
        char name[32];
        std::snprintf(name, sizeof name, "/GTMSGS/%05d.MES", number);
        if (!ReadWhole(a.dir + name, &text)) text.clear();
        text_number = number;
      }
      m.Number = static_cast<int16_t>(n);
      m.Subject = kesto::ControlFieldText(rec.Subject, 30);
      m.Date = kesto::ControlFieldText(rec.Date, 8);
      m.NetNumber = rec.NetNumber;
      m.Time = kesto::ControlFieldText(rec.Time, 5);
      m.WeekDay = rec.WeekDay;
      m.NodeNumber = rec.NodeNumber;
      m.Kind = rec.Kind;
      m.ReceivedFlags = rec.ReceivedFlags;
      std::copy(std::begin(rec.Reference), std::end(rec.Reference), std::begin(m.Reference));
      uint8_t mrec[kRecord];
      const size_t at = out.records();
      m.Encode(mrec);
      out.Put(mrec, kRecord);
      m.TextRecords = PutText(out, text, (n - 1) % 10, line_end);
      m.Encode(mrec);
      out.PutAt(at, mrec);
    }
  }
  for (size_t k = 0; k * kRecord < head.size(); ++k) {
    out.PutAt(k, reinterpret_cast<const uint8_t*>(head.data()) + k * kRecord);
  }
  out.Flush();
  close(fd);

  if (argc == 5) {
    std::string dir = packet.substr(0, packet.rfind('/'));
    std::string base = packet.substr(packet.rfind('/') + 1);
    std::string stem = base.substr(0, base.rfind('.'));
    Spawn({argv[3], "-A", "-O", stem + ".RDR", base}, dir.c_str());
    Spawn({"/bin/cp", stem + ".RDR", argv[4]}, dir.c_str());
  }
  return 0;
}
