#include "screens/configuration_menu.h"

#include <cstdint>
#include <string>

#include "session/door_session.h"
#include "session/door_user_file.h"
#include "session/packet_choice.h"
#include "terminal/key_input.h"
#include "transfer/child_program.h"
#include "util/dos_number.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

constexpr uint8_t kNoChoice = 0xFF;

// A stored boolean byte: 0 becomes 1, anything else 0.
void Toggle(uint8_t* field) { *field = *field == 0 ? 1 : 0; }

// Exactly 1 reads as YES; any other byte as NO.
const char* YesNo(uint8_t field) { return field == 1 ? "YES" : "NO"; }

void WriteRule(DoorSession& s) {
  std::string rule = s.AnsiRed.str();
  for (int i = 0; i < 58; ++i) rule += "\xC4";
  s.WriteLine(rule + s.AnsiYellow.str());
}

// "[" letter "]" label, up to the value's colour.
void WriteItemStart(DoorSession& s, char letter, std::string_view label) {
  s.Write("[" + s.AnsiCyan.str() + letter + s.AnsiYellow.str() + std::string(label) +
          s.AnsiCyan.str());
}

void WriteScreen(DoorSession& s) {
  const std::string y = s.AnsiYellow.str();
  const std::string c = s.AnsiCyan.str();
  s.Write(s.AnsiBold.str() + y + "A maximum of " + c +
          Decimal(static_cast<int16_t>(s.Door.MaxPerArea)) + y +
          " messages may be bagged per conference.  ");
  s.WriteLine("In door " + c + Decimal(s.DoorUser.Visits) + y + " times.");
  s.WriteLine();

  // The record's value (unsigned) against the system limit (signed), as 32-bit numbers: a
  // value above the limit comes down to it; a lower one, 0 included, stays.
  if (static_cast<int32_t>(s.DoorUser.MaxPerArea) >
      static_cast<int32_t>(static_cast<int16_t>(s.Door.MaxPerArea))) {
    s.DoorUser.MaxPerArea = s.Door.MaxPerArea;
  }

  WriteRule(s);
  WriteItemStart(s, 'A', "] Mailbag upload and download  protocol: ");
  ShowProtocol(s);
  s.WriteLine(y);
  WriteItemStart(s, 'B', "] Perform  unattended  zmodem  download: ");
  s.WriteLine(YesNo(s.DoorUser.Unattended));
  WriteRule(s);
  WriteItemStart(s, 'C', "] Maximum  messages  per any  one  area: ");
  s.WriteLine(Decimal(s.DoorUser.MaxPerArea) + y);
  WriteItemStart(s, 'D', "] Maximum  uncompressed  size of packet: ");
  s.WriteLine(Decimal(static_cast<int16_t>(s.DoorUser.MaxPacketK)) + "K" + y);
  WriteItemStart(s, 'E', "] Bag first messages  or  last messages: ");
  s.WriteLine(s.DoorUser.BagFirst != 0 ? "FIRST" : "LAST");
  WriteRule(s);
  WriteItemStart(s, 'F', "] Use VALMO version 1.2 message packets: ");
  s.WriteLine(YesNo(s.DoorUser.OldPackets) + y);
  if (QwkOffered(s)) {
    WriteItemStart(s, 'H', "] Use QWK packets  for  any  QWK reader: ");
    s.WriteLine(YesNo(s.DoorUser.QwkPackets) + y);
  }
  WriteItemStart(s, 'G', "] Last uploaded mail bag  identifaction: ");
  s.WriteLine(s.DoorUser.BagId.str() + y);
  WriteRule(s);

  s.WriteLine();
  s.Write("Enter Option or Press [" + c + "Enter" + y + "] to Exit: " + s.AnsiReset.str());
}

// Asks until the answer begins with a protocol letter; G is taken even when not offered.
void ChooseProtocol(DoorSession& s) {
  for (;;) {
    std::string choices = s.AnsiReset.str() +
                          "[X] Xmodem   [Y] Ymodem   [B] Ymodem Batch   [Z] Zmodem";
    if (s.AllowYmodemG) choices += "   [G] Ymodem-G";
    s.WriteLine(choices);
    s.WriteLine(s.AnsiBold.str() + s.AnsiYellow.str());
    s.Write("Select a protocol: " + s.AnsiReset.str());
    s.InputBuffer = " ";
    CheckCarrier(s.Terminal);
    InputLineToBuffer(s.Terminal, 50);
    s.WriteLine(s.AnsiBold.str() + s.AnsiCyan.str());
    uint8_t letter = static_cast<uint8_t>(AsciiUpper(static_cast<char>(s.InputBuffer.first())));
    if (letter == 'X' || letter == 'Y' || letter == 'B' || letter == 'Z' || letter == 'G') {
      s.DoorUser.Protocol = static_cast<uint8_t>(letter + 32);
      return;
    }
  }
}

// The most kilobytes worth asking for: a packet holds at most 65,535 records of 128 bytes,
// just under 8192K, so a larger limit could never be reached.
constexpr int32_t kMaxPacketK = 8192;

// The most messages per area a caller may ask for: the system limit (at least 1, so that a
// sysop's limit of 0 or less leaves one answer; the next pass's clamp brings it down).
int32_t PerAreaCeiling(const DoorSession& s) {
  const int32_t limit = static_cast<int16_t>(s.Door.MaxPerArea);
  return limit < 1 ? 1 : limit;
}

// Asks with prompt until the answer is empty (the old value stays), begins with Q (the value
// stays and the menu is left), or is a whole number from 1 to ceiling, which goes to *field.
// Anything else (no number, 0, a negative number, one above the ceiling) is refused and the
// question asked again. At item D the answer's first "K" is dropped first.
void AskNumber(DoorSession& s, const std::string& prompt, bool drop_k, int32_t ceiling,
               uint16_t* field) {
  for (;;) {
    s.Write(s.AnsiBold.str() + s.AnsiYellow.str() + prompt + s.AnsiReset.str());
    InputLineToBuffer(s.Terminal, 40);
    s.WriteLine();
    if (s.InputBuffer.empty() || s.InputBuffer.first() == 'Q') return;
    std::string answer = s.InputBuffer.str();
    if (drop_k) {
      size_t k = answer.find('K');
      if (k != std::string::npos) answer.erase(k, 1);
    }
    int32_t value = 0;
    if (ParseDosNumber(answer, &value) && value >= 1 && value <= ceiling) {
      *field = static_cast<uint16_t>(value);
      return;
    }
    s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() + "Please enter a number from 1 to " +
                Decimal(ceiling) + "." + s.AnsiReset.str());
  }
}

void AskMaxPerArea(DoorSession& s) {
  AskNumber(s, "Maximum messages per area: ", false, PerAreaCeiling(s), &s.DoorUser.MaxPerArea);
}

void AskMaxPacketK(DoorSession& s) {
  AskNumber(s, "Note: 1024K = 1 MB.  Maximum size of packet in kilobytes: ", true, kMaxPacketK,
            &s.DoorUser.MaxPacketK);
}

void ToggleBagFirst(DoorSession& s) {
  Toggle(&s.DoorUser.BagFirst);
  if (s.DoorUser.BagFirst != 0) return;
  s.WriteLine(s.AnsiReset.str() +
              "** Warning: Bagging only the last messages in a message area may not be");
  s.WriteLine("   to your liking.  Messages that you have not yet read can be skipped.");
  s.WriteLine();
  s.Write(s.AnsiBold.str() + s.AnsiRed.str() + "Press " + s.AnsiYellow.str() + "RETURN" +
          s.AnsiRed.str() + " to continue: ");
  DiscardInputLine(s.Terminal);
  s.WriteLine();
}

void ToggleOldPackets(DoorSession& s) {
  Toggle(&s.DoorUser.OldPackets);
  if (s.DoorUser.OldPackets != 0) return;
  s.WriteLine(s.AnsiReset.str() + "Will now create VALMO 2.0 style packets.");
  s.WriteLine();
}

void ToggleQwkPackets(DoorSession& s) {
  Toggle(&s.DoorUser.QwkPackets);
  if (s.DoorUser.QwkPackets != 1) return;
  s.WriteLine(s.AnsiReset.str() + "Will now create QWK packets: " + QwkFileName(s, ".QWK") +
              ", replies in " + QwkFileName(s, ".REP") + ".");
  s.WriteLine();
}

void AskBagId(DoorSession& s) {
  s.WriteLine(s.AnsiBold.str() + s.AnsiRed.str() +
              "** Warning: Changing this ID may result in Duplicate Uploads **");
  s.WriteLine();
  s.Write(s.AnsiYellow.str() + "Enter New Upload Bag ID: " + s.AnsiReset.str());
  InputLineToBuffer(s.Terminal, 13);
  if (!s.InputBuffer.empty()) s.DoorUser.BagId = s.InputBuffer.view();
  s.WriteLine();
}

}  // namespace

void ConfigurationMenu(DoorSession& s) {
  for (;;) {
    WriteScreen(s);
    s.InputBuffer.set_first(kNoChoice);
    InputLineToBuffer(s.Terminal, 50);
    s.WriteLine();
    switch (s.InputBuffer.first()) {
      case 'A':
        ChooseProtocol(s);
        break;
      case 'B':
        Toggle(&s.DoorUser.Unattended);
        break;
      case 'C':
        AskMaxPerArea(s);
        break;
      case 'D':
        AskMaxPacketK(s);
        break;
      case 'E':
        ToggleBagFirst(s);
        break;
      case 'F':
        ToggleOldPackets(s);
        break;
      case 'G':
        AskBagId(s);
        break;
      case 'H':
        // Only where the board offers QWK; elsewhere H is no item, as before.
        if (QwkOffered(s)) ToggleQwkPackets(s);
        break;
      default:
        break;
    }
    // Tested after the item's own prompt: an answer there that begins with Q leaves as well,
    // once its value is stored.
    uint8_t last = s.InputBuffer.first();
    if (last == kNoChoice || last == 'Q') break;
  }
  WriteDoorUser(s);
}

}  // namespace kesto
