// Whole sessions in which the caller's upload brings files into the work directory: whatever
// it holds, the door decides from its own memory, sends only its own archive, runs nothing
// from there and leaves nothing of it behind. The outside programs are scripted: PKZIP
// wraps the packet, PKUNZIP writes the archive's members (in place, or as a new file
// renamed over the old one), DSZ records what it was given to send.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "packet/packet_format.h"
#include "support/board_files.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

const std::string kWork = "KS$WORK$.1";
const std::string kGeneral = "C:\\GT\\MSG\\GENERAL";
const std::string kSysop = "C:\\GT\\MSG\\SYSOP";  // level A: not the caller's

std::string Record(const PacketHeader& h) {
  uint8_t raw[kPacketRecordLength];
  h.Encode(raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}
std::string Record(const AreaRecord& a) {
  uint8_t raw[kPacketRecordLength];
  a.Encode(raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

// A packet as a caller would forge it: its one area record names dir, and pointer record 0
// (another caller's) with a last bagged number of 999.
std::string ForgedPacket(const std::string& dir) {
  PacketHeader h;
  h.Marker = 0x1A;
  h.AreaCount = 1;
  AreaRecord a;
  a.Description = "Forged";
  a.AreaDir = dir;
  a.PointerRecord = 0;
  a.LastRead = 0;
  a.FirstRecord = 2;
  a.EndRecord = 3;
  a.LastBagged = 999;
  return Record(h) + Record(a);
}

std::string Reply(const std::string& dir, const std::string& subject) {
  return dir + "\r\nall\r\n" + subject + "\r\n0\r\n\r\nAREA: x\r\n\r\nhello\r\n\xFF\r\n";
}

class CallerFiles {
 public:
  explicit CallerFiles(const std::string& speed = "2400") {
    b.WriteStandard();
    b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", speed));
    b.Write("GT/GTMDIR.BBS", CrLf({"B 1C:\\GT\\MSG\\GENERAL General Chatter",
                                   "A 2C:\\GT\\MSG\\SYSOP Sysop Only"}));
    b.WriteControlFile("GT/MSG/GENERAL", 0, {BoardMessage(), BoardMessage(), BoardMessage()});
    b.WriteControlFile("GT/MSG/SYSOP", 0, {BoardMessage()});
    // Mary (3) is record 0 and John (7) record 1 of both pointer files.
    b.WritePointers("GT/MSG/GENERAL", {MiniBoard::Pointer(3, 0), MiniBoard::Pointer(7, 0)});
    b.WritePointers("GT/MSG/SYSOP", {MiniBoard::Pointer(3, 0), MiniBoard::Pointer(7, 0)});
  }

  std::string Work(const std::string& name) const { return kWork + "/" + name; }

  // Scripts the programs for the session made by NewSession.
  void Script() {
    b.env().SetChildRunner([this](const std::string& program, const std::string& tail,
                                  uint16_t* status) -> Status {
      *status = 0;
      if (program.ends_with("PKZIP.EXE")) {
        if (pkzip_writes) b.Write(Work("KESTO.RDR"), "RDR<" + b.Read(Work("KESTO.MSG")) + ">");
      } else if (program.ends_with("DSZ.EXE")) {
        if (tail.find(" r") != std::string::npos && tail.ends_with("KESTO.PCK")) {
          b.Write(Work("KESTO.PCK"), "PCK");
        } else if (b.Exists(Work("KESTO.RDR"))) {
          sent.push_back(b.Read(Work("KESTO.RDR")));
        } else {
          *status = 1;  // nothing to send: the driver fails
        }
      } else if (program.ends_with("COMMAND.COM")) {
        if (tail.find(".PCK") != std::string::npos) b.Write(Work("KESTO.PCK"), "PCK");
        if (tail.find(".RDR") != std::string::npos && b.Exists(Work("KESTO.RDR"))) {
          sent.push_back(b.Read(Work("KESTO.RDR")));
        }
      } else if (program.ends_with("PKUNZIP.EXE")) {
        const std::vector<std::pair<std::string, std::string>>& members =
            archives.empty() ? std::vector<std::pair<std::string, std::string>>() : archives[0];
        for (const auto& [name, bytes] : members) Expand(name, bytes);
        if (!archives.empty()) archives.erase(archives.begin());
      }
      return Status::Ok();
    });
  }

  // Writes one member as an unzipper does: over the old file, or as a new file renamed.
  void Expand(const std::string& name, const std::string& bytes) {
    const std::string path = b.Host(Work(name));
    if (rename_members) {
      {
        std::ofstream(path + ".tmp", std::ios::binary) << bytes;
      }
      std::filesystem::rename(path + ".tmp", path);
    } else {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    if (name.ends_with(".EXE")) std::filesystem::permissions(path, std::filesystem::perms(0755));
  }

  int Run(const std::vector<std::string>& args, const std::string& keys) {
    b.NewSession(args, keys);
    Script();
    return b.RunSession();
  }

  std::vector<AreaPointerRecord> Pointers(const std::string& area) {
    const std::string bytes = b.Read(area + "/USER_MSG.CTL");
    std::vector<AreaPointerRecord> out(bytes.size() / AreaPointerRecord::kEncodedLength);
    for (size_t i = 0; i < out.size(); ++i) {
      out[i].Decode(reinterpret_cast<const uint8_t*>(bytes.data()) +
                    i * AreaPointerRecord::kEncodedLength);
    }
    return out;
  }

  MiniBoard b;
  bool pkzip_writes = true;
  bool rename_members = false;
  std::vector<std::vector<std::pair<std::string, std::string>>> archives;
  std::vector<std::string> sent;
};

// A reply archive that carries a packet of its own (naming an area the caller may not enter
// and another caller's pointer record) changes nothing it should not, whenever it comes and
// however the unzipper writes.
TEST(CallerFiles, ArchiveCarryingAPacketSteersNothing) {
  struct Case {
    const char* name;
    bool rename;
    std::string packet;  // the archive's KESTO.MSG
    std::string keys;
  };
  const std::string before = "U\rD\r\rQ\r";           // upload, then the download
  const std::string between = "D\rn\rU\rD\r\rQ\r";   // declined, upload, second attempt
  const Case cases[] = {
      {"in place, before", false, ForgedPacket(kSysop), before},
      {"renamed, before", true, ForgedPacket(kSysop), before},
      {"in place, between", false, ForgedPacket(kSysop), between},
      {"renamed, between", true, ForgedPacket(kSysop), between},
      {"empty packet, before", false, "", before},
      {"empty packet, between", true, "", between},
      {"short packet, between", false, "\x1A", between},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerFiles f;
    f.rename_members = c.rename;
    const std::string sysop_ctl = f.b.Read("GT/MSG/SYSOP/MESSAGE.CTL");
    const std::string sysop_ptr = f.b.Read("GT/MSG/SYSOP/USER_MSG.CTL");
    const std::string bag = "BAG ID: ONE\r\n" + Reply(kSysop, "forbidden") +
                            "\x01UNJOIN: " + kSysop + "\r\nSysop\r\n1\r\n\xFF\r\n" +
                            Reply(kGeneral, "allowed");
    f.archives = {{{"KESTO.MSG", c.packet}, {"KESTO.BAG", bag}}};
    ASSERT_EQ(f.Run({}, c.keys), 0) << f.b.line().output();
    const std::string& screen = f.b.line().output();

    EXPECT_NE(screen.find("** Message Area No Longer Exists **"), std::string::npos);
    EXPECT_EQ(f.b.Read("GT/MSG/SYSOP/MESSAGE.CTL"), sysop_ctl);
    EXPECT_EQ(f.b.Read("GT/MSG/SYSOP/USER_MSG.CTL"), sysop_ptr);
    EXPECT_EQ(f.b.Read("GT/MSG/GENERAL/MESSAGE.CTL").size(), 5u * 128);  // one reply posted

    // The door's own packet was sent: its one area is GENERAL.
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_NE(f.sent[0].find(kGeneral), std::string::npos);
    EXPECT_EQ(f.sent[0].find("SYSOP"), std::string::npos);
    EXPECT_EQ(f.sent[0].find("Forged"), std::string::npos);
    // Mary's pointer stays; John's moved to the last message bagged.
    std::vector<AreaPointerRecord> p = f.Pointers("GT/MSG/GENERAL");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].LastRead, 0);
    // Before the download the posted reply is one of the messages bagged.
    EXPECT_EQ(p[1].LastRead, c.keys == before ? 4 : 3);
    EXPECT_FALSE(f.b.Exists(kWork));
  }
}

// An archive that replaces the door's .RDR between two attempts: the second attempt sends
// the door's packet, not the caller's file.
TEST(CallerFiles, SecondAttemptSendsTheDoorsOwnArchive) {
  for (bool rename : {false, true}) {
    SCOPED_TRACE(rename);
    CallerFiles f;
    f.rename_members = rename;
    f.archives = {{{"KESTO.RDR", "CALLER'S"}, {"KESTO.BAG", "BAG ID: X\r\n"}}};
    ASSERT_EQ(f.Run({}, "D\rn\rU\rD\r\rQ\r"), 0);
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_TRUE(f.sent[0].starts_with("RDR<\x1A" "\x05KESTO")) << f.sent[0].substr(0, 12);
    EXPECT_EQ(f.Pointers("GT/MSG/GENERAL")[1].LastRead, 3);
  }
}

// When the caller's archive replaced both the packet and its archive, a second attempt has
// nothing of the door's to send: the missing archive's path, and no pointer moves.
TEST(CallerFiles, SecondAttemptWithoutTheDoorsFilesSendsNothing) {
  CallerFiles f;
  f.archives = {{{"KESTO.MSG", "x"}, {"KESTO.RDR", "CALLER'S"}, {"KESTO.BAG", "BAG ID: X\r\n"}}};
  ASSERT_EQ(f.Run({}, "D\rn\rU\rD\r\r"), 0);
  const std::string& screen = f.b.line().output();
  EXPECT_NE(screen.find("Dos Error Code: 2"), std::string::npos);
  EXPECT_NE(screen.find("Fatal Error: DSZ Returns Errorlevel 1."), std::string::npos);
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.Pointers("GT/MSG/GENERAL")[1].LastRead, 0);
}

// An archive left by a run that ended without shutdown is never sent for this run's packet:
// a PKZIP that writes nothing gives the missing archive's path, and no pointer moves.
TEST(CallerFiles, StaleArchiveIsNotSent) {
  CallerFiles f;
  f.b.Write(f.Work("KESTO.RDR"), "STALE");
  f.pkzip_writes = false;
  ASSERT_EQ(f.Run({}, "D\r\r"), 0);
  const std::string& screen = f.b.line().output();
  EXPECT_NE(screen.find("Dos Error Code: 2"), std::string::npos);
  EXPECT_NE(screen.find("Fatal Error: DSZ Returns Errorlevel 1."), std::string::npos);
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.Pointers("GT/MSG/GENERAL")[1].LastRead, 0);
}

// A program in the work directory is never run: not one left there before the session, not
// one the caller's archive brings; the archive's files are gone at once, and with them the
// work directory at shutdown.
TEST(CallerFiles, ProgramsFromTheWorkDirectoryAreNeverRun) {
  CallerFiles f;
  f.b.Write(f.Work("PKZIP.EXE"), "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(f.b.Host(f.Work("PKZIP.EXE")), std::filesystem::perms(0755));
  f.b.Write(f.Work("DSZ.COM"), "#!/bin/sh\nexit 0\n");
  f.archives = {{{"PKUNZIP.EXE", "#!/bin/sh\nexit 0\n"},
                 {"DSZ.EXE", "#!/bin/sh\nexit 0\n"},
                 {"README.TXT", "hi"},
                 {"KESTO.BAG", "BAG ID: X\r\n"}}};
  ASSERT_EQ(f.Run({}, "U\rU\rD\r\rQ\r"), 0);
  for (const TestEnv::ChildCall& c : f.b.env().child_calls()) {
    EXPECT_TRUE(c.program.starts_with("C:\\BIN\\")) << c.program;
  }
  EXPECT_EQ(f.sent.size(), 1u);
  // The foreign files from before the session keep the directory; only they are left.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(f.b.Host(kWork))) {
    left.push_back(e.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"DSZ.COM", "PKZIP.EXE"}));
}

// A second upload never imports the first one's bag: an archive without a .BAG imports
// nothing, even when the first bag's identification is too long to be recognised again.
TEST(CallerFiles, SecondUploadWithoutABagImportsNothing) {
  CallerFiles f;
  const std::string bag = "BAG ID: A-VERY-LONG-BAG-ID-1\r\n" + Reply(kGeneral, "once");
  f.archives = {{{"KESTO.BAG", bag}}, {{"OTHER.TXT", "x"}}};
  ASSERT_EQ(f.Run({}, "U\rU\rQ\r"), 0);
  EXPECT_EQ(f.b.Read("GT/MSG/GENERAL/MESSAGE.CTL").size(), 5u * 128);
}

// Directories longer than the packet's field: bagging, pointers and replies use the whole
// directory; the packet carries the cut form, concealed with switch E.
TEST(CallerFiles, LongDirectoriesAreUsedWhole) {
  struct Case {
    size_t length;
    bool conceal;
    bool sibling;  // a second area sharing the first 45 characters
  };
  std::vector<Case> cases;
  for (size_t length : {44u, 45u, 46u, 60u}) {
    for (bool conceal : {false, true}) cases.push_back({length, conceal, false});
  }
  cases.push_back({60, false, true});
  cases.push_back({60, true, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.conceal ? " E" : "") + (c.sibling ? " twin" : ""));
    CallerFiles f("LOCAL");
    const std::string prefix = "C:\\GT\\MSG\\";
    std::vector<std::string> dirs = {prefix + std::string(c.length - prefix.size() - 1, 'L') + "A"};
    if (c.sibling) dirs.push_back(prefix + std::string(c.length - prefix.size() - 1, 'L') + "B");
    std::string list;
    for (size_t k = 0; k < dirs.size(); ++k) {
      std::string host = "GT/MSG/" + dirs[k].substr(prefix.size());
      f.b.WriteControlFile(host, 0, std::vector<BoardMessage>(k + 2));
      f.b.WritePointers(host, {MiniBoard::Pointer(3, 0), MiniBoard::Pointer(7, 0)});
      list += "B 1" + dirs[k] + " Area" + std::to_string(k) + "\r";
    }
    f.b.Write("GT/GTMDIR.BBS", list);
    // The local copy sends the archive; the upload copies a bag naming each area as the
    // packet names it.
    std::string bag = "BAG ID: L\r\n";
    for (const std::string& d : dirs) {
      std::string field = c.conceal ? ConcealPath(d) : d;
      bag += Reply(RevealPath(field.substr(0, 45)), "r");
    }
    f.archives = {{{"KESTO.BAG", bag}}};
    f.b.NewSession(c.conceal ? std::vector<std::string>{"e"} : std::vector<std::string>{},
                   "D\rU\rQ\r");
    f.Script();
    ASSERT_EQ(f.b.RunSession(), 0) << f.b.line().output();
    for (size_t k = 0; k < dirs.size(); ++k) {
      SCOPED_TRACE(k);
      std::string host = "GT/MSG/" + dirs[k].substr(prefix.size());
      EXPECT_EQ(f.Pointers(host)[1].LastRead, static_cast<int16_t>(k + 2));
      EXPECT_EQ(f.Pointers(host)[0].LastRead, 0);
      // A cut form two areas share names neither; a form of one area names it.
      const size_t records = 1 + (k + 2) + (c.sibling ? 0 : 1);
      EXPECT_EQ(f.b.Read(host + "/MESSAGE.CTL").size(), records * 128);
    }
  }
}

}  // namespace
}  // namespace kesto
