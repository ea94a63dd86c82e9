// One message area of the sample board: MESSAGE.CTL with its GTMSGS\nnnnn.MES text files,
// and USER_MSG.CTL with USER_MSG.IDX beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sample_board/sample_board.h"

namespace kesto {

// A record of the board's USER.CTL.
struct SampleUser {
  std::string name;
  char level = 'C';
  int32_t number = 0;
  uint16_t word = 0;
};

struct SampleAreaInput {
  uint32_t seed = 1;
  std::string root;               // host directory standing for drive C:
  std::string caller;             // the caller's name as the door reads it
  std::vector<SampleUser> users;  // USER.CTL order
  std::vector<int> others;        // indices into users of everybody but the caller, sysop first
  int caller_user = 0;            // index of the caller in users
};

// Writes the area at position index of GTMDIR.BBS. area's name, directories, role and message
// count are set; the pointer and message fields are filled here. *bytes_written grows by
// what was written.
bool WriteSampleArea(const SampleAreaInput& in, int index, SampleArea* area,
                     uint64_t* bytes_written, std::string* error);

}  // namespace kesto
