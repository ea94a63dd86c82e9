// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace kesto {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Helpers for fixtures and checks: whole-file bytes.
  void Write(const std::string& relative, const std::string& bytes) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// The whole bytes of a host file; empty when it cannot be read.
std::string ReadHostFile(const std::filesystem::path& p);

// Standard output of a shell command line.
std::string CaptureCommand(const std::string& command);

}  // namespace kesto
