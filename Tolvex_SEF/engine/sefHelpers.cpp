/*
 * Converts small texts and numbers, deletes registry trees and routes log text to the process
 * manager, keeping no state of its own. The log front ends all end in LogLine, which looks up the
 * manager on each call and drops the line when there is none. The formatting step is split from
 * the logging step, so the same text can be built without a log. ErrorHandler and
 * LastErrorDescription compose a whole line themselves and go straight to LogLine.
 */
#include "Tolvex_SEF/engine/sefHelpers.h"

#include "Tolvex_SEF/engine/Manager.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

// Stops at the first non-digit, so "12A3" gives 12 and "-5" gives 0.
int32_t LeadingValue(const std::string& s) {
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Checking after each digit keeps v far below the 64-bit limit, however long the digit run is.
    if (v > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(v);
}

// The type is tested after Deref, and text stays untouched when the result is false.
bool KeyText(const ole::Variant& key, std::string& text) {
  const ole::Variant v = key.Deref();
  switch (v.vt()) {
    case ole::VT_I2: text = IntToString(v.i2()); return true;
    case ole::VT_I4: text = IntToString(v.i4()); return true;
    case ole::VT_BSTR: text = v.bstr(); return true;
    default: return false;
  }
}

void LogLine(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
             int32_t sourceLine, const std::string& text) {
  if (CManager* manager = TheManager()) manager->WriteLogLine(level, debugOnly, method, sourceFile, sourceLine, text);
}

std::string LogFormatText(const std::string& format, const std::string& argument) {
  std::string arg = argument;
  // Both lengths are summed with the "%s" still in the format: a 900-character format leaves 24
  // characters for the argument. A format of 924 or more gets an empty argument but is not itself
  // cut.
  if (format.size() + arg.size() > kLogTextLimit)
    arg = format.size() >= kLogTextLimit ? std::string() : arg.substr(0, kLogTextLimit - format.size());
  return Format(format, arg);
}

std::string LogFormatShortText(const std::string& format, const std::string& argument) {
  return Format(format.size() > kLogTextLimit ? format.substr(0, kLogTextLimit) : format, argument);
}

void LogFormat(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
               int32_t sourceLine, const std::string& format, const std::string& argument) {
  // Checked before formatting, so no text is built when nobody would receive it.
  if (!TheManager()) return;
  LogLine(level, debugOnly, method, sourceFile, sourceLine, LogFormatText(format, argument));
}

void LogFormatShort(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                    int32_t sourceLine, const std::string& format, const std::string& argument) {
  if (!TheManager()) return;
  LogLine(level, debugOnly, method, sourceFile, sourceLine, LogFormatShortText(format, argument));
}

std::string IntToString(int32_t v) { return std::to_string(v); }

std::string LongToString(int32_t v) { return std::to_string(v); }

int32_t CharToInt(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

int32_t IsAllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return 0;
  return 1;
}

std::string ZeroPad7(std::string_view s) {
  if (s.size() >= 7) return std::string(s);
  return std::string(7 - s.size(), '0') + std::string(s);
}

// Padding comes before trimming: "5" gives "05" and "" gives "00", but "5 " already has two
// characters and ends up as "5".
std::string ZeroPad2(std::string_view s) {
  std::string out = s.size() >= 2 ? std::string(s) : std::string(2 - s.size(), '0') + std::string(s);
  return TrimBlanksRight(out);
}

// For "AB\r\n" the result is 3, so the next line starts at 0-based index 4. A lone CR or LF does
// not count as a line end.
int32_t FindLineEnd(std::string_view s) {
  size_t at = s.find("\r\n");
  return at == std::string_view::npos ? -1 : static_cast<int32_t>(at) + 1;
}

std::string SourceTag(std::string_view sourcePath, int32_t line) {
  // Sources may name themselves with either separator.
  size_t slash = sourcePath.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? sourcePath : sourcePath.substr(slash + 1);
  // Searched only after the folder is removed, so a dot in a folder name cannot be taken for the
  // start of the extension.
  size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return ToLower(std::string(name) + "(" + std::to_string(line) + ")");
}

std::string ExceptionText(const std::exception& e) { return BoundedCopy(e.what(), 1024); }

void ErrorHandler(const std::exception& e, const std::string& where) {
  std::string text = Format("EXCEPTION[SEF]: (%s) General Exception. %s", where, ExceptionText(e));
  LogLine(kLogError, 0, where, __FILE__, __LINE__, text);
}

namespace {
std::string Win32Text(int32_t code) {
  switch (code) {
    case 0: return "The operation completed successfully.";
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 6: return "The handle is invalid.";
    case 8: return "Not enough storage is available to process this command.";
    case 87: return "The parameter is incorrect.";
    case 126: return "The specified module could not be found.";
    case 127: return "The specified procedure could not be found.";
    case 259: return "No more data is available.";
    case 1010: return "The configuration registry key is invalid.";
    default: return "";
  }
}
}  // namespace

// Code 2 with prefix "Open" logs "Open: (2) The system cannot find the file specified." A code the
// table lacks leaves nothing after the number.
void LastErrorDescription(const std::string& prefix, int32_t code, const std::string& systemText) {
  std::string text = Format("%s: (%d) ", prefix, code) + (systemText.empty() ? Win32Text(code) : systemText);
  LogLine(kLogError, 0, prefix, __FILE__, __LINE__, text);
}

Win32Error DeleteRegistryKeyTree(RegRoot root, const std::string& subKey) {
  if (subKey.empty()) return ERROR_BADKEY;
  HKey key = 0;
  Win32Error rc = RegOpenKey(root, subKey, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    std::string child;
    // Always index 0: each pass deletes the child it found, so the next one moves up to 0. A
    // counting index would skip children.
    rc = RegEnumKey(key, 0, &child);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return rc;
    }
    // Depth first, with the full path from root. A failure ends the whole deletion, and children
    // already removed stay removed.
    rc = DeleteRegistryKeyTree(root, subKey + "\\" + child);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return rc;
    }
  }
  RegCloseKey(key);
  return RegDeleteKey(root, subKey);
}

// The '+' may stand anywhere and more than once, so "1+2" passes, while "-1" and "1.5" do not.
bool IsNumeric(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '+')) return false;
  return true;
}

bool IsAllZeros(std::string_view s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

}  // namespace tolvex::sef
