#include "kesto_packet/rep_reader.h"

#include <algorithm>
#include <cstring>

#include "kesto_packet/archive.h"
#include "kesto_packet/inputs.h"
#include "qwk/qwk_records.h"
#include "qwk/rep_reader.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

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

bool ReadRepMessages(std::string_view bytes, RepPacket* out, std::string* error) {
  out->messages.clear();
  BytesSource source(bytes);
  RepReader reader(source, bytes.size(), kRepLineLength);
  if (!reader.Start(&out->bbs_id, error)) return false;
  RepHeader h;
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
    out->messages.push_back(std::move(m));
  }
  return error->empty();
}

bool LoadRep(const std::string& path, std::string_view bytes, RepPacket* out,
             std::string* error) {
  *out = RepPacket();
  Archive archive;
  if (!archive.Open(bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  const std::string base = path.substr(path.find_last_of('/') + 1);
  int index = archive.Find(WithExtension(base, ".MSG"));
  if (index < 0) index = archive.FindByExtension(".MSG");
  if (index < 0) {
    const bool qwk = archive.Find("MESSAGES.DAT") >= 0;
    *error = path + ": missing member: " +
             (index == -2 ? "the archive holds several .MSG files"
              : qwk       ? "the archive holds no BBSID.MSG but MESSAGES.DAT: a QWK packet, not "
                            "a reader's reply packet"
                          : "the archive holds no BBSID.MSG");
    return false;
  }
  out->member = archive.members()[index].name;
  std::string msg;
  if (!archive.Read(index, kMaxRepBytes, &msg, error) || !ReadRepMessages(msg, out, error)) {
    *error = path + " (" + out->member + "): " + *error;
    return false;
  }
  const int todoor = archive.Find("TODOOR.EXT");
  if (todoor >= 0) {
    std::string text;
    if (!archive.Read(todoor, kMaxRepBytes, &text, error)) {
      *error = path + ": " + *error;
      return false;
    }
    for (std::string& line : SplitLines(text, '\n')) {
      if (line.ends_with('\r')) line.pop_back();
      if (!QwkTrimmed(line).empty()) out->todoor.push_back(line);
    }
  }
  return true;
}

}  // namespace kesto
