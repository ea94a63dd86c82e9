// command /c copy SRC DST
//
// Stands in for the command interpreter the board's COMSPEC names. Only the one command the
// door gives is known: copy one file between DOS paths (drive letters mapped by the
// KESTO_DRIVE_x variables, "\" or "/" between names, names matched in any letter case; a
// path starting with "/" is a host path). The DOS current directory is the directory the
// program was started in. Exit 0 only when the copy was made; otherwise 1 with a message on
// standard error. Nothing goes to standard output, the caller's line.
#include <cstdio>
#include <string>
#include <vector>

#include "command/dos_copy.h"
#include "platform/posix_env.h"
#include "platform/ascii.h"

namespace {

std::string Lower(const std::string& s) { return kesto::AsciiLower(s); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "command: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line is one text after /c, split at blanks whether or not the caller split
  // it into arguments already.
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string word;
    for (const char* p = argv[i];; ++p) {
      if (*p == ' ' || *p == '\t' || *p == '\0') {
        if (!word.empty()) words.push_back(word);
        word.clear();
        if (*p == '\0') break;
      } else {
        word += *p;
      }
    }
  }
  if (words.size() < 2 || Lower(words[0]) != "/c" || Lower(words[1]) != "copy") {
    return Fail("only \"/c copy SRC DST\" is supported");
  }
  if (words.size() != 4) return Fail("copy takes a source and a destination");

  kesto::PosixEnvOptions options;
  options.vars = kesto::ProcessEnvironment();
  options.start_dir = kesto::ProcessWorkingDirectory();
  std::unique_ptr<kesto::Env> env = kesto::NewPosixEnv(options);
  if (!env->ChangeDir(options.start_dir).ok()) return Fail("no current directory");
  std::string error;
  if (!kesto::DosCopy(*env, words[2], words[3], &error)) return Fail(error);
  return 0;
}
