/*
 * Turns the last two or three arguments into a direction and protocol by exact lookup in a fixed
 * table. Command and option are lower-cased first, while the file name keeps its case. The file is
 * stored before the lookup, so a refused request may already have it set.
 */
#include "dsz/dsz_request.h"
#include "platform/ascii.h"

namespace kesto {
namespace {

std::string Lower(const std::string& s) { return AsciiLower(s); }

}  // namespace

bool ParseDszRequest(const std::vector<std::string>& args, DszRequest* request,
                     std::string* error) {
  // Read from the end: the settings before the command carry values from the board's files
  // that may be empty or hold blanks, so their words cannot be counted on.
  if (args.size() < 2) {
    *error = "expected a transfer command and a file name";
    return false;
  }
  request->file = args.back();
  size_t i = args.size() - 2;
  std::string option;
  // The post-decrement takes the option and steps back to the command: for "sz -M FILE", i goes
  // from 1 to 0, giving "-m" and "sz". With i at 0 nothing precedes the word, so it is read as the
  // command even if it starts with a dash.
  if (i > 0 && args[i].size() > 1 && args[i][0] == '-') option = Lower(args[i--]);
  const std::string command = Lower(args[i]);

  struct Form {
    const char* command;
    const char* option;
    DszDirection direction;
    DszProtocol protocol;
  };
  // Command and option must match as a pair, an empty option meaning none was given: "sz -m" is
  // accepted, "sz -k" is refused.
  static const Form kForms[] = {
      {"sx", "", DszDirection::kSend, DszProtocol::kXmodem},
      {"sx", "-k", DszDirection::kSend, DszProtocol::kXmodem1k},
      {"sb", "", DszDirection::kSend, DszProtocol::kYmodemBatch},
      {"sb", "-g", DszDirection::kSend, DszProtocol::kYmodemG},
      {"sz", "", DszDirection::kSend, DszProtocol::kZmodem},
      {"sz", "-m", DszDirection::kSend, DszProtocol::kZmodem},
      {"rx", "", DszDirection::kReceive, DszProtocol::kXmodem},
      {"rc", "", DszDirection::kReceive, DszProtocol::kXmodemCrc},
      {"rb", "", DszDirection::kReceive, DszProtocol::kYmodemBatch},
      {"rb", "-g", DszDirection::kReceive, DszProtocol::kYmodemG},
      {"rz", "", DszDirection::kReceive, DszProtocol::kZmodem},
      {"rz", "-m", DszDirection::kReceive, DszProtocol::kZmodem},
  };
  for (const Form& form : kForms) {
    if (command == form.command && option == form.option) {
      request->direction = form.direction;
      request->protocol = form.protocol;
      return true;
    }
  }
  *error = "unknown transfer command " + command + (option.empty() ? "" : " " + option);
  return false;
}

}  // namespace kesto
