// kesto-sample-board DIR [--areas N] [--messages N] [--caller "FIRST LAST"] [--noansi]
//                        [--remote] [--com N] [--node N] [--seed N]
//
// Writes a sample board below DIR (which stands for drive C:) and prints, on standard
// output, the shell lines that point the door at it:
//   eval "$(kesto-sample-board /tmp/board)" && kesto
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "sample_board/sample_board.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kesto-sample-board DIR [--areas N] [--messages N]\n"
               "           [--caller \"FIRST LAST\"] [--noansi] [--remote] [--com N] [--node N]\n"
               "           [--seed N]\n");
  return 2;
}

template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// 'text' with every ' written as '\'' so a POSIX shell reads it back unchanged.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
  kesto::SampleBoardOptions o;
  // A board written for a session now: the caller has just logged on.
  std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) {
    o.logon_minutes = local->tm_hour * 60 + local->tm_min;
  }
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    bool has_value = i + 1 < argc;
    bool ok = true;
    if (a == "--noansi") {
      o.ansi = false;
    } else if (a == "--remote") {
      o.local = false;
    } else if (a == "--caller" && has_value) {
      o.caller = argv[++i];
    } else if (a == "--areas" && has_value) {
      ok = ParseNumber(argv[++i], &o.areas);
    } else if (a == "--messages" && has_value) {
      ok = ParseNumber(argv[++i], &o.messages_per_area);
    } else if (a == "--com" && has_value) {
      ok = ParseNumber(argv[++i], &o.com_port);
    } else if (a == "--node" && has_value) {
      ok = ParseNumber(argv[++i], &o.node);
    } else if (a == "--seed" && has_value) {
      ok = ParseNumber(argv[++i], &o.seed);
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      ok = false;
    }
    if (!ok) return Usage();
  }
  if (dir.empty()) return Usage();

  kesto::SampleBoardLayout layout;
  std::string error;
  if (!kesto::WriteSampleBoard(dir, o, &layout, &error)) {
    std::fprintf(stderr, "kesto-sample-board: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& line : kesto::SampleBoardEnvironment(layout)) {
    size_t eq = line.find('=');
    std::printf("export %s=%s\n", line.substr(0, eq).c_str(),
                ShellQuoted(std::string_view(line).substr(eq + 1)).c_str());
  }
  std::fprintf(stderr, "kesto-sample-board: %zu areas, %d messages each, %llu bytes in %s\n",
               layout.areas.size(), o.messages_per_area,
               static_cast<unsigned long long>(layout.bytes_written), layout.root.c_str());
  return 0;
}
