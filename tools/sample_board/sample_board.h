// Writes a complete sample GT board for running the door on: the BBS's configuration and
// drop file, the user file, the area list, every area's message base and last-read
// pointers, the door's configuration and help text, and the good-bye screens.
//
// root is the host directory that stands for drive C: (run the door with KESTO_DRIVE_C set
// to it and GTPATH=C:\GT). The board:
//
//   C:\GT\GT.CNF GTUSER.BBS USER.CTL GTMDIR.BBS KESTO.CNF KESTO.HLP GTBYE.CBS GTBYE.BBS
//   C:\GT\DOWNLOAD                        (GT.CNF's TP, empty)
//   C:\GT\UPLOAD\SAMPLE.PCK                (GT.CNF's UP: the caller's reply packet)
//   C:\GT\MSG\<NAME>\MESSAGE.CTL USER_MSG.CTL USER_MSG.IDX GTMSGS\00001.MES ...
//
// Area roles by position in GTMDIR.BBS (0-based index i): every i % 10 == 2 needs level A,
// above the caller's level B, so the door passes it over; i == 4 holds a dropped record for
// the caller and every i % 20 == 14 none at all (both: not taken); i == 5 has the caller's
// access pending; every other area is taken, with the caller's pointer somewhere in the
// first two thirds so there is new mail. The reply packet in the upload directory holds a
// reply to each of the first two taken areas and an UNJOIN of the third, as a local caller's
// U imports it. Every number is drawn from the seed; the same
// options give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

struct SampleBoardOptions {
  int areas = 6;                    // message areas in GTMDIR.BBS
  int messages_per_area = 60;       // messages 1.. in each area, at most 32767
  std::string caller = "JOHN DOE";  // the caller in GTUSER.BBS (first and last name)
  bool ansi = true;                 // false: "NOANSI" in the drop file
  bool local = true;                // true: speed field LOCAL; false: "9600,19200"
  int com_port = 0;                 // GT.CNF CM value (0 = no CM line)
  int node = 1;                     // GT.CNF LN
  int max_per_area = 100;           // KESTO.CNF line 3
  int min_free_k = 0;               // KESTO.CNF line 4
  int logon_minutes = -1;           // the caller's logon time of day; -1: drawn from the seed
  uint32_t seed = 1;                // deterministic content
};

enum class SampleAreaRole {
  kTaken,       // the caller's record is in use: new mail above its pointer
  kAboveLevel,  // level A: not in the caller's area table at all
  kNotTaken,    // dropped record, or no record: listed with pointer -1
  kPending,     // the caller's access is pending: listed, nothing bagged
};

struct SampleArea {
  std::string name;     // directory name under C:\GT\MSG
  std::string dir_dos;  // "C:\GT\MSG\LOCAL", as in GTMDIR.BBS
  std::string dir_host;
  std::string description;  // as in GTMDIR.BBS
  char level = 'B';
  char tag = '1';
  SampleAreaRole role = SampleAreaRole::kTaken;
  int messages = 0;               // numbers 1..messages (Base 0)
  int pointer_records = 0;        // records in USER_MSG.CTL (USER_MSG.IDX has one more)
  int caller_record = -1;         // index of the caller's USER_MSG.CTL record; -1 when none
  int16_t caller_last_read = -1;  // what the door reads as the caller's pointer
  bool caller_dropped = false;
  bool caller_pending = false;
  // Message counts over the whole area.
  int killed = 0;
  int private_to_caller = 0;  // private, to the caller, from someone else, not killed
  int private_others = 0;     // private between two others, not killed
  int public_to_caller = 0;   // public, addressed to the caller, not killed
  int from_caller = 0;        // not killed
  // Above caller_last_read: messages the caller may read (not killed; private ones only
  // when from or to the caller), and of those the private ones to the caller from others.
  int new_readable = 0;
  int new_private_to_caller = 0;
};

struct SampleBoardLayout {
  std::string root;      // absolute host directory standing for drive C:
  std::string home_dos;  // "C:\GT" (GTPATH)
  std::string home_host;
  std::string download_dos, download_host;  // GT.CNF TP
  std::string upload_dos, upload_host;      // GT.CNF UP
  std::string caller;                       // as the door reads it from the drop file
  char caller_level = 'B';
  int32_t caller_user_number = 0;  // in USER.CTL and every USER_MSG.CTL
  int caller_user_record = 0;      // record index in USER.CTL
  int users = 0;                   // records in USER.CTL
  std::string drop_line;           // GTUSER.BBS, its only line
  int16_t time_allowed = 0;        // the smaller minute count of the drop file
  int16_t logon_minutes = 0;
  std::string packet_name;        // KESTO.CNF line 1
  std::string board_name;         // KESTO.CNF line 2 as shown (blanks for "_")
  std::vector<SampleArea> areas;  // in GTMDIR.BBS order, every role
  // The reply packet C:\GT\UPLOAD\SAMPLE.PCK (empty path when the board has no taken area).
  std::string reply_packet_host;
  std::string reply_bag_id;
  std::vector<int> reply_areas;  // indexes into areas, one reply each
  int unjoin_area = -1;          // index into areas of the UNJOIN; -1 when none
  uint64_t bytes_written = 0;

  // Areas the door lists for the caller (every role but kAboveLevel).
  int CallerAreaCount() const;
};

// Writes the board below root (created when missing; files the board names are replaced,
// others are left alone). False with *error set when an option is out of range or a file
// cannot be written.
bool WriteSampleBoard(const std::string& root, const SampleBoardOptions& o,
                      SampleBoardLayout* layout, std::string* error);

// The environment lines a shell needs to run the door on the board.
std::vector<std::string> SampleBoardEnvironment(const SampleBoardLayout& layout);

}  // namespace kesto
