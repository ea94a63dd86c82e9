// Fuzzes the reply import: the input is a .BAG, imported into a fresh small board. In the
// input "@1", "@2" and "@3" stand for the directories of areas 1 and 2 (the caller's) and 3
// (not the caller's), so that the fuzzer reaches the append and UNJOIN paths.
//
// After every import the board must still hold sound files: each MESSAGE.CTL a whole number of
// records numbered Base + index, USER_MSG.CTL and USER_MSG.IDX of their old sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "msgbase/message_control_record.h"
#include "packet/packet_format.h"
#include "reply/reply_import.h"
#include "support/reply_board.h"

namespace {

std::string Expand(const kesto::ReplyBoard& board, const uint8_t* data, size_t size) {
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    auto area_at = [&](size_t j) { return j < size && data[j] >= '1' && data[j] <= '3'; };
    if (data[i] == '@' && area_at(i + 1)) {
      out += board.AreaDos(data[i + 1] - '0');
      ++i;
    } else if (data[i] == '@' && i + 1 < size && data[i + 1] == 'c' && area_at(i + 2)) {
      out += kesto::ConcealPath(board.AreaDos(data[i + 2] - '0')).substr(1);
      i += 2;
    } else {
      out.push_back(static_cast<char>(data[i]));
    }
  }
  return out;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckArea(const kesto::ReplyBoard& board, int k) {
  std::string ctl = board.ControlBytes(k);
  Check(ctl.size() % 128 == 0 && ctl.size() >= 5 * 128);
  int16_t base = kesto::DecodeControl(ctl, 0).Number;
  for (size_t i = 1; i < ctl.size() / 128; ++i) {
    Check(kesto::DecodeControl(ctl, i).Number == static_cast<int16_t>(base + i));
  }
  Check(board.dir.Read(board.AreaHost(k) + "/USER_MSG.CTL").size() == 3 * 16);
  Check(board.dir.Read(board.AreaHost(k) + "/USER_MSG.IDX").size() == 4 * 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  kesto::ReplyBoard board;
  try {
    board.Import(Expand(board, data, size));
  } catch (const kesto::RunEnd&) {
    // A strict failure ends a run; the board must still be sound.
  }
  for (int k = 1; k <= 3; ++k) CheckArea(board, k);
  Check(board.ControlBytes(3).size() == 5 * 128);  // never the caller's
  return 0;
}
