// Which character set a caller's terminal takes: the callers file's setting for that caller
// (charset=utf-8 or charset=cp437), else, when none is set, the locale the caller's client
// sent (LC_ALL, LC_CTYPE, LANG as sshd or a telnet client's NEW-ENVIRON pass them).
#pragma once

#include <functional>
#include <string>

namespace kesto {

enum class CharsetSetting { kAuto, kUtf8, kCp437 };

// "utf-8", "cp437" or "auto" (letter case free; "utf8" too). False for anything else.
bool ParseCharsetSetting(const std::string& text, CharsetSetting* out);
// The callers file's form of a setting: "utf-8", "cp437", or "" for auto (no field).
std::string CharsetFieldValue(CharsetSetting setting);

// True when the locale the caller sent names UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty decides, as it does for a program on the caller's side.
// variable(name, &value) looks a name up in what the caller sent.
bool CallerLocaleIsUtf8(const std::function<bool(const std::string&, std::string*)>& variable);

// The door's KESTO_CHARSET value for this call: "utf-8" or "cp437".
std::string DoorCharset(CharsetSetting setting, bool locale_utf8);

}  // namespace kesto
