// The QWK records the door and kesto-packet write and read: the 128-byte message header of
// MESSAGES.DAT (and of a reply packet's BBSID.MSG), and the 5-byte index record of the .NDX
// files.
//
// QwkHeader (one 128-byte block; text fields are ASCII, left-justified, padded with blanks)
// | offset | width | field      | meaning                                                    |
// |--------|-------|------------|------------------------------------------------------------|
// | 0      | 1     | Status     | ' ' public, '-' public read, '+' private, '*' private read |
// | 1      | 7     | Number     | message number; in a reply, the conference number          |
// | 8      | 8     | Date       | MM-DD-YY                                                   |
// | 16     | 5     | Time       | HH:MM                                                      |
// | 21     | 25    | To         | addressee                                                  |
// | 46     | 25    | From       | sender                                                     |
// | 71     | 25    | Subject    | subject                                                    |
// | 96     | 12    | Password   | blank                                                      |
// | 108    | 8     | Reference  | number of the message this one answers; blank for none     |
// | 116    | 6     | Blocks     | blocks of the message, this header included                |
// | 122    | 1     | Active     | E1h active, E2h killed                                     |
// | 123    | 2     | Conference | uint16 conference number                                   |
// | 125    | 2     | Logical    | uint16 position of the message in the packet, from 1       |
// | 127    | 1     | NetTag     | '*' when a network tag line follows, else ' '              |
//
// The text follows in Blocks - 1 blocks, lines ended by E3h, the last block padded with
// blanks.
//
// NdxRecord (5 bytes)
// | offset | width | field      | meaning                                                    |
// |--------|-------|------------|------------------------------------------------------------|
// | 0      | 4     | Block      | MSBIN float: the header's block in MESSAGES.DAT, from 1    |
// | 4      | 1     | Conference | low byte of the conference number                          |
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

constexpr size_t kQwkBlockLength = 128;
constexpr uint8_t kQwkActive = 0xE1;
constexpr size_t kQwkNameWidth = 25;  // To, From, Subject

struct QwkHeader {
  static constexpr size_t kEncodedLength = kQwkBlockLength;

  char Status = ' ';
  std::string Number;  // fields as stored: at most their width, blanks kept
  std::string Date;
  std::string Time;
  std::string To;
  std::string From;
  std::string Subject;
  std::string Password;
  std::string Reference;
  std::string Blocks;
  uint8_t Active = kQwkActive;
  uint16_t Conference = 0;
  uint16_t Logical = 0;
  char NetTag = ' ';

  // Text fields are cut to their width and padded with blanks.
  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

// The value 1 to 2^24 - 1 as a Microsoft Binary Format single, and back (0 for a float that
// is no whole number in that range).
void EncodeMsbin(uint8_t* dst, uint32_t value);
uint32_t DecodeMsbin(const uint8_t* src);

struct NdxRecord {
  static constexpr size_t kEncodedLength = 5;

  uint32_t Block = 0;
  uint8_t Conference = 0;

  void Encode(uint8_t* dst) const;
  void Decode(const uint8_t* src);
};

// A field without the blanks around it.
std::string_view QwkTrimmed(std::string_view field);

}  // namespace kesto
