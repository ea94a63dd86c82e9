/*
 * Settles the character set of a call: DoorCharset takes the caller's own setting when there is
 * one and otherwise falls back on what CallerLocaleIsUtf8 read from the locale variables.
 * ParseCharsetSetting and CharsetFieldValue turn the setting from text and back to text.
 */
#include "kesto_answer/caller_charset.h"

#include "platform/ascii.h"

namespace kesto {

bool ParseCharsetSetting(const std::string& text, CharsetSetting* out) {
  const std::string t = AsciiUpper(text);
  if (t == "UTF-8" || t == "UTF8") {
    *out = CharsetSetting::kUtf8;
  } else if (t == "CP437") {
    *out = CharsetSetting::kCp437;
  } else if (t == "AUTO") {
    *out = CharsetSetting::kAuto;
  } else {
    return false;
  }
  return true;
}

std::string CharsetFieldValue(CharsetSetting setting) {
  switch (setting) {
    case CharsetSetting::kUtf8: return "utf-8";
    case CharsetSetting::kCp437: return "cp437";
    case CharsetSetting::kAuto: break;
  }
  return "";
}

bool CallerLocaleIsUtf8(const std::function<bool(const std::string&, std::string*)>& variable) {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string value;
    if (!variable(name, &value) || value.empty()) continue;
    // "en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro": the codeset follows the dot.
    const std::string upper = AsciiUpper(value);
    const size_t dot = upper.find('.');
    // A value without a codeset, such as "C", settles the answer as no; the later variables are
    // not asked.
    if (dot == std::string::npos) return false;
    // With no '@' the length is huge, and substr stops at the end of the text.
    const std::string codeset = upper.substr(dot + 1, upper.find('@', dot) - dot - 1);
    return codeset == "UTF-8" || codeset == "UTF8";
  }
  return false;
}

std::string DoorCharset(CharsetSetting setting, bool locale_utf8) {
  if (setting == CharsetSetting::kUtf8) return "utf-8";
  if (setting == CharsetSetting::kCp437) return "cp437";
  return locale_utf8 ? "utf-8" : "cp437";
}

}  // namespace kesto
