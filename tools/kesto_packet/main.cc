// kesto-packet: looks into mail packets and reply packets, and writes reply packets, with the
// door's own record codecs and the import's own decisions.
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kesto_packet/archive.h"
#include "kesto_packet/bag_check.h"
#include "kesto_packet/bag_writer.h"
#include "util/cp437.h"
#include "kesto_packet/inputs.h"
#include "kesto_packet/qwk_writer.h"
#include "kesto_packet/rep_bag.h"
#include "kesto_packet/rep_reader.h"
#include "qwk/qwk_fields.h"
#include "kesto_packet/show.h"
#include "util/dos_number.h"
#include "platform/ascii.h"

namespace kesto {
namespace {

// Fail exits with kExitError from wherever it is called, and Show returns it when its output
// cannot be flushed. Check and Rep return kExitRefused after running to their end, so a script can
// tell a finished run that dropped something (1) from one that stopped on bad input (2).
constexpr int kExitRefused = 1;  // check: something would be refused; rep: something left out
constexpr int kExitError = 2;    // bad input or usage

// The parser does not read this text: an option added to kOptions has to be described here by hand
// as well. It is printed with fputs, so a percent sign in it would need no escaping.
constexpr char kUsage[] =
    "usage: kesto-packet <command> [options]\n"
    "\n"
    "  show [--area N] [--message N] [--headers] [--json] [--color|--no-color]\n"
    "       [--utf8|--cp437] FILE\n"
    "      FILE a mail packet (.MSG) or a zipped one (.RDR): its header, areas and messages.\n"
    "      --area N and --message N (a message number) narrow what is shown, --headers leaves\n"
    "      the texts out, --json writes one JSON object (text as Unicode from code page 437).\n"
    "      Colours from the packet and UTF-8 text are the default on a terminal.\n"
    "\n"
    "  reply --packet FILE --area N [--to NAME] [--subject TEXT] [--text FILE|-]\n"
    "        [--private|--no-kill] [--reference N] [--net NET/NODE] [--bag-id ID]\n"
    "        [--utf8|--cp437]\n"
    "      Appends a reply to area N (1 = the packet's first area) to the reply packet beside\n"
    "      the packet (same base name, .BAG; created on first use). --to defaults to ALL;\n"
    "      the text comes from FILE or standard input (-), one line per line. In a UTF-8\n"
    "      locale (or with --utf8) UTF-8 input becomes code page 437 (\"?\" where it has\n"
    "      none); --cp437 takes the bytes as they are.\n"
    "\n"
    "  unjoin --packet FILE --area N [--bag-id ID]\n"
    "      Appends the directive that takes the caller out of area N.\n"
    "\n"
    "  pack FILE.BAG [FILE.PCK]\n"
    "      Zips the reply packet into the archive the door expects (default: same base name).\n"
    "\n"
    "  check [--packet FILE] [--ctl KESTO.CTL [--caller NAME]] FILE\n"
    "      FILE a reply packet (.BAG) or a zipped one (.PCK): what the door would import and\n"
    "      what it would refuse. The offered areas come from --packet (default: the .MSG\n"
    "      beside FILE, when there is one); the duplicate test from the caller's record in\n"
    "      KESTO.CTL (the caller defaults to the packet's). Changes nothing.\n"
    "\n"
    "  qwk [-o FILE.QWK] [--bbs-id ID] [--sysop NAME] PACKET\n"
    "      Carries the mail packet (.MSG or .RDR) to a QWK packet for QWK readers such as\n"
    "      MultiMail: conference N is area N. -o defaults to PACKET's name with .QWK; the BBS\n"
    "      ID (1 to 8 letters or digits, the reader names its reply packet after it) to\n"
    "      PACKET's base name; --sysop names the board's sysop in CONTROL.DAT (default\n"
    "      Sysop).\n"
    "\n"
    "  rep --packet PACKET [-o FILE.PCK] [--bag-id ID] FILE.REP\n"
    "      Carries a QWK reader's reply packet back: each reply to the area its conference\n"
    "      names in PACKET, and each dropped area (QWKE TODOOR.EXT) as an UNJOIN directive,\n"
    "      zipped as the reply packet the door imports. -o defaults to PACKET's name with\n"
    "      .PCK. Replies the door would refuse are named on standard error and left out.\n"
    "      The bag ID defaults to one drawn from the replies: the same replies carried back\n"
    "      twice are refused by the door as a duplicate.\n"
    "\n"
    "Exit status: 0 done; 1 check: something would be refused, rep: something was left out;\n"
    "2 bad input or usage (nothing written).\n";

// What ParseArgs makes of one command line. A key is present only when its option was given, so
// the commands test with count() before at(). An option given twice keeps its last value.
struct Args {
  std::vector<std::string> positional;
  // Keyed by the option as typed, dashes included ("--area", "-o"). A value may be empty, as
  // "--bag-id=" leaves it, so being present does not mean being filled.
  std::map<std::string, std::string> values;
  // The stored bool is only ever true; count() alone answers whether a flag was given.
  std::map<std::string, bool> flags;
};

// Options that take a value, and flags, per command.
const std::map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>>
    kOptions = {
        {"show", {{"--area", "--message"},
                  {"--headers", "--json", "--color", "--no-color", "--utf8", "--cp437"}}},
        {"reply", {{"--packet", "--area", "--to", "--subject", "--text", "--reference", "--net",
                    "--bag-id"},
                   {"--private", "--no-kill", "--utf8", "--cp437"}}},
        {"unjoin", {{"--packet", "--area", "--bag-id"}, {}}},
        {"pack", {{}, {}}},
        {"check", {{"--packet", "--ctl", "--caller"}, {}}},
        {"qwk", {{"-o", "--bbs-id", "--sysop"}, {}}},
        {"rep", {{"--packet", "-o", "--bag-id"}, {}}},
};

// Ends the process through std::exit, so callers need no return after it. Destructors of local
// objects do not run on that path: whatever must be tidied up, such as Rep's temporary bag after
// zipping, has to be dealt with before the call.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "kesto-packet: %s\n", message.c_str());
  std::exit(kExitError);
}

// Linear search, which is enough for the handful of option names a command has.
bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v) {
    if (x == s) return true;
  }
  return false;
}

// Sorts the arguments after the command into values, flags and positionals by the command's entry
// in kOptions. The command must be a key there, since at() throws otherwise; main tests that
// first. Options and positionals may be mixed in any order.
Args ParseArgs(const std::string& command, int argc, char** argv) {
  const auto& [valued, flags] = kOptions.at(command);
  Args a;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Tested before the option tables, so help works in each command. A "--help" that follows an
    // option wanting a value is taken as that value and does not get here.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    std::string value;
    const size_t eq = arg.find('=');
    // Only two-dash options take the "=" form, split at the first "=": "--subject=a=b" gives
    // --subject the value "a=b". "-o=x.qwk" stays whole, matches no option and is refused; -o
    // wants its value as the next argument.
    const bool inline_value = arg.starts_with("--") && eq != std::string::npos;
    if (inline_value) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (Contains(valued, arg)) {
      if (!inline_value) {
        if (i + 1 >= argc) Fail(command + ": " + arg + " needs a value");
        // The next argument is taken whatever it looks like, so "--text -" stores "-" and a
        // subject may begin with a dash. Advancing i here keeps the loop from reading the value
        // again as an argument of its own.
        value = argv[++i];
      }
      a.values[arg] = value;
    } else if (Contains(flags, arg) && !inline_value) {
      // A flag given a value, such as "--json=1", skips this branch and ends as an unknown option.
      a.flags[arg] = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // The size test lets a lone "-" through to the positionals; anything longer that starts with
      // a dash must be a listed option.
      Fail(command + ": unknown option " + arg + " (kesto-packet --help)");
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

// Turns an option's text into a number or ends the program; command and option serve only the
// message. No range is checked here: each caller knows its own limits, such as the packet's number
// of areas.
int Number(const std::string& command, const std::string& option, const std::string& text) {
  int32_t v = 0;
  if (!ParseDosNumber(text, &v)) Fail(command + ": " + option + " wants a number, not " + text);
  return v;
}

// Reads a whole file into memory, or ends the program with ReadHostFile's error, so callers can
// use the result without a test.
std::string Load(const std::string& path) {
  std::string bytes, error;
  if (!ReadHostFile(path, &bytes, &error)) Fail(error);
  return bytes;
}

// Loads a plain or zipped packet or ends the program. member may be left out by callers that have
// no use for the name inside the archive; Show passes it on to its output.
PacketView LoadPacketOrFail(const std::string& path, std::string* member = nullptr) {
  PacketView p;
  std::string error, m;
  // The file's bytes are a temporary that lives to the end of this statement, long enough for
  // LoadPacket to read them but no longer.
  if (!LoadPacket(path, Load(path), &p, &m, &error)) Fail(error);
  if (member) *member = m;
  return p;
}

// Follows the usual POSIX precedence: the first of the three variables that is set and not empty
// decides, and later ones are not looked at. With LC_ALL=C and LANG=en_US.UTF-8 the answer is
// false. Both spellings, "UTF-8" and "utf8", are matched in any letter case.
bool Utf8Locale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') {
      std::string s = AsciiUpper(v);
      return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
    }
  }
  return false;
}

// Settles the options first, then loads the packet, checks the area against it and builds the
// whole output as one string before printing.
int Show(const Args& a) {
  if (a.positional.size() != 1) Fail("show: one FILE, please (kesto-packet --help)");
  ShowOptions o;
  if (a.values.count("--area")) o.area = Number("show", "--area", a.values.at("--area"));
  if (a.values.count("--message")) o.message = Number("show", "--message", a.values.at("--message"));
  o.headers_only = a.flags.count("--headers") > 0;
  o.json = a.flags.count("--json") > 0;
  o.terminal = isatty(STDOUT_FILENO) == 1;
  // --color forces colours even into a pipe and wins when --no-color is given too. With neither,
  // only a terminal gets colours.
  o.colour = a.flags.count("--color") || (o.terminal && !a.flags.count("--no-color"));
  // The same pattern with one more condition: without a flag, UTF-8 needs both a terminal and a
  // UTF-8 locale. Output sent to a file therefore keeps its code page 437 bytes unless --utf8 is
  // given.
  o.utf8 = a.flags.count("--utf8") || (o.terminal && Utf8Locale() && !a.flags.count("--cp437"));
  std::string member;
  const PacketView p = LoadPacketOrFail(a.positional[0], &member);
  // This can be tested only once the packet is loaded. Areas count from 1: a packet with 3 areas
  // takes 1 to 3, and 0 or 4 ends here. An --area that was not given is not tested.
  if (o.area && (*o.area < 1 || *o.area > static_cast<int>(p.areas.size()))) {
    Fail("show: the packet has no area " + std::to_string(*o.area) + " (it has " +
         std::to_string(p.areas.size()) + ")");
  }
  const std::string out = o.json ? ShowPacketJson(p, a.positional[0], member, o)
                                 : ShowPacket(p, a.positional[0], member, o);
  // Written by length and not as a C string, so a zero byte in the output would not cut it short.
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Output is buffered, so a full disk or closed pipe may show only at the flush; its result
  // becomes the exit status.
  return std::fflush(stdout) == 0 ? 0 : kExitError;
}

// The packet and area a reply or directive is written for, and the bag beside the packet.
struct Target {
  PacketView packet;
  // A copy of the chosen entry in packet.areas, so it stays valid when the Target is returned or
  // copied.
  AreaRecord area;
  std::string bag_path;
};

// The shared start of Reply and Unjoin: checks that both needed options are there, loads the
// packet, picks the area and derives the bag's path. These commands take no positional arguments,
// so a stray one is an error.
Target TargetOf(const std::string& command, const Args& a) {
  if (!a.positional.empty()) Fail(command + ": unexpected " + a.positional[0]);
  if (!a.values.count("--packet")) Fail(command + ": --packet FILE is needed");
  if (!a.values.count("--area")) Fail(command + ": --area N is needed");
  Target t;
  const std::string path = a.values.at("--packet");
  t.packet = LoadPacketOrFail(path);
  const int n = Number(command, "--area", a.values.at("--area"));
  // The lower bound matters as much as the upper one, because n - 1 is used as an index below.
  if (n < 1 || n > static_cast<int>(t.packet.areas.size())) {
    Fail(command + ": the packet has no area " + std::to_string(n) + " (it has " +
         std::to_string(t.packet.areas.size()) + ")");
  }
  t.area = t.packet.areas[n - 1];
  // The bag takes the packet's directory and base name, and its extension follows the letter case
  // of the packet's: in/mail.msg leads to in/mail.bag, MAIL.RDR to MAIL.BAG.
  t.bag_path = WithExtension(path, ".BAG");
  return t;
}

// nullopt means the user gave no ID: AppendToBag then keeps the bag's own or draws a new one, and
// Rep derives one from the replies. An empty ID is refused, so it cannot be mistaken for either
// case.
std::optional<std::string> BagIdOption(const std::string& command, const Args& a) {
  if (!a.values.count("--bag-id")) return std::nullopt;
  const std::string id = a.values.at("--bag-id");
  if (id.empty() || id.size() > kMaxBagIdLength) {
    Fail(command + ": --bag-id must be 1 to 13 characters (the door keeps 13)");
  }
  // The ID becomes part of the bag's first line, so it has to pass the same test as any other line
  // of the bag.
  if (!BagLineProblem(id).empty() || id.find('\n') != std::string::npos) {
    Fail(command + ": --bag-id cannot hold a line end or Ctrl-Z");
  }
  return id;
}

// Takes a finished record, so an error in building it ends the command before the bag is touched.
// what is the subject of the success message, and the ID printed is the one the bag really
// carries, which may come from an earlier run.
int Append(const std::string& command, const Target& t, const std::optional<std::string>& id,
           const std::string& record, const std::string& what) {
  std::string used, error;
  if (!AppendToBag(t.bag_path, id, record, &used, &error)) Fail(command + ": " + error);
  std::printf("%s written to %s (bag ID %s)\n", what.c_str(), t.bag_path.c_str(), used.c_str());
  return 0;
}

int Reply(const Args& a) {
  // Resolved before anything else, so a wrong packet or area ends the command before text is read
  // from standard input.
  const Target t = TargetOf("reply", a);
  const std::optional<std::string> id = BagIdOption("reply", a);
  // Text typed or pasted in a UTF-8 locale is UTF-8; bytes that are no UTF-8 pass as they
  // stand, so code page 437 text survives there too.
  const bool utf8 =
      a.flags.count("--utf8") > 0 || (Utf8Locale() && a.flags.count("--cp437") == 0);
  // Applied to the recipient, subject and text alike. It refers to the local utf8, so it must not
  // outlive this function.
  auto text = [&](const std::string& s) { return utf8 ? Utf8ToCp437(s) : s; };
  ReplyDraft d;
  if (a.values.count("--to")) d.to = text(a.values.at("--to"));
  if (a.values.count("--subject")) d.subject = text(a.values.at("--subject"));
  if (a.values.count("--reference")) {
    d.reference = static_cast<int16_t>(Number("reply", "--reference", a.values.at("--reference")));
  }
  if (a.flags.count("--private") && a.flags.count("--no-kill")) {
    Fail("reply: --private or --no-kill, not both");
  }
  // These numbers are the ones ReplyDraft::kind defines. The test above has ruled out both flags
  // together, so the order of the choices here does not matter.
  d.kind = a.flags.count("--private") ? 1 : a.flags.count("--no-kill") ? 2 : 0;
  if (a.values.count("--net")) {
    const std::string v = a.values.at("--net");
    const size_t slash = v.find('/');
    int32_t net = 0, node = 0;
    // The parts are parsed from left to right and the ranges are looked at only when both have
    // parsed. "106/12" gives net 106, node 12; "106/0" passes; "0/5" is refused because net 0
    // stands for local mail in ReplyDraft. Leaving --net out gives local mail.
    if (slash == std::string::npos || !ParseDosNumber(v.substr(0, slash), &net) ||
        !ParseDosNumber(v.substr(slash + 1), &node) || net < 1 || net > 999 || node < 0 ||
        node > 999) {
      Fail("reply: --net wants NET/NODE, each 0 to 999 and the net not 0");
    }
    // Both values are at most 999 by now, so narrowing to 16 bits loses nothing.
    d.net.net = static_cast<int16_t>(net);
    d.net.node = static_cast<int16_t>(node);
  }
  if (a.values.count("--text")) {
    const std::string src = a.values.at("--text");
    std::string bytes;
    if (src == "-") {
      // Reads to the end of input, so typed text ends with the terminal's end-of-file key. No line
      // is dropped or changed until HostTextLines splits the whole.
      bytes.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
      bytes = Load(src);
    }
    // Conversion comes before splitting, on the whole input. Without --text the draft keeps an
    // empty list of lines.
    d.text = HostTextLines(text(bytes));
  }
  std::string error;
  const std::string record = ReplyRecord(t.area, d, &error);
  // An empty string is how ReplyRecord reports failure: a written record holds at least its end
  // line.
  if (record.empty()) Fail("reply: " + error);
  return Append("reply", t, id, record, "Reply to " + d.to + " in " + t.area.Description.str());
}

int Unjoin(const Args& a) {
  const Target t = TargetOf("unjoin", a);
  const std::optional<std::string> id = BagIdOption("unjoin", a);
  // Refused here because Status 1 marks an area the caller is not in, so there would be nothing to
  // leave.
  if (t.area.Status == 1) Fail("unjoin: the caller does not take part in that area");
  std::string error;
  const std::string record = UnjoinRecord(t.area, &error);
  if (record.empty()) Fail("unjoin: " + error);
  return Append("unjoin", t, id, record, "Unjoin of " + t.area.Description.str());
}

int Pack(const Args& a) {
  if (a.positional.empty() || a.positional.size() > 2) {
    Fail("pack: FILE.BAG [FILE.PCK], please (kesto-packet --help)");
  }
  const std::string bag = a.positional[0];
  const std::string pck = a.positional.size() == 2 ? a.positional[1] : WithExtension(bag, ".PCK");
  const std::string bytes = Load(bag);
  // Stops a bag that could be zipped but would then exceed kMaxBagBytes, 32 MiB, on expansion. A
  // bag of exactly that size passes.
  if (bytes.size() > kMaxBagBytes) Fail("pack: " + bag + " is larger than the door expands");
  std::string error;
  // The door looks for PacketName.BAG after expanding: the bag keeps its own name.
  const std::string member = std::filesystem::path(bag).filename();
  struct stat st;
  // The member carries the bag's own modification time, so packing an unchanged bag again stamps
  // it the same. The current time stands in when stat fails.
  const time_t mtime = ::stat(bag.c_str(), &st) == 0 ? st.st_mtime : std::time(nullptr);
  if (!WriteSingleMemberZip(pck, member, bytes, mtime, &error)) Fail("pack: " + error);
  std::printf("%s holds %s\n", pck.c_str(), member.c_str());
  return 0;
}

// One reply's recipient, subject, kind and reference for Check's report. The recipient and subject
// go through Printable because they come from the bag. A net of 0 means local mail, so no route is
// shown.
std::string KindLine(const CheckedRecord& r) {
  const char* kinds[] = {"public", "private", "no-kill"};
  std::string s = "to \"" + Printable(r.to) + "\", subject \"" + Printable(r.subject) + "\", " +
                  kinds[r.message_kind] + ", reference " + std::to_string(r.reference);
  if (r.net.net != 0) s += ", routed to net/node " + std::to_string(r.net.net) + "/" +
                           std::to_string(r.net.node);
  return s;
}

// Prepares what CheckBag needs (the bag's text, the offered areas, the stored ID) and words its
// findings. All lines gather in report and are printed at the end, so a Fail on the way leaves
// standard output empty.
int Check(const Args& a) {
  if (a.positional.size() != 1) Fail("check: one FILE, please (kesto-packet --help)");
  const std::string path = a.positional[0];
  const std::string bytes = Load(path);
  std::string bag, error, report;
  std::vector<std::string> warnings;
  // The content decides, not the name: a zipped packet under any name is opened as an archive.
  if (LooksLikeZip(bytes)) {
    ReplyArchive ra;
    if (!LoadReplyArchive(path, bytes, &ra, &error)) Fail(error);
    bag = ra.bag;
    warnings = ra.warnings;
    report += "Reply packet " + ra.bag_member + " from " + path + "\n";
  } else {
    std::string upper = AsciiUpper(path);
    // Without this, a damaged archive would be read as bag text and reported as a list of odd
    // records.
    if (upper.ends_with(".PCK") || upper.ends_with(".ZIP")) Fail(path + ": not a zip archive");
    bag = bytes;
    report += "Reply packet " + path + "\n";
  }

  std::optional<std::vector<AreaRecord>> offered;
  std::string caller;
  std::string packet_path = a.values.count("--packet") ? a.values.at("--packet") : "";
  // The packet beside the file is a convenience: its absence merely leaves the area test out. A
  // packet named with --packet must load, or the command ends.
  if (packet_path.empty() && std::filesystem::is_regular_file(WithExtension(path, ".MSG"))) {
    packet_path = WithExtension(path, ".MSG");
  }
  if (!packet_path.empty()) {
    const PacketView p = LoadPacketOrFail(packet_path);
    offered = p.areas;
    caller = p.header.CallerName.str();
    report += "Offered areas: " + std::to_string(p.areas.size()) + ", from " + packet_path + "\n";
  } else {
    report += "Offered areas: not known (no packet given), so the area test is not made\n";
  }
  // Comes after the packet is read so that the option overrides the packet's caller name.
  if (a.values.count("--caller")) caller = a.values.at("--caller");

  std::optional<std::string> stored;
  if (a.values.count("--ctl")) {
    if (caller.empty()) Fail("check: --ctl needs --caller NAME (or a packet)");
    // Two outcomes are kept apart: false means the file could not be used and ends the command,
    // while success with stored still empty means the caller has no record, which only skips the
    // duplicate test.
    if (!StoredBagId(Load(a.values.at("--ctl")), caller, &stored, &error)) {
      Fail(a.values.at("--ctl") + ": " + error);
    }
    report += stored ? "Stored bag ID of " + caller + ": \"" + Printable(*stored) + "\"\n"
                     : caller + " has no record in " + a.values.at("--ctl") +
                           ", so the duplicate test is not made\n";
  }

  const BagCheck c = CheckBag(bag, offered, stored);
  // "BAG ID: " is 8 characters long, hence the 9th: the line "BAG ID: K7" gives "K7". In a bag
  // without such a line, CheckBag rewinds, so its first line supplies the ID and also begins the
  // first record.
  report += c.has_id_line ? "Bag ID: \"" + Printable(c.id) + "\"\n"
                          : "No identification line: the door takes \"" + Printable(c.id) +
                                "\" (the first line from its 9th character) as the bag ID\n";
  if (c.id.size() > kMaxBagIdLength) {
    warnings.push_back("the bag ID is longer than the 13 characters the door keeps: the same "
                       "bag sent again is not recognised as a duplicate");
  }
  for (const std::string& w : warnings) report += "warning: " + w + "\n";
  bool refused = false;
  // CheckBag returns on a duplicate before walking the records, so there is no list to print.
  if (c.duplicate) {
    report += "REFUSED: a duplicate (the caller's stored bag ID): nothing would be imported\n";
    std::fputs(report.c_str(), stdout);
    return kExitRefused;
  }

  int replies = 0, directives = 0, refusals = 0;
  for (size_t i = 0; i < c.records.size(); ++i) {
    const CheckedRecord& r = c.records[i];
    std::string line = std::to_string(i + 1) + ". ";
    // The number appears only when the area was matched to an offered one; 0 covers both an area
    // not offered and a run without a packet, where the name and directory have to do.
    const std::string area =
        (r.area > 0 ? "area " + std::to_string(r.area) + " " : std::string()) + "\"" +
        Printable(r.area_name) + "\" " + Printable(r.area_dir);
    switch (r.kind) {
      case CheckedRecord::Kind::kReply:
        line += (r.refused ? "REFUSED reply (" + r.reason + "): " : "reply: ") + area + "\n   " +
                KindLine(r);
        // CheckReply counts text only for accepted replies, so a refused one would show zeros
        // here.
        if (!r.refused) {
          line += "\n   " + std::to_string(r.text_lines) + " text lines, " +
                  std::to_string(r.text_bytes) + " bytes";
        }
        break;
      case CheckedRecord::Kind::kUnjoin:
        line += (r.refused ? "REFUSED directive (" + r.reason + "): " : "directive: ") +
                std::string("UNJOIN ") + area + ", pointer record " +
                std::to_string(r.pointer_record);
        break;
      case CheckedRecord::Kind::kUnknownDirective:
        line += "REFUSED directive (" + r.reason + ")";
        break;
      case CheckedRecord::Kind::kEmpty:
        line += "empty record: \"** There is nothing for me to do with your packet **\"";
        break;
    }
    if (r.cut_short) line += "\n   (the file ends before the record's end line)";
    report += line + "\n";
    // Refusal is tested first, so a refused reply counts once, as a refusal. Empty records enter
    // no count, and neither they nor a missing end line change the exit status. Three replies with
    // one refused give 2 replies, 0 directives, 1 refusal and exit status 1.
    if (r.refused) {
      ++refusals;
      refused = true;
    } else if (r.kind == CheckedRecord::Kind::kReply) {
      ++replies;
    } else if (r.kind == CheckedRecord::Kind::kUnjoin) {
      ++directives;
    }
  }
  report += "Would import " + std::to_string(replies) + " replies and run " +
            std::to_string(directives) + " directives; would refuse " +
            std::to_string(refusals) + ".\n";
  std::fputs(report.c_str(), stdout);
  return refused ? kExitRefused : 0;
}

int Qwk(const Args& a) {
  if (a.positional.size() != 1) Fail("qwk: one PACKET, please (kesto-packet --help)");
  const std::string path = a.positional[0];
  std::string id = QwkBbsIdOf(path);
  if (a.values.count("--bbs-id")) {
    // Upper-cased before it is tested, so "mybbs" is accepted as "MYBBS". The test comes before
    // the packet is loaded and before anything is written.
    id = AsciiUpper(a.values.at("--bbs-id"));
    const std::string problem = QwkBbsIdProblem(id);
    if (!problem.empty()) Fail("qwk: --bbs-id: " + problem);
  }
  const std::string out = a.values.count("-o") ? a.values.at("-o") : WithExtension(path, ".QWK");
  const PacketView p = LoadPacketOrFail(path);
  std::string error;
  const std::string sysop = a.values.count("--sysop") ? a.values.at("--sysop") : "Sysop";
  // WriteZip replaces an existing file only once the new archive is complete, so a failure here
  // leaves an earlier QWK packet as it was.
  if (!WriteZip(out, QwkMembers(p, id, sysop), std::time(nullptr), &error)) {
    Fail("qwk: " + error);
  }
  std::printf("%s: %zu conferences, %zu messages, BBS ID %s (the reader's reply: %s.REP)\n",
              out.c_str(), p.areas.size(), p.messages.size(), id.c_str(), id.c_str());
  return 0;
}

int Rep(const Args& a) {
  if (a.positional.size() != 1) Fail("rep: one FILE.REP, please (kesto-packet --help)");
  if (!a.values.count("--packet")) Fail("rep: --packet PACKET is needed");
  const std::string packet_path = a.values.at("--packet");
  const std::optional<std::string> id = BagIdOption("rep", a);
  const std::string out =
      a.values.count("-o") ? a.values.at("-o") : WithExtension(packet_path, ".PCK");
  const PacketView p = LoadPacketOrFail(packet_path);
  const std::string path = a.positional[0];
  // Two passes over the reply packet, one reply at a time: the first draws the bag ID from
  // the records (and finds what is left out), the second writes them after it. Memory stays
  // that of one reply whatever the packet's size.
  const std::string archive_bytes = Load(path);
  std::string error;
  auto each = [&](RepTranslation* t, const std::function<void(const std::string&)>& sink) {
    RepTranslator translator(p, t, sink);
    RepPacket rep;
    if (!StreamRep(path, archive_bytes,
                   [&](size_t i, const RepMessage& m) { translator.Message(i, m); }, &rep,
                   &error)) {
      Fail(error);
    }
    for (const std::string& line : rep.todoor) translator.TodoorLine(line);
  };
  RepTranslation t;
  uint64_t hash = kQwkBagHashStart;
  bool any = false;
  each(&t, [&](const std::string& record) {
    // Chained over the records in order, so the ID depends on their content and sequence. The
    // identification line is not part of it, since it is made from the result.
    hash = QwkBagHash(hash, record);
    any = true;
  });
  for (const std::string& line : t.left_out) {
    std::fprintf(stderr, "kesto-packet: rep: %s\n", line.c_str());
  }
  // Returns before any file is opened, so an earlier archive at out stays. The status is 0 if
  // there was nothing to carry and 1 if everything was left out.
  if (!any) {
    std::fprintf(stderr, "kesto-packet: rep: nothing to carry back, %s not written\n",
                 out.c_str());
    return t.left_out.empty() ? 0 : kExitRefused;
  }
  // An ID given by the user replaces the derived one, and the same replies can then go out under
  // another ID.
  const std::string used = id ? *id : QwkBagId(hash);
  // The door imports the member named after the archive: PacketName.PCK holds PacketName.BAG.
  const std::string member = WithExtension(std::filesystem::path(out).filename(), ".BAG");
  // A temporary file beside the archive, such as mail.pck.bag. The full name of the archive stays
  // in it, so it differs from mail.bag, where the reply command collects its records.
  const std::string bag_path = out + ".bag";
  {
    std::ofstream bag(bag_path, std::ios::binary | std::ios::trunc);
    // With no records given, this is just the identification line; the second pass appends the
    // records behind it.
    bag << BagText(used, "");
    // Needed by the translator but not read afterwards: messages and counts come from the first
    // pass, so nothing is reported twice.
    RepTranslation again;
    each(&again, [&](const std::string& record) { bag << record; });
    // Closing flushes the buffer, so the test below also catches an error in the last write. The
    // file is complete before it is zipped.
    bag.close();
    if (!bag) Fail("rep: cannot write " + bag_path);
  }
  const bool zipped = WriteZipOfFile(out, member, bag_path, std::time(nullptr), &error);
  std::error_code ec;
  // Done before zipped is looked at, because Fail does not return and the temporary bag would stay
  // behind. The error_code form does not throw, and a failed removal is ignored.
  std::filesystem::remove(bag_path, ec);
  if (!zipped) Fail("rep: " + error);
  std::printf("%s holds %s: %d replies and %d directives (bag ID %s)\n", out.c_str(),
              member.c_str(), t.replies, t.directives, used.c_str());
  return t.left_out.empty() ? 0 : kExitRefused;
}

}  // namespace
}  // namespace kesto

// Picks the command and returns its exit status. Running without arguments is a usage error (text
// to standard error, status 2), while asking for help is a success (standard output, status 0).
int main(int argc, char** argv) {
  using namespace kesto;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? kExitError : 0;
  }
  const std::string command = argv[1];
  // Must come before ParseArgs, which looks the command up with at().
  if (!kOptions.count(command)) Fail("unknown command " + command + " (kesto-packet --help)");
  const Args a = ParseArgs(command, argc, argv);
  if (command == "show") return Show(a);
  if (command == "reply") return Reply(a);
  if (command == "unjoin") return Unjoin(a);
  if (command == "pack") return Pack(a);
  if (command == "qwk") return Qwk(a);
  if (command == "rep") return Rep(a);
  // "check" is the one command left after the tests above. A command added to kOptions needs its
  // own line there, or it would run as check.
  return Check(a);
}
