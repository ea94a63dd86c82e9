/*
 * Loads what the packet tools work on: a packet, plain or zipped, the bag inside a reply archive,
 * and a caller's stored identification. The loaders take bytes already in memory, with path used
 * for messages and to judge or derive names. Problems that stop the work return false with *error
 * set; oddities in a reply archive are collected as warnings instead.
 */
#include "kesto_packet/inputs.h"

#include <cctype>
#include <fstream>
#include <iterator>

#include "session/door_user_record.h"
#include "util/counted_string.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ReadHostFile(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot open " + path;
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

std::string WithExtension(const std::string& name, std::string_view upper_extension) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot inside a directory name is no extension: "a.b/c" has none.
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = has_ext ? name.substr(0, dot) : name;
  bool lower = false;
  if (has_ext) {
    for (size_t i = dot + 1; i < name.size(); ++i) {
      // One lowercase letter in the old extension makes the new one lowercase: "x.Rdr" with ".BAG"
      // gives "x.bag". A name without an extension gets the uppercase form.
      if (std::islower(static_cast<unsigned char>(name[i]))) lower = true;
    }
  }
  std::string ext(upper_extension);
  if (lower) {
    ext = AsciiLower(ext);
  }
  return base + ext;
}

bool LoadPacket(const std::string& path, std::string_view bytes, PacketView* out,
                std::string* member, std::string* error) {
  // An empty member afterwards means the packet did not come out of an archive.
  member->clear();
  std::string expanded;
  // The content decides, not the name: a zip archive is unpacked whatever its file is called.
  if (LooksLikeZip(bytes)) {
    Archive archive;
    if (!archive.Open(bytes, error)) {
      *error = path + ": " + *error;
      return false;
    }
    const int index = archive.FindByExtension(".MSG");
    // Both -1 (none) and -2 (several) end here; the message tells them apart.
    if (index < 0) {
      *error = path + ": missing member: " +
               (index == -1 ? "the archive holds no .MSG packet"
                            : "the archive holds more than one .MSG packet");
      return false;
    }
    *member = archive.members()[index].name;
    if (!archive.Read(index, kMaxPacketBytes, &expanded, error)) {
      *error = path + ": " + *error;
      return false;
    }
    // The view now points into expanded, which is declared outside this block so that it is still
    // alive for ReadPacket.
    bytes = expanded;
  } else {
    std::string upper = AsciiUpper(path);
    // These names promise an archive, so the bytes are not tried as a plain packet.
    if (upper.ends_with(".RDR") || upper.ends_with(".PCK") || upper.ends_with(".ZIP")) {
      *error = path + ": not a zip archive";
      return false;
    }
  }
  if (!ReadPacket(bytes, out, error)) {
    *error = path + (member->empty() ? "" : " (" + *member + ")") + ": " + *error;
    return false;
  }
  return true;
}

bool LoadReplyArchive(const std::string& path, std::string_view bytes, ReplyArchive* out,
                      std::string* error) {
  *out = ReplyArchive();
  Archive archive;
  if (!archive.Open(bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  // Only the file name counts: "in/BOARD.PCK" asks for "BOARD.BAG".
  const std::string want = WithExtension(BaseName(path), ".BAG");
  int index = archive.Find(want);
  if (index < 0) {
    // The door received it under its own packet name; a file renamed since is still read.
    index = archive.FindByExtension(".BAG");
    if (index < 0) {
      *error = path + ": missing member: the archive holds no " + want;
      return false;
    }
    // The empty extension strips the member's own, leaving the packet name the door would need.
    out->warnings.push_back("the archive holds " + archive.members()[index].name + ", not " +
                            want + ": the door imports it only under a packet name of " +
                            WithExtension(archive.members()[index].name, ""));
  }
  const ArchiveMember& bag = archive.members()[index];
  // Tested before reading because libzip may be able to expand a member that the door's pkunzip
  // refuses.
  if (!bag.refusal.empty()) {
    *error = path + ": member " + bag.name + " would not be extracted: " + bag.refusal;
    return false;
  }
  out->bag_member = bag.name;
  for (size_t i = 0; i < archive.members().size(); ++i) {
    // Other members never fail the load, even refused ones; each just adds a warning.
    if (static_cast<int>(i) == index) continue;
    const ArchiveMember& m = archive.members()[i];
    out->warnings.push_back(
        "the archive also holds " + m.name + " (" + std::to_string(m.size) + " bytes)" +
        (m.refusal.empty() ? "" : ", which the door's pkunzip refuses: " + m.refusal));
  }
  if (!archive.Read(index, kMaxBagBytes, &out->bag, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// True with *id unset means the caller has no record, as with an empty file; false is kept for a
// file of the wrong length.
bool StoredBagId(std::string_view ctl_bytes, std::string_view caller,
                 std::optional<std::string>* id, std::string* error) {
  id->reset();
  // Checking the whole length first ensures that each Decode below has a full record to read. With
  // records of 100 bytes, a file of 250 is reported as record 2 holding 50.
  if (ctl_bytes.size() % DoorUserRecord::kEncodedLength != 0) {
    *error = "truncated record: record " +
             std::to_string(ctl_bytes.size() / DoorUserRecord::kEncodedLength) + " holds " +
             std::to_string(ctl_bytes.size() % DoorUserRecord::kEncodedLength) + " of 100 bytes";
    return false;
  }
  // The caller's name goes into a counted string of 30 before the comparison, which is exact,
  // letter case included.
  const CountedString<30> key(caller);
  for (size_t at = 0; at < ctl_bytes.size(); at += DoorUserRecord::kEncodedLength) {
    DoorUserRecord rec;
    rec.Decode(reinterpret_cast<const uint8_t*>(ctl_bytes.data()) + at);
    // The first record with the name decides; later ones are not looked at.
    if (rec.Name.view() == key.view()) {
      *id = rec.BagId.str();
      return true;
    }
  }
  return true;
}

}  // namespace kesto
