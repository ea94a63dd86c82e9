// Whole sessions along every road of the door, each file operation failed in turn with each
// DOS error the host reports for a refused, unreadable or unwritable file (5, 100, 101). Every
// run ends either through one of its guarded paths (status 0, the ordinary goodbye) or at once
// with the failure's number; a failed write ends it at once. Afterwards a plain session on the
// same board downloads and quits, and the board's record files are whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "session/door_user_record.h"
#include "session/host_user_record.h"
#include "support/board_files.h"
#include "support/mini_board.h"

namespace kesto {
namespace {

const std::string kWork = "KS$WORK$.1";
const std::string kGeneral = "C:\\GT\\MSG\\GENERAL";

std::string Reply(const std::string& subject) {
  return kGeneral + "\r\nall\r\n" + subject + "\r\n0\r\n\r\nAREA: x\r\n\r\nhello\r\n\xFF\r\n";
}

// The bag of the upload road: two replies and a directive leaving GENERAL (John is record 1).
std::string UploadBag(const std::string& id) {
  return "BAG ID: " + id + "\r\n" + Reply("one") + "\x01UNJOIN: " + kGeneral +
         "\r\nGeneral\r\n1\r\n\xFF\r\n" + Reply("two");
}

// A QWK reader's reply packet for the QWK upload road: two replies to conference 1 and a
// drop of it by a message to KESTO.
std::string QwkBlock(std::string s) {
  s.resize((s.size() + 127) / 128 * 128, ' ');
  return s;
}
std::string QwkReply(const std::string& to, const std::string& subject) {
  auto field = [](std::string v, size_t w) {
    v.resize(w, ' ');
    return v;
  };
  const std::string text = QwkBlock("hello\xE3");
  return " " + field(" 1", 7) + "01-04-27" + "08:17" + field(to, 25) + field("JOHN DOE", 25) +
         field(subject, 25) + field("", 12) + field("", 8) +
         field(std::to_string(1 + text.size() / 128), 6) + std::string("\xE1\x01\x00   ", 6) +
         text;
}
std::string QwkUpload() {
  return QwkBlock("FAULTQ") + QwkReply("ALL", "one") + QwkReply("KESTO", "DROP") +
         QwkReply("ALL", "two");
}

struct Road {
  const char* name;
  const char* speed;     // "LOCAL": local copy; else the protocol driver
  bool known_caller;     // John has called the door before
  bool other_callers;    // KESTO.CTL already holds Mary; else John's call creates it
  std::string keys;
  std::string shows;  // what the clean run shows at the road's end
  bool qwk = false;   // KESTO.CNF names the QWK ID FAULTQ
};

// A board with two areas (the second not John's), three messages in GENERAL, a help file,
// and scripted outside programs that do their work on the work directory.
class FaultBoard {
 public:
  explicit FaultBoard(const Road& road) : road_(road) {
    b.WriteStandard();
    if (road.qwk) b.Write("GT/KESTO.CNF", CrLf({"kesto", "Test_Board", "100", "0", "FAULTQ"}));
    b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", road.speed));
    b.Write("GT/GTMDIR.BBS", CrLf({"B 1C:\\GT\\MSG\\GENERAL General Chatter",
                                   "A 2C:\\GT\\MSG\\SYSOP Sysop Only"}));
    b.WriteControlFile("GT/MSG/GENERAL", 0, {BoardMessage(), BoardMessage(), BoardMessage()});
    b.WriteControlFile("GT/MSG/SYSOP", 0, {BoardMessage()});
    b.WritePointers("GT/MSG/GENERAL", {MiniBoard::Pointer(3, 0), MiniBoard::Pointer(7, 0)});
    b.WritePointers("GT/MSG/SYSOP", {MiniBoard::Pointer(3, 0), MiniBoard::Pointer(7, 0)});
    // Another caller of the door, who must outlive every failure.
    if (road.other_callers) {
      DoorUserRecord mary;
      mary.Name = "MARY SMITH";
      mary.HostUserNumber = 3;
      mary.Protocol = 'Z';
      b.WriteDoorUsers("GT/ALT/KESTO.CTL", {mary});
    }
    b.Write("GT/KESTO.HLP", CrLf({"Help line one", "Help line two", "Help line three"}));
    if (road.known_caller) {
      int status = Run("Q\r");
      if (status != 0) ADD_FAILURE() << "first visit: " << status;
    }
  }

  void NewSession(const std::string& keys) {
    b.NewSession({}, keys);
    b.env().SetChildRunner([this](const std::string& program, const std::string& tail,
                                  uint16_t* status) -> Status {
      *status = 0;
      const bool qwk = tail.find(".QWK") != std::string::npos ||
                       tail.find(".REP") != std::string::npos;
      const std::string sent = qwk ? "FAULTQ.QWK" : "KESTO.RDR";
      const std::string received = qwk ? "FAULTQ.REP" : "KESTO.PCK";
      if (program.ends_with("PKZIP.EXE")) {
        if (qwk && b.Exists(Work("MESSAGES.DAT"))) {
          b.Write(Work(sent), b.Read(Work("MESSAGES.DAT")));
        } else if (b.Exists(Work("KESTO.MSG"))) {
          b.Write(Work("KESTO.RDR"), b.Read(Work("KESTO.MSG")));
        }
      } else if (program.ends_with("DSZ.EXE")) {
        if (tail.find(" r") != std::string::npos) {
          b.Write(Work(received), "PCK");
        } else if (!b.Exists(Work(sent))) {
          *status = 1;
        }
      } else if (program.ends_with("COMMAND.COM")) {
        if (tail.find(".PCK") != std::string::npos || tail.find(".REP") != std::string::npos) {
          b.Write(Work(received), "PCK");
        }
        if ((tail.find(".RDR") != std::string::npos || tail.find(".QWK") != std::string::npos) &&
            !b.Exists(Work(sent))) {
          *status = 1;
        }
      } else if (program.ends_with("PKUNZIP.EXE")) {
        if (b.Exists(Work("KESTO.PCK"))) b.Write(Work("KESTO.BAG"), UploadBag(bag_id));
        if (b.Exists(Work("FAULTQ.REP"))) b.Write(Work("FAULTQ.MSG"), QwkUpload());
      }
      return Status::Ok();
    });
  }

  int Run(const std::string& keys) {
    NewSession(keys);
    return b.RunSession();
  }

  std::string Work(const std::string& name) const { return kWork + "/" + name; }

  // Every record a reply added to GENERAL (numbers past the three it began with) names a
  // whole text: its slot's marker once in its file, and behind it the reply's one line.
  void ExpectRepliesWhole(const std::string& context) {
    const std::string ctl = b.Read("GT/MSG/GENERAL/MESSAGE.CTL");
    for (size_t n = 4; n < ctl.size() / 128; ++n) {
      EXPECT_EQ(DecodeControl(ctl, n).Number, static_cast<int16_t>(n)) << context;
      std::string name = std::to_string((n + 9) / 10);
      name.insert(0, 5 - name.size(), '0');
      const std::string path = "GT/MSG/GENERAL/GTMSGS/" + name + ".MES";
      const std::string text = b.Exists(path) ? b.Read(path) : "";
      const std::string marker = "\x18SOM" + std::to_string((n - 1) % 10) + "\r\n";
      const size_t at = text.find(marker);
      ASSERT_NE(at, std::string::npos) << context << ": message " << n << " has no text";
      EXPECT_EQ(text.find(marker, at + 1), std::string::npos)
          << context << ": message " << n << "'s slot twice";
      const size_t from = at + marker.size();
      const size_t next = text.find('\x18', from);
      EXPECT_EQ(text.substr(from, next == std::string::npos ? next : next - from), "hello\r\n")
          << context << ": message " << n << "'s text";
    }
  }

  // A door user file is there whole, with its prime record, or not at all.
  void ExpectDoorUserFileWholeOrNone(const std::string& context) {
    for (const char* path : {"GT/KESTO.CTL", "GT/ALT/KESTO.CTL"}) {
      if (!b.Exists(path)) continue;
      const std::string bytes = b.Read(path);
      ASSERT_GE(bytes.size(), 100u) << context << ": " << path << " " << bytes.size();
      EXPECT_EQ(bytes.substr(1, 13), "\x0cRECORD PRIME") << context << ": " << path;
    }
  }

  std::string bag_id = "FAULTS";

  // Every record file on the board holds whole records, each of which decodes.
  void ExpectRecordFilesWhole(const std::string& context) {
    namespace fs = std::filesystem;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(b.dir().str())) {
      if (!e.is_regular_file()) continue;
      const std::string name = e.path().filename().string();
      size_t record = 0;
      if (name == "MESSAGE.CTL") record = MessageControlRecord::kEncodedLength;
      if (name == "USER_MSG.CTL") record = AreaPointerRecord::kEncodedLength;
      if (name == "USER_MSG.IDX") record = PointerIndexRecord::kEncodedLength;
      if (name == "KESTO.CTL") record = DoorUserRecord::kEncodedLength;
      if (name == "USER.CTL") record = HostUserRecord::kEncodedLength;
      if (record == 0) continue;
      const std::string rel = fs::relative(e.path(), b.dir().str()).string();
      const std::string bytes = b.Read(rel);
      EXPECT_EQ(bytes.size() % record, 0u) << context << ": " << rel << " " << bytes.size();
      if (name == "KESTO.CTL" && road_.other_callers) {
        EXPECT_GE(bytes.size(), 2 * record) << context << ": " << rel << " lost its callers";
      }
      if (name == "MESSAGE.CTL" || name == "KESTO.CTL") {
        EXPECT_GE(bytes.size(), record) << context << ": " << rel << " lost its record 0";
      }
      for (size_t at = 0; at + record <= bytes.size(); at += record) {
        const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        if (name == "MESSAGE.CTL") {
          MessageControlRecord r;
          r.Decode(raw);
        } else if (name == "KESTO.CTL") {
          DoorUserRecord r;
          r.Decode(raw);
          if (at == 0) {
            EXPECT_EQ(r.Name.view(), "RECORD PRIME") << context << ": " << rel;
          } else if (at == record && road_.other_callers) {
            EXPECT_EQ(r.Name.view(), "MARY SMITH") << context << ": " << rel;
          }
        }
      }
    }
  }

  MiniBoard b;

 private:
  Road road_;
};

int Count(const std::string& text, const std::string& piece) {
  int n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

bool EndedThroughGoodbye(const std::string& out) {
  return out.ends_with("Returning to GT...  ") ||
         out.ends_with("Disk space is currently too low to run this door.\r\n\r\n");
}

const Road kRoads[] = {
    {"local download", "LOCAL", true, true, "D\r\rQ\r", "Updating your last read pointers..."},
    {"remote download", "2400", true, true, "D\r\rQ\r", "Updating your last read pointers..."},
    {"upload", "2400", true, true, "U\rQ\r", "Subj: \x1b[36mtwo"},
    {"configuration change", "2400", true, true, "C\rc\r25\r\rQ\r", "area: \x1b[36m25"},
    {"usage list", "2400", true, true, "L\r\r\rQ\r", "JOHN DOE\r\n"},
    {"help viewer", "2400", true, true, "H\r\r\r\rQ\r", "Help line three\r\n"},
    {"new caller", "2400", false, true, "Q\r", "This is your first time in this door."},
    {"first caller of the door", "2400", false, false, "Q\r",
     "This is your first time in this door."},
    {"QWK download", "2400", true, true, "C\rH\r\rD\r\rQ\r", "Updating your last read pointers...",
     true},
    // Downloaded first, so the replies' area is read to its end and its pointer passes over
    // them after the import.
    {"QWK upload", "2400", true, true, "C\rH\r\rD\r\rU\rQ\r", "Subj: \x1b[36mtwo", true},
};

const uint16_t kCodes[] = {kDosAccessDenied, kDosReadError, kDosWriteError};

TEST(SessionFaults, EveryFailedFileOperationOnEveryRoadEndsAsTheRuleSays) {
  const auto start = std::chrono::steady_clock::now();
  int all_runs = 0;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    int total = 0;
    int logouts = 0;
    {
      FaultBoard f(road);
      f.NewSession(road.keys);
      f.b.env().CountOperations();
      ASSERT_EQ(f.b.RunSession(), 0) << f.b.line().output();
      ASSERT_TRUE(EndedThroughGoodbye(f.b.line().output())) << f.b.line().output();
      // The road was travelled to its end.
      ASSERT_NE(f.b.line().output().find(road.shows), std::string::npos) << f.b.line().output();
      total = f.b.env().operations();
      logouts = Count(f.b.Read("GT/KESTO.LOG"), " LOG OUT.. ");
    }
    ASSERT_GT(total, 20);
    int runs = 0;
    int strict = 0;
    for (int n = 1; n <= total; ++n) {
      for (uint16_t code : kCodes) {
        FaultBoard f(road);
        f.NewSession(road.keys);
        f.b.env().FailNth(n, code);
        const int status = f.b.RunSession();
        const std::string call = f.b.env().failed_call();
        const std::string context = std::string(road.name) + " operation " +
                                    std::to_string(n) + " (" + call + ") code " +
                                    std::to_string(code);
        ++runs;
        EXPECT_TRUE(f.b.env().failed()) << context;
        EXPECT_TRUE(status == 0 || status == code) << context << ": status " << status;
        if (status == code) ++strict;
        if (status == 0) {
          EXPECT_TRUE(EndedThroughGoodbye(f.b.line().output()))
              << context << ": " << f.b.line().output();
          if (call.starts_with("WriteAt") || call.starts_with("Truncate")) {
            // Only the goodbye lines of the log may fail unheeded.
            const std::string log = f.b.Read("GT/KESTO.LOG");
            const bool logout_lost = Count(log, " LOG OUT.. ") == logouts - 1;
            const bool blank_lost = log.ends_with(" LOG OUT.. JOHN DOE\r\n");
            EXPECT_TRUE(call == "WriteAt C:\\GT\\KESTO.LOG" && (logout_lost || blank_lost))
                << context << ": a failed write was passed over";
          }
        }
        f.ExpectRepliesWhole(context);
        f.ExpectDoorUserFileWholeOrNone(context);
        // After an upload, another: a text the failure left without its record is no
        // message's, and the replies posted now read whole.
        const bool upload = road.keys.starts_with("U");
        f.bag_id = "AGAIN";
        const int after = f.Run(upload ? "U\rD\r\rQ\r" : "D\r\rQ\r");
        EXPECT_EQ(after, 0) << context << ": the next session: " << f.b.line().output();
        EXPECT_TRUE(EndedThroughGoodbye(f.b.line().output()))
            << context << ": the next session: " << f.b.line().output();
        f.ExpectRecordFilesWhole(context);
        f.ExpectRepliesWhole(context + ", then an upload");
        if (upload) {
          EXPECT_GE(f.b.Read("GT/MSG/GENERAL/MESSAGE.CTL").size(), 6u * 128)
              << context << ": the second upload";
        }
        if (HasFailure()) return;  // the first case found is enough to read
      }
    }
    all_runs += runs;
    std::printf("[ faults   ] %-22s %4d operations, %5d runs, %5d strict ends\n", road.name,
                total, runs, strict);
    EXPECT_GT(strict, 0);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ faults   ] %d runs in %.1f s\n", all_runs, seconds);
}

}  // namespace
}  // namespace kesto
