// A QWK reader's reply packet (FILE.REP): a ZIP holding BBSID.MSG, and in QWKE the offline
// configuration TODOOR.EXT. BBSID.MSG is 128-byte blocks: the first holds the BBS ID, then
// each reply is a QwkHeader (its number field holding the conference number) followed by its
// text blocks. A reply's text may begin with QWKE lines ("To:", "From:", "Subject:", any
// letter case) carrying fields longer than the header's, ended by a blank line. The reading
// itself is the door's (qwk/rep_reader.h).
#pragma once

#include <cstdint>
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

// The most a reply packet's member may expand to.
constexpr uint64_t kMaxRepBytes = 32ull * 1024 * 1024;

// BBSID.MSG's bytes; false with a one-line *error when they are no reply packet.
bool ReadRepMessages(std::string_view bytes, RepPacket* out, std::string* error);

// The archive's bytes: its only .MSG member (or the one named after the archive) and
// TODOOR.EXT when it holds one.
bool LoadRep(const std::string& path, std::string_view bytes, RepPacket* out, std::string* error);

}  // namespace kesto
