// The small values of a QWK packet: the header's date and time, its status letter, the BBS
// ID that names the packet and its reply packet, CONTROL.DAT's date line, and the bag ID a
// reply packet's replies give.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesto {

// A board's "M-DD-YY" or " 1-04-27" as the header's MM-DD-YY, each number zero-padded to
// two digits; text that is no such date goes as it is.
std::string QwkDate(std::string_view date);
// "H:MM" or " 8:17" as HH:MM, likewise.
std::string QwkTime(std::string_view time);

// CONTROL.DAT's sixth line, "MM-DD-YYYY,HH:MM:SS".
std::string QwkControlDate(int year, int month, int day, int hour, int minute, int second);
// The same line from a packet's creation text (date and time as the board writes them, say
// " 1-04-27  8:21"); a two-digit year below 80 is 20xx, from 80 on 19xx.
std::string QwkControlDateOf(std::string_view created);

// ' ' public, '-' public and read, '+' private, '*' private and read by its addressee.
char QwkStatus(bool is_private, bool received);
bool QwkStatusPrivate(char status);

// Empty when id can stand as a BBS ID (1 to 8 letters or digits: it names the packet and
// the reply packet); otherwise why not.
std::string QwkBbsIdProblem(std::string_view id);

// The bag ID of a reply packet whose replies, as the door's import reads them, hash to
// hash: "QW" and 10 hex digits, within the 13 characters the door keeps. The same replies
// carried back twice give the same ID, which the door's duplicate test refuses.
constexpr uint64_t kQwkBagHashStart = 0xCBF29CE484222325ull;  // FNV-1a, 64 bits
uint64_t QwkBagHash(uint64_t hash, std::string_view bytes);
std::string QwkBagId(uint64_t hash);

}  // namespace kesto
