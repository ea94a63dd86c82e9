#include "kesto_packet/rep_reader.h"

#include <algorithm>
#include <functional>
#include <cstring>

#include "kesto_packet/archive.h"
#include "kesto_packet/inputs.h"
#include "qwk/qwk_records.h"
#include "qwk/rep_reader.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

// A last line without the end byte is kept, and an end byte at the very end adds no empty line:
// "a\nb\n" and "a\nb" both give a and b.
std::vector<std::string> SplitLines(std::string_view text, char end) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t at = text.find(end);
    lines.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

// Serves bytes from memory, moving its view forward with each read. It owns nothing, so the bytes
// must outlive it; the end shows as a successful read of 0 bytes.
class BytesSource final : public RepByteSource {
 public:
  explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
  bool Read(uint8_t* buf, size_t n, size_t* got) override {
    *got = std::min(n, bytes_.size());
    std::memcpy(buf, bytes_.data(), *got);
    bytes_.remove_prefix(*got);
    return true;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

namespace {

// Every reply of a reader, one at a time: false with *error on bad input.
bool EachMessage(RepByteSource& source, uint64_t size, std::string* bbs_id,
                 const std::function<void(size_t, const RepMessage&)>& on_message,
                 std::string* error) {
  RepReader reader(source, size, kRepLineLength);
  if (!reader.Start(bbs_id, error)) return false;
  RepHeader h;
  // NextReply returns false both at the end and on bad input, and only the error text tells them
  // apart, so no old text may remain here.
  error->clear();
  while (reader.NextReply(&h, error)) {
    RepMessage m;
    m.conference = h.conference;
    m.to = h.to;
    m.from = h.from;
    m.subject = h.subject;
    m.reference = h.reference;
    m.is_private = h.is_private;
    std::string_view line;
    while (reader.NextLine(&line)) m.lines.emplace_back(line);
    // Messages before a bad one have already been delivered by the time the failure is known.
    on_message(static_cast<size_t>(reader.replies()), m);
  }
  return error->empty();
}

// The archive's top-level BBSID.MSG (the one named after the archive, else the only one).
int MessagesMember(const Archive& archive, const std::string& path, std::string* error) {
  const std::string base = path.substr(path.find_last_of('/') + 1);
  // The archive's own name is tried first: in/MYBBS.REP looks for MYBBS.MSG, even when other .MSG
  // members exist.
  int index = archive.Find(WithExtension(base, ".MSG"));
  if (index < 0) index = archive.FindByExtension(".MSG");
  if (index < 0) {
    // Looked up only to word the error better, for someone who passed a mail packet where replies
    // belong.
    const bool qwk = archive.Find("MESSAGES.DAT") >= 0;
    *error = path + ": missing member: " +
             (index == -2 ? "the archive holds several .MSG files"
              : qwk       ? "the archive holds no BBSID.MSG but MESSAGES.DAT: a QWK packet, not "
                            "a reader's reply packet"
                          : "the archive holds no BBSID.MSG");
  }
  return index;
}

bool TodoorLines(Archive& archive, const std::string& path, std::vector<std::string>* out,
                 std::string* error) {
  out->clear();
  const int todoor = archive.Find("TODOOR.EXT");
  // The member is optional, so its absence is success with an empty list.
  if (todoor < 0) return true;
  std::string text;
  if (!archive.Read(todoor, kMaxTodoorBytes, &text, error)) {
    *error = path + ": " + *error;
    return false;
  }
  for (std::string& line : SplitLines(text, '\n')) {
    // Splitting at LF leaves the CR of a CR LF pair on the line; dropping it makes both line ends
    // read the same.
    if (line.ends_with('\r')) line.pop_back();
    if (!QwkTrimmed(line).empty()) out->push_back(line);
  }
  return true;
}

// Lets EachMessage read an archive member piece by piece; the stream is borrowed and must outlive
// this object.
class StreamSource final : public RepByteSource {
 public:
  explicit StreamSource(Archive::Stream& s) : s_(s) {}
  bool Read(uint8_t* buf, size_t n, size_t* got) override { return s_.Read(buf, n, got); }

 private:
  Archive::Stream& s_;
};

}  // namespace

bool ReadRepMessages(std::string_view bytes, RepPacket* out, std::string* error) {
  out->messages.clear();
  BytesSource source(bytes);
  return EachMessage(source, bytes.size(), &out->bbs_id,
                     [out](size_t, const RepMessage& m) { out->messages.push_back(m); }, error);
}

bool LoadRep(const std::string& path, std::string_view bytes, RepPacket* out,
             std::string* error) {
  *out = RepPacket();
  // StreamRep does not touch out->messages, so what the callback stores there stays. On failure it
  // holds the messages decoded before the error.
  return StreamRep(path, bytes, [out](size_t, const RepMessage& m) { out->messages.push_back(m); },
                   out, error);
}

// A false return can follow calls to on_message, so a caller that acts on messages at once must be
// able to discard that work.
bool StreamRep(const std::string& path, std::string_view bytes,
               const std::function<void(size_t, const RepMessage&)>& on_message, RepPacket* out,
               std::string* error) {
  Archive archive;
  if (!archive.Open(bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  const int index = MessagesMember(archive, path, error);
  if (index < 0) return false;
  // Set early because the later errors name the member.
  out->member = archive.members()[index].name;
  if (!TodoorLines(archive, path, &out->todoor, error)) return false;
  Archive::Stream stream;
  if (!stream.Open(archive, index, kMaxRepBytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  StreamSource source(stream);
  const uint64_t size = archive.members()[index].size;
  if (size > kMaxRepBytes) {
    *error = path + " (" + out->member + "): member " + out->member + " is larger than " +
             std::to_string(kMaxRepBytes) + " bytes";
    return false;
  }
  if (!EachMessage(source, size, &out->bbs_id, on_message, error)) {
    *error = path + " (" + out->member + "): " + *error;
    return false;
  }
  return true;
}

}  // namespace kesto
