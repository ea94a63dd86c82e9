/*
 * Maps a message number, 1 or higher, to the text file it shares with nine others and to its slot
 * there.
 */
#include "msgbase/message_text_name.h"

namespace kesto {

int TextFileNumber(int16_t n) { return (static_cast<int>(n) + 9) / 10; }

std::string TextFileName(const std::string& area_dir, int16_t n) {
  std::string f = std::to_string(TextFileNumber(n));
  if (f.size() < 5) f.insert(0, 5 - f.size(), '0');
  return area_dir + "\\GTMSGS\\" + f + ".MES";
}

// Message 25 is slot 4 of 00003.MES; message 30 takes slot 9, the last.
int TextSlot(int16_t n) { return (static_cast<int>(n) - 1) % 10; }

std::string MarkerLine(int slot) {
  return std::string("\x18SOM") + static_cast<char>('0' + slot);
}

}  // namespace kesto
