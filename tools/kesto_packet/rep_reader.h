// A QWK reader's reply packet (FILE.REP): a ZIP holding BBSID.MSG, and in QWKE the offline
// configuration TODOOR.EXT. BBSID.MSG is 128-byte blocks: the first holds the BBS ID, then
// each reply is a QwkHeader (its number field holding the conference number) followed by its
// text blocks. A reply's text may begin with QWKE lines ("To:", "From:", "Subject:", any
// letter case) carrying fields longer than the header's, ended by a blank line. The reading
// itself is the door's (qwk/rep_reader.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

struct RepMessage {
  int conference = 0;
  std::string to, from, subject;  // the QWKE line's value where there is one
  int32_t reference = 0;
  bool is_private = false;
  std::vector<std::string> lines;
};

struct RepPacket {
  std::string member;  // the name of BBSID.MSG in the archive
  std::string bbs_id;  // from its first block
  std::vector<RepMessage> messages;
  std::vector<std::string> todoor;  // the lines of TODOOR.EXT; empty when there is none
};

// The longest text line the door keeps: a longer one is wrapped.
constexpr size_t kRepLineLength = 255;

// The most a reply packet's member may expand to, and its TODOOR.EXT.
constexpr uint64_t kMaxRepBytes = 32ull * 1024 * 1024;
constexpr uint64_t kMaxTodoorBytes = 1024 * 1024;

// BBSID.MSG's bytes; false with a one-line *error when they are no reply packet.
bool ReadRepMessages(std::string_view bytes, RepPacket* out, std::string* error);

// The archive's bytes: its only top-level .MSG member (or the one named after the archive)
// and TODOOR.EXT when it holds one.
bool LoadRep(const std::string& path, std::string_view bytes, RepPacket* out, std::string* error);
// The same with each reply handed to on_message as it is read, in fixed memory: out gets
// the member's name, the BBS ID and TODOOR.EXT's lines, no messages.
bool StreamRep(const std::string& path, std::string_view bytes,
               const std::function<void(size_t, const RepMessage&)>& on_message, RepPacket* out,
               std::string* error);

}  // namespace kesto
