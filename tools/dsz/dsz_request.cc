#include "dsz/dsz_request.h"

namespace kesto {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// How many values follow each setting word.
int SettingValues(const std::string& word) {
  if (word == "con") return 0;
  if (word == "port" || word == "speed" || word == "ha" || word == "handshake") return 1;
  if (word == "estimate") return 2;
  return -1;
}

}  // namespace

bool ParseDszRequest(const std::vector<std::string>& args, DszRequest* request,
                     std::string* error) {
  size_t i = 0;
  while (i < args.size()) {
    const int values = SettingValues(Lower(args[i]));
    if (values < 0) break;
    if (i + values >= args.size()) {
      *error = "missing value after " + args[i];
      return false;
    }
    i += 1 + values;
  }
  if (i >= args.size()) {
    *error = "no transfer command";
    return false;
  }
  const std::string command = Lower(args[i++]);
  std::string option;
  if (i < args.size() && args[i].size() > 1 && args[i][0] == '-') option = Lower(args[i++]);
  if (i + 1 != args.size()) {
    *error = "expected one file name after " + command + (option.empty() ? "" : " " + option);
    return false;
  }
  request->file = args[i];

  struct Form {
    const char* command;
    const char* option;
    DszDirection direction;
    DszProtocol protocol;
  };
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
