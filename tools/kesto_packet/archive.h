// The ZIP archives around packets (.RDR) and reply packets (.PCK), read from bytes in memory
// and written with libzip.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kesto {

// True when bytes begin as a ZIP archive does (a local header or an empty archive's end).
bool LooksLikeZip(std::string_view bytes);

struct ArchiveMember {
  std::string name;     // as stored
  uint64_t size = 0;    // expanded size the archive claims
  std::string refusal;  // why the door's pkunzip would not extract it; empty: it would
};

class Archive {
 public:
  Archive() = default;
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens the archive held in bytes (which must outlive this object).
  bool Open(std::string_view bytes, std::string* error);
  const std::vector<ArchiveMember>& members() const { return members_; }
  // Index of the member whose name equals name in any letter case; -1 when there is none.
  int Find(std::string_view name) const;
  // Index of the only top-level member whose name ends in extension (any letter case); -1
  // when there is none, -2 when there are several.
  int FindByExtension(std::string_view extension) const;
  // Expands member index, counting real bytes: fails past max_bytes or when damaged.
  bool Read(int index, uint64_t max_bytes, std::string* out, std::string* error);
  // The same a piece at a time, in fixed memory: Open, then Read until it gives less than
  // asked. Fails past max_bytes or when damaged.
  class Stream {
   public:
    Stream() = default;
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    bool Open(Archive& archive, int index, uint64_t max_bytes, std::string* error);
    bool Read(uint8_t* buf, size_t n, size_t* got);

   private:
    void* file_ = nullptr;  // zip_file_t
    uint64_t left_ = 0;
  };

 private:
  void* za_ = nullptr;  // zip_t
  std::vector<ArchiveMember> members_;
};

struct ZipMember {
  std::string name;
  std::string bytes;
};

// Writes archive_path holding the members in order, deflated, with the given modification
// time, replacing an old archive only once the new one is complete.
bool WriteZip(const std::string& archive_path, const std::vector<ZipMember>& members,
              time_t mtime, std::string* error);

// The same with one member whose bytes are the file at path, read as it is zipped.
bool WriteZipOfFile(const std::string& archive_path, const std::string& member_name,
                    const std::string& path, time_t mtime, std::string* error);

// Writes archive_path holding one member, deflated, with the given modification time,
// replacing an old archive only once the new one is complete.
bool WriteSingleMemberZip(const std::string& archive_path, const std::string& member_name,
                          std::string_view bytes, time_t mtime, std::string* error);

}  // namespace kesto
