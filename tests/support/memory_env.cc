/*
 * Keeps files in memory as a map from uppercased path to a Stored record. Open handles share that
 * record with the map, so a write through one shows in Get at once, and a handle goes on working
 * after its path is deleted. The read failures set by a test and the furthest read offset sit in
 * the same record, and so apply across all handles on it.
 */
#include "support/memory_env.h"

#include <algorithm>
#include <cstring>

namespace kesto {
namespace {

// Only a to z are folded. Separators stay as they are, so A/B and A\B are two different files.
std::string Key(std::string dos_path) {
  for (char& c : dos_path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return dos_path;
}

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryEnv::Stored> stored, bool writable)
      : s_(std::move(stored)), writable_(writable) {}

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    // Noted before any check, so failed reads and reads past the end count too. It is the offset
    // where a read starts, not where it ends.
    s_->furthest_read = std::max(s_->furthest_read, offset);
    // Only a read that starts at or after fail_from can fail. A positive count runs down: with 2,
    // two such reads fail and the third works. A negative count is never used up, so they go on
    // failing until FailReads changes it.
    if (offset >= s_->fail_from && s_->failures_left != 0) {
      if (s_->failures_left > 0) --s_->failures_left;
      return Status::Error(kDosReadError);
    }
    // Reading at or past the end is no error but gives 0 bytes. A read across the end is cut
    // short: 10 bytes asked at offset 6 of an 8-byte file give 2.
    if (offset >= s_->bytes.size()) return Status::Ok();
    *got = std::min<size_t>(n, s_->bytes.size() - offset);
    std::memcpy(buf, s_->bytes.data() + offset, *got);
    return Status::Ok();
  }
  Status WriteAt(uint64_t offset, const void* buf, size_t n) override {
    if (!writable_) return Status::Error(kDosAccessDenied);
    // A gap before the write is filled with zeros: 2 bytes at offset 5 of a 3-byte file make it 7
    // long, with bytes 3 and 4 zero.
    if (s_->bytes.size() < offset + n) s_->bytes.resize(offset + n, '\0');
    if (n != 0) std::memcpy(s_->bytes.data() + offset, buf, n);
    return Status::Ok();
  }
  Status Size(uint64_t* size) override {
    *size = s_->bytes.size();
    return Status::Ok();
  }
  Status Truncate(uint64_t size) override {
    if (!writable_) return Status::Error(kDosAccessDenied);
    s_->bytes.resize(size);
    return Status::Ok();
  }
  Status Lock() override { return Status::Ok(); }
  Status Unlock() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }

 private:
  std::shared_ptr<MemoryEnv::Stored> s_;
  bool writable_;
};

}  // namespace

std::shared_ptr<MemoryEnv::Stored> MemoryEnv::Find(const std::string& dos_path) const {
  auto it = files_.find(Key(dos_path));
  return it == files_.end() ? nullptr : it->second;
}

void MemoryEnv::Put(const std::string& dos_path, const std::string& bytes) {
  // The bytes are replaced inside the existing record, so open handles see them and failures set
  // for the path remain.
  Shared(dos_path) = bytes;
}

bool MemoryEnv::Has(const std::string& dos_path) const { return Find(dos_path) != nullptr; }

std::string MemoryEnv::Get(const std::string& dos_path) const {
  std::shared_ptr<Stored> s = Find(dos_path);
  // A missing file and an empty one look the same here; Has tells them apart.
  return s ? s->bytes : std::string();
}

// The record is made on first use, so Shared and FailReads also bring an empty file into being:
// after FailReads on a new path, Has is true.
MemoryEnv::Stored& MemoryEnv::Made(const std::string& dos_path) {
  std::shared_ptr<Stored>& s = files_[Key(dos_path)];
  if (!s) s = std::make_shared<Stored>();
  return *s;
}

std::string& MemoryEnv::Shared(const std::string& dos_path) { return Made(dos_path).bytes; }

void MemoryEnv::FailReads(const std::string& dos_path, uint64_t from, int times) {
  Stored& s = Made(dos_path);
  s.fail_from = from;
  s.failures_left = times;
}

Status MemoryEnv::OpenFile(const std::string& dos_path, OpenMode mode, std::unique_ptr<File>* out) {
  // Each attempt is listed, even one that fails, with the path spelled as the caller gave it.
  opened_.push_back(dos_path);
  if (mode == OpenMode::kCreate) Shared(dos_path).clear();  // truncated in place, as O_TRUNC
  if (mode == OpenMode::kOpenOrCreate) Made(dos_path);
  // Both creating modes have made the record by now, so finding none means that the mode needs an
  // existing file.
  std::shared_ptr<Stored> s = Find(dos_path);
  if (!s) return Status::Error(kDosFileNotFound);
  *out = std::make_unique<MemoryFile>(std::move(s), mode != OpenMode::kRead);
  return Status::Ok();
}

Status MemoryEnv::DeleteFile(const std::string& dos_path) {
  return files_.erase(Key(dos_path)) ? Status::Ok() : Status::Error(kDosFileNotFound);
}

Status MemoryEnv::RemoveTree(const std::string& dos_path) {
  const std::string key = Key(dos_path);
  bool removed = files_.erase(key) > 0;
  // Directories are only implied by the paths below them: those go with it.
  const std::string below = key + "\\";
  // The sorted keys put the paths below the directory in one run, so the loop stops at the first
  // without the prefix. The backslash in it keeps C:\AB when C:\A is removed.
  for (auto it = files_.lower_bound(below); it != files_.end() && it->first.starts_with(below);) {
    it = files_.erase(it);
    removed = true;
  }
  return removed ? Status::Ok() : Status::Error(kDosFileNotFound);
}

Status MemoryEnv::FindFile(const std::string& dos_path, uint64_t* size) {
  std::shared_ptr<Stored> s = Find(dos_path);
  if (!s) return Status::Error(kDosFileNotFound);
  *size = s->bytes.size();
  return Status::Ok();
}

// The paths come back uppercased, as they are stored, and not as the caller first wrote them.
std::vector<std::string> MemoryEnv::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, stored] : files_) paths.push_back(path);
  return paths;
}

uint64_t MemoryEnv::FurthestRead(const std::string& dos_path) const {
  std::shared_ptr<Stored> s = Find(dos_path);
  // A missing file gives 0, the same as one read only at its start.
  return s ? s->furthest_read : 0;
}

bool MemoryEnv::GetVar(const std::string& name, std::string* value) {
  // Unlike paths, names are looked up without folding their case.
  auto it = vars_.find(name);
  if (it == vars_.end()) return false;
  *value = it->second;
  return true;
}

Status MemoryEnv::RunChild(const std::string& program, const std::string& tail,
                           uint16_t* exit_status) {
  // With no runner set, any program counts as not found and *exit_status is left as it was.
  if (!runner_) return Status::Error(kDosFileNotFound);
  return runner_(program, tail, exit_status);
}

}  // namespace kesto
