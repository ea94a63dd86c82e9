// kesto-bench-reply-limit PLAN
//
// The calls an import of replies cannot do without, as a yardstick for the door: for every
// reply of the bag, the area's MESSAGE.CTL opened, measured, record 0 read, locked between
// nodes, measured again under the lock and the new record written behind the last; the
// message's text file opened (made when missing), measured, its last 128 bytes read (a
// Ctrl-Z there is cut off) and the marker line and text written in one call; both closed;
// the screen report written in one call. The records are built with the door's codec, so the
// board it leaves is the door's, byte for byte (kesto-bench-replies compares them). It has no
// start-up, upload or log; ##RDR lines and half blocks are stored unchanged. A text file it
// must make is made at once, or, with CASES, only after the look for the same name in another
// letter case that the host's name rule asks for (the directory read when it is small, else
// each other spelling of "MES" tried).
//
// PLAN (written by kesto-bench-replies) is text:
//   UNZIP <program> <packet> <dir>   first expands the reply packet in dir, as the upload does
//   BAG <host path>                  the reply bag (in that dir)
//   STAMP <date> <time> <weekday>    DateText, TimeText and DayOfWeek of the door's import
//   AREA <host dir> <dir>            an area: its directory as a reply names it (revealed)
//   CASES                            look for other spellings before making a text file
//   CALLER <name>                    the rest of the line
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "packet/packet_format.h"
#include "reply/reply_import.h"
#include "reply/reply_record.h"

namespace {

using kesto::MessageControlRecord;

constexpr size_t kRecord = MessageControlRecord::kEncodedLength;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "kesto-bench-reply-limit: %s\n", what);
  std::exit(1);
}

void Check(bool ok, const char* what) {
  if (!ok) Die(what);
}

// The bag's lines as the import reads them: CR ends a line, an LF after it belongs to it,
// Ctrl-Z or the end ends the bag, a line keeps 255 characters.
class Lines {
 public:
  explicit Lines(std::string bytes) : bytes_(std::move(bytes)) {
    const size_t z = bytes_.find('\x1A');
    if (z != std::string::npos) bytes_.resize(z);
  }
  bool AtEnd() const { return at_ >= bytes_.size(); }
  std::string_view Next() {
    if (AtEnd()) return {};
    size_t end = bytes_.find('\r', at_);
    if (end == std::string::npos) end = bytes_.size();
    std::string_view line(bytes_.data() + at_, end - at_);
    at_ = end + 1;
    if (at_ < bytes_.size() && bytes_[at_] == '\n') ++at_;
    return line.substr(0, 255);
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

int64_t Size(int fd) {
  struct stat st;
  Check(fstat(fd, &st) == 0, "fstat");
  return static_cast<int64_t>(st.st_size);
}

void WriteAll(int fd, const std::string& bytes, int64_t at) {
  Check(pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size()),
        "pwrite");
}

// Whether dir holds name in another letter case, looked for as the door looks.
bool OtherCaseExists(const std::string& dir, const std::string& name) {
  struct stat st;
  Check(stat(dir.c_str(), &st) == 0, "the text directory");
  if (st.st_size <= 4096) {
    DIR* d = opendir(dir.c_str());
    Check(d != nullptr, "opendir");
    bool found = false;
    while (struct dirent* e = readdir(d)) found = found || strcasecmp(e->d_name, name.c_str()) == 0;
    closedir(d);
    return found;
  }
  for (const char* ext : {"MEs", "MeS", "Mes", "mES", "mEs", "meS", "mes"}) {
    const std::string other = dir + "/" + name.substr(0, name.size() - 3) + ext;
    if (lstat(other.c_str(), &st) == 0) return true;
  }
  return false;
}

void Expand(const std::string& program, const std::string& packet, const std::string& dir) {
  const pid_t pid = fork();
  Check(pid >= 0, "fork");
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), packet.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  Check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
        "the unzipper failed");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Die("usage: kesto-bench-reply-limit PLAN");
  std::ifstream plan(argv[1]);
  std::string bag_path, date, time, caller, unzip, packet, unzip_dir;
  int weekday = 0;
  bool cases = false;
  std::map<std::string, std::string> areas;  // directory as named -> host dir
  for (std::string line; std::getline(plan, line);) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "UNZIP") in >> unzip >> packet >> unzip_dir;
    if (word == "BAG") in >> bag_path;
    if (word == "STAMP") in >> date >> time >> weekday;
    if (word == "AREA") {
      std::string host, dir;
      in >> host >> dir;
      areas[dir] = host;
    }
    if (word == "CASES") cases = true;
    if (word == "CALLER") caller = line.substr(7);
  }
  if (!unzip.empty()) Expand(unzip, packet, unzip_dir);
  std::ifstream bag_in(bag_path, std::ios::binary);
  Check(bag_in.good(), "the bag cannot be read");
  Lines bag(std::string(std::istreambuf_iterator<char>(bag_in), {}));
  if (!kesto::IsBagIdLine(bag.Next())) Die("the bag has no identification line");

  while (!bag.AtEnd()) {
    const std::string named = kesto::RevealPath(bag.Next());
    auto area = areas.find(named);
    Check(area != areas.end(), "a reply names an area the plan does not hold");
    const std::string ctl = area->second + "/MESSAGE.CTL";

    const int c = open(ctl.c_str(), O_RDWR | O_CLOEXEC);
    Check(c >= 0, "MESSAGE.CTL cannot be opened");
    Size(c);  // the open's look: is it there, is it a file
    uint8_t raw[kRecord];
    Check(pread(c, raw, kRecord, 0) == static_cast<ssize_t>(kRecord), "record 0");
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    Check(fcntl(c, F_OFD_SETLKW, &lock) == 0, "lock");
    const int64_t count = Size(c) / static_cast<int64_t>(kRecord);

    MessageControlRecord rec;
    rec.Decode(raw);
    const int16_t n = static_cast<int16_t>(rec.Number + count);
    rec.Killed = 0;
    rec.ReceivedFlags = 0;
    rec.Number = n;
    rec.From.Set(caller);
    const std::string to = kesto::ProperName(bag.Next());
    rec.To.Set(to);
    const std::string subject(bag.Next());
    rec.Subject.Set(subject);
    rec.Reference[0] = rec.Reference[1] = rec.Reference[2] = 0;
    rec.Reference[3] = kesto::DosNumber16(bag.Next());
    const kesto::NetNode net = kesto::NetNodeOf(bag.Next());
    rec.NetNumber = net.net;
    rec.NodeNumber = net.node;
    rec.WeekDay = static_cast<uint8_t>(weekday);
    rec.Date.Set(date);
    std::string area_name(bag.Next().substr(0, 80));
    if (area_name.starts_with(kesto::kReplyAreaPrefix)) area_name.erase(0, 6);
    rec.Time.Set(time);
    rec.Kind = kesto::MessageKindOf(bag.Next());
    rec.Encode(raw);
    Check(pwrite(c, raw, kRecord, count * static_cast<int64_t>(kRecord)) ==
              static_cast<ssize_t>(kRecord),
          "the new record");

    std::string name = std::to_string(kesto::TextFileNumber(n));
    name.insert(0, name.size() < 5 ? 5 - name.size() : 0, '0');
    const std::string mes = area->second + "/GTMSGS/" + name + ".MES";
    int t = open(mes.c_str(), O_RDWR | (cases ? 0 : O_CREAT) | O_CLOEXEC, 0666);
    if (t < 0 && cases && errno == ENOENT) {
      Check(!OtherCaseExists(area->second + "/GTMSGS", name + ".MES"), "another spelling");
      t = open(mes.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    }
    Check(t >= 0, "the text file cannot be opened");
    int64_t end = Size(t);
    if (end > 0) {
      char tail[128];
      const int64_t from = end > 128 ? end - 128 : 0;
      const ssize_t got = pread(t, tail, static_cast<size_t>(end - from), from);
      Check(got >= 0, "the text file's end");
      const void* z = std::memchr(tail, '\x1A', static_cast<size_t>(got));
      if (z != nullptr) {
        end = from + (static_cast<const char*>(z) - tail);
        Check(ftruncate(t, end) == 0, "ftruncate");
      }
    }
    std::string text = kesto::MarkerLine(kesto::TextSlot(n)) + "\r\n";
    while (!bag.AtEnd()) {
      const std::string_view line = bag.Next();
      if (line == kesto::kReplyEndLine) break;
      text.append(line).append("\r\n");
    }
    WriteAll(t, text, end);
    Check(close(t) == 0 && close(c) == 0, "close");

    const std::string shown = "\x1b[1m\x1b[31m" + std::string(58, '\xC4') +
                              "\r\n\x1b[33mArea: \x1b[36m" + area_name +
                              "\r\n\x1b[33m  To: \x1b[36m" + to.substr(0, 31) +
                              "\r\n\x1b[33mSubj: \x1b[36m" + subject.substr(0, 31) + "\r\n";
    Check(write(1, shown.data(), shown.size()) == static_cast<ssize_t>(shown.size()),
          "the screen");
  }
  return 0;
}
