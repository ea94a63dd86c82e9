// The mail packet PacketName.MSG: a sequence of 128-byte records, little-endian, no other
// framing. Record 0 is the PacketHeader, records 1..AreaCount the AreaRecords (record k
// describes area k), then per area and per bagged message one MessageRecord followed by
// TextRecords text records. Counted strings are written with 0 beyond their length, and
// every unused byte is 0.
//
// PacketHeader (record 0)
// | offset | width | field              | meaning                                          |
// |--------|-------|--------------------|--------------------------------------------------|
// | 0      | 1     | Marker             | 1Ah                                              |
// | 1      | 9     | ProgramName        | counted string, capacity 8: "KESTO"              |
// | 10     | 31    | CallerName         | counted string, capacity 30                      |
// | 41     | 31    | BoardName          | counted string, capacity 30                      |
// | 72     | 1     | FormatMark1        | 20                                               |
// | 73     | 1     | FormatMark2        | 16                                               |
// | 74     | 2     | (unused)           | 0                                                |
// | 76     | 15    | CreatedText        | counted string, capacity 14: date, blank, time   |
// | 91     | 1     | AreaCount          | uint8: number of area records                    |
// | 92     | 1     | ColourW            | from WF (and WB in the newer style)              |
// | 93     | 1     | ColourD            | from DU / DV                                     |
// | 94     | 1     | ColourO            | from OF / OB                                     |
// | 95     | 1     | ColourH            | from HF / HB                                     |
// | 96     | 1     | ColourText         | from FG / BG                                     |
// | 97     | 2     | InstallationNumber | uint16                                           |
// | 99     | 2     | TotalBagged        | uint16: message records in the packet            |
// | 101    | 1     | ToYouCount         | uint8: bagged private messages to the caller     |
// | 102    | 26    | (unused)           | 0                                                |
//
// AreaRecord (records 1..AreaCount)
// | offset | width | field         | meaning                                               |
// |--------|-------|---------------|-------------------------------------------------------|
// | 0      | 61    | Description   | counted string, capacity 60                           |
// | 61     | 46    | AreaDir       | counted string, capacity 45: plain or concealed       |
// | 107    | 2     | PointerRecord | uint16: the caller's record in USER_MSG.CTL           |
// | 109    | 2     | PointerBefore | int16: first message considered, minus 1              |
// | 111    | 2     | LastBagged    | int16: last message bagged                            |
// | 113    | 2     | (unused)      | 0                                                     |
// | 115    | 2     | LastRead      | int16: pointer at start-up, -1 = not taken            |
// | 117    | 2     | FirstRecord   | uint16: the area's first message record               |
// | 119    | 2     | EndRecord     | uint16: one past the area's last record               |
// | 121    | 1     | AreaTag       | tag character; "*" when access is pending             |
// | 122    | 4     | (unused)      | 0                                                     |
// | 126    | 1     | Status        | 0 taken, 1 not taken, 2 access pending                |
// | 127    | 1     | (unused)      | 0                                                     |
//
// MessageRecord (heads one bagged message)
// | offset | width | field         | meaning                                               |
// |--------|-------|---------------|-------------------------------------------------------|
// | 0      | 1     | Killed        | 0                                                     |
// | 1      | 2     | Number        | int16 message number                                  |
// | 3      | 31    | From          | counted string, capacity 30                           |
// | 34     | 31    | To            | counted string, capacity 30                           |
// | 65     | 31    | Subject       | counted string, capacity 30                           |
// | 96     | 9     | Date          | counted string, capacity 8                            |
// | 105    | 2     | NetNumber     | int16                                                 |
// | 107    | 6     | Time          | counted string, capacity 5                            |
// | 113    | 1     | WeekDay       | 1 = Sunday                                            |
// | 114    | 2     | NodeNumber    | int16                                                 |
// | 116    | 1     | Kind          | 0 public, 1 private, 2 no-kill                        |
// | 117    | 1     | ReceivedFlags | the control record's value before bagging             |
// | 118    | 8     | Reference     | four int16 words                                      |
// | 126    | 2     | TextRecords   | uint16: text records that follow                      |
//
// TextRecord: 128 bytes of the message's text stream; lines end in LineEnd (CR LF in the
// older style, E3h in the newer); after the last character one 0 byte unless the stream fills
// its last record exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/counted_string.h"

namespace kesto {

constexpr size_t kPacketRecordLength = 128;

struct PacketHeader {
  static constexpr size_t kEncodedLength = kPacketRecordLength;

  uint8_t Marker = 0;
  CountedString<8> ProgramName;
  CountedString<30> CallerName;
  CountedString<30> BoardName;
  uint8_t FormatMark1 = 0;
  uint8_t FormatMark2 = 0;
  CountedString<14> CreatedText;
  uint8_t AreaCount = 0;
  uint8_t ColourW = 0;
  uint8_t ColourD = 0;
  uint8_t ColourO = 0;
  uint8_t ColourH = 0;
  uint8_t ColourText = 0;
  uint16_t InstallationNumber = 0;
  uint16_t TotalBagged = 0;
  uint8_t ToYouCount = 0;

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

struct AreaRecord {
  static constexpr size_t kEncodedLength = kPacketRecordLength;

  CountedString<60> Description;
  CountedString<45> AreaDir;
  uint16_t PointerRecord = 0;
  int16_t PointerBefore = 0;
  int16_t LastBagged = 0;
  int16_t LastRead = 0;
  uint16_t FirstRecord = 0;
  uint16_t EndRecord = 0;
  uint8_t AreaTag = 0;
  uint8_t Status = 0;

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

struct MessageRecord {
  static constexpr size_t kEncodedLength = kPacketRecordLength;

  uint8_t Killed = 0;
  int16_t Number = 0;
  CountedString<30> From;
  CountedString<30> To;
  CountedString<30> Subject;
  CountedString<8> Date;
  int16_t NetNumber = 0;
  CountedString<5> Time;
  uint8_t WeekDay = 0;
  int16_t NodeNumber = 0;
  uint8_t Kind = 0;
  uint8_t ReceivedFlags = 0;
  int16_t Reference[4] = {};
  uint16_t TextRecords = 0;

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

// Area directories in concealed form: the byte 5, then every character raised by
// kConcealAmount modulo 256. Any string whose first byte is 5 counts as concealed.
constexpr uint8_t kConcealMark = 5;
constexpr uint8_t kConcealAmount = 0x2D;

std::string ConcealPath(std::string_view plain);
std::string RevealPath(std::string_view path);

}  // namespace kesto
