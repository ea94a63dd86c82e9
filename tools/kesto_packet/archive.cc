/*
 * Reads zip archives held in memory and writes new ones to disk, through libzip. Opening lists the
 * members; the two searches turn a name or an extension into an index, and that index is unpacked
 * either whole or piece by piece, in both cases under a byte limit. All writing goes through one
 * function, which builds a temporary file beside the target and renames it into place.
 */
#include "kesto_packet/archive.h"

#include <zip.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <system_error>

#include "pkunzip/member_check.h"
#include "platform/ascii.h"

namespace kesto {

namespace {

zip_t* Z(void* p) { return static_cast<zip_t*>(p); }

// For a bare code from zip_open, when there is no archive to ask. The text is copied before
// zip_error_fini frees what it may point to.
std::string ZipError(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  std::string text = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return text;
}

}  // namespace

// The second signature is the end record's, which comes first in an archive without members.
bool LooksLikeZip(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) ||
         bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

// The archive was opened only to be read, so it is discarded, not closed with a write.
Archive::~Archive() {
  if (za_ != nullptr) zip_discard(Z(za_));
}

bool Archive::Open(std::string_view bytes, std::string* error) {
  if (!LooksLikeZip(bytes)) {
    *error = "not a zip archive";
    return false;
  }
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 leaves the bytes with the caller: libzip neither copies nor frees them, so they must
  // stay in place as long as the archive or a stream of it is in use.
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
  if (src == nullptr) {
    *error = std::string("not a zip archive: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &ze);
  if (za == nullptr) {
    *error = std::string("not a zip archive: ") + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    // zip_open_from_source takes the source over only on success; after a failure it is still ours
    // to free.
    zip_source_free(src);
    return false;
  }
  zip_error_fini(&ze);
  za_ = za;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t k = 0; k < count; ++k) {
    ArchiveMember m;
    // Fills in the name as well. A refused member is listed too, so a position in members_ is also
    // the zip's own index, and the searches' results can go straight to zip_fopen_index.
    m.refusal = RefusalReason(za, static_cast<zip_uint64_t>(k), &m.name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(k), 0, &st) == 0 &&
        (st.valid & ZIP_STAT_SIZE)) {
      m.size = st.size;
    }
    members_.push_back(m);
  }
  return true;
}

int Archive::Find(std::string_view name) const {
  for (size_t i = 0; i < members_.size(); ++i) {
    if (AsciiEqualIgnoringCase(members_[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Gives the index of the one match, -1 for none and -2 when a second one turns up. The extension
// is compared as a plain suffix without regard to case, so "DAT" without its dot would also match
// "MYDAT".
int Archive::FindByExtension(std::string_view extension) const {
  int found = -1;
  for (size_t i = 0; i < members_.size(); ++i) {
    const std::string& n = members_[i].name;
    // Only a member at the archive's top: a path names a file no reader wrote there.
    if (n.find_first_of("/\\") != std::string::npos) continue;
    if (n.size() < extension.size() ||
        !AsciiEqualIgnoringCase(std::string_view(n).substr(n.size() - extension.size()), extension)) {
      continue;
    }
    if (found >= 0) return -2;
    found = static_cast<int>(i);
  }
  return found;
}

bool Archive::Read(int index, uint64_t max_bytes, std::string* out, std::string* error) {
  out->clear();
  zip_file_t* f = zip_fopen_index(Z(za_), static_cast<zip_uint64_t>(index), 0);
  if (f == nullptr) {
    *error = "member " + members_[index].name + ": " + zip_strerror(Z(za_));
    return false;
  }
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
    if (got < 0) {
      *error = "member " + members_[index].name + " is damaged: " + zip_file_strerror(f);
      ok = false;
      break;
    }
    if (got == 0) break;
    // Checked before the append, so *out never exceeds max_bytes, whatever size the archive
    // states. With a limit of 100000, a first chunk of 65536 fits and a second full one, making
    // 131072, ends the read. *out then keeps the first chunk, so only the return value tells
    // success.
    if (out->size() + static_cast<uint64_t>(got) > max_bytes) {
      *error = "member " + members_[index].name + " is larger than " +
               std::to_string(max_bytes) + " bytes";
      ok = false;
      break;
    }
    out->append(buffer, static_cast<size_t>(got));
  }
  zip_fclose(f);
  return ok;
}

Archive::Stream::~Stream() {
  if (file_ != nullptr) zip_fclose(static_cast<zip_file_t*>(file_));
}

bool Archive::Stream::Open(Archive& archive, int index, uint64_t max_bytes, std::string* error) {
  file_ = zip_fopen_index(Z(archive.za_), static_cast<zip_uint64_t>(index), 0);
  if (file_ == nullptr) {
    *error = "member " + archive.members_[index].name + ": " + zip_strerror(Z(archive.za_));
    return false;
  }
  left_ = max_bytes;
  return true;
}

// Goes on until buf has n bytes or the member ends, so true with *got below n means the end. False
// means a damaged member or one over its limit; the piece that crossed the limit is not counted in
// *got.
bool Archive::Stream::Read(uint8_t* buf, size_t n, size_t* got) {
  *got = 0;
  while (*got < n) {
    const zip_int64_t r = zip_fread(static_cast<zip_file_t*>(file_), buf + *got, n - *got);
    if (r < 0) return false;
    if (r == 0) break;
    if (static_cast<uint64_t>(r) > left_) return false;
    left_ -= static_cast<uint64_t>(r);
    *got += static_cast<size_t>(r);
  }
  return true;
}

namespace {

// Writes archive_path from members whose sources make() gives, replacing an old archive only
// once the new one is complete.
struct SourceMember {
  std::string name;
  std::function<zip_source_t*(zip_t*)> make;
};

bool WriteZipOfSources(const std::string& archive_path, const std::vector<SourceMember>& members,
                       time_t mtime, std::string* error) {
  const std::string temp = archive_path + ".new";
  std::error_code ec;
  // A leftover of a write that was cut short would make ZIP_EXCL fail below.
  std::filesystem::remove(temp, ec);
  int code = 0;
  zip_t* za = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (za == nullptr) {
    *error = "cannot create " + archive_path + ": " + ZipError(code);
    return false;
  }
  for (const SourceMember& m : members) {
    zip_source_t* src = m.make(za);
    zip_int64_t index = src == nullptr ? -1 : zip_file_add(za, m.name.c_str(), src, 0);
    // zip_file_add takes the source over only when it succeeds.
    if (src != nullptr && index < 0) zip_source_free(src);
    if (index < 0 || zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), mtime, 0) != 0) {
      *error = "cannot add " + m.name + ": " + zip_strerror(za);
      zip_discard(za);
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  // The sources are read here, not when they are added, so what they point to must live until now.
  // A failed zip_close leaves za open, hence the discard.
  if (zip_close(za) != 0) {
    *error = "cannot write " + archive_path + ": " + zip_strerror(za);
    zip_discard(za);
    std::filesystem::remove(temp, ec);
    return false;
  }
  // The temporary file is in the target's directory, so the rename stays within one file system
  // and replaces an old archive in one step.
  std::filesystem::rename(temp, archive_path, ec);
  if (ec) {
    *error = "cannot write " + archive_path + ": " + ec.message();
    // This overwrites ec, so the message has to be built first.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace

bool WriteZip(const std::string& archive_path, const std::vector<ZipMember>& members,
              time_t mtime, std::string* error) {
  std::vector<SourceMember> sources;
  for (const ZipMember& m : members) {
    // Neither the lambda nor the source copies the bytes. They belong to members, which outlives
    // the write because the archive is closed before WriteZipOfSources returns.
    sources.push_back({m.name, [&m](zip_t* za) {
                         return zip_source_buffer(za, m.bytes.data(), m.bytes.size(), 0);
                       }});
  }
  return WriteZipOfSources(archive_path, sources, mtime, error);
}

bool WriteZipOfFile(const std::string& archive_path, const std::string& member_name,
                    const std::string& path, time_t mtime, std::string* error) {
  // The 0 and -1 ask for the whole file, from its start to its end.
  return WriteZipOfSources(
      archive_path,
      {{member_name, [&path](zip_t* za) { return zip_source_file(za, path.c_str(), 0, -1); }}},
      mtime, error);
}

bool WriteSingleMemberZip(const std::string& archive_path, const std::string& member_name,
                          std::string_view bytes, time_t mtime, std::string* error) {
  // The temporary vector lives until the full expression ends, thus past the write.
  return WriteZip(archive_path, {ZipMember{member_name, std::string(bytes)}}, mtime, error);
}

}  // namespace kesto
