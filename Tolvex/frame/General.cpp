// General helpers of the EDI engine.
#include "Tolvex/frame/General.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/Manager.h"
#include "platform/fs/file.h"
#include "platform/ole/driver.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

// The first id is 1. The atomic increment gives concurrent callers different ids without a lock.
int32_t NewObjectId() {
  static std::atomic<int32_t> next{0};
  return ++next;
}

// ---- log front ends ----

void LogWrite(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile, int32_t line,
              const std::string& text) {
  // Without a manager the line is dropped silently, so logging is possible before one exists or
  // after it is gone.
  if (CManager* m = TheManager()) m->WriteDebugLogLine(level, debugOnly, method, sourceFile, line, text);
}

std::string LogMessageText(const std::string& format, const FormatArg& value) {
  return FormatV(BoundedCopy(format, kLogTextLimit), {value});
}

// Only the insertion is shortened, never the format. With a format of 30 characters it keeps at
// most kLogTextLimit - 30; a format that fills the limit alone leaves it empty. The place holder's
// own characters count as format length.
std::string LogMessage2Text(const std::string& format, const std::string& insertion) {
  std::string cut = insertion;
  if (format.size() + insertion.size() > kLogTextLimit)
    cut = insertion.substr(0, format.size() < kLogTextLimit ? kLogTextLimit - format.size() : 0);
  return FormatV(format, {FormatArg(cut)});
}

// Shares the room left by the format between two insertions. Say the room is 100: lengths 120 and
// 5 keep 99 of the first and drop the second; 10 and 150 drop the first and keep 99 of the second;
// 60 and 70 keep the first whole and 40 of the second.
std::string LogMessage3Text(const std::string& format, const std::string& first, const std::string& second) {
  std::string a = first, b = second;
  const size_t f = format.size();
  if (f + a.size() + b.size() > kLogTextLimit) {
    const size_t room = f < kLogTextLimit ? kLogTextLimit - f : 0;
    if (a.size() > room) {
      a = a.substr(0, room > 0 ? room - 1 : 0);
      b.clear();
    } else if (b.size() > room) {
      b = b.substr(0, room > 0 ? room - 1 : 0);
      a.clear();
    } else {
      // Cannot underflow: the first branch has already taken every text longer than the room.
      b = b.substr(0, room - a.size());
    }
  }
  return FormatV(format, {FormatArg(a), FormatArg(b)});
}

void LogMessage(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                int32_t line, const std::string& format, const FormatArg& value) {
  // Tested before the text is built, so a log nobody wants costs no formatting. The other two
  // front ends do the same.
  if (!LogWanted()) return;
  LogWrite(level, debugOnly, method, sourceFile, line, LogMessageText(format, value));
}

void LogMessage2(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                 int32_t line, const std::string& format, const std::string& insertion) {
  if (!LogWanted()) return;
  LogWrite(level, debugOnly, method, sourceFile, line, LogMessage2Text(format, insertion));
}

void LogMessage3(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                 int32_t line, const std::string& format, const std::string& first, const std::string& second) {
  if (!LogWanted()) return;
  LogWrite(level, debugOnly, method, sourceFile, line, LogMessage3Text(format, first, second));
}

// ---- message texts, exceptions, system errors ----

std::string InsertErrorArguments(const std::string& message, uint32_t code, const std::string& t1,
                                 const std::string& t2, const std::string& t3, const std::string& t4) {
  // The code itself carries how many inserts it takes. The count must not exceed 4, the size of
  // the array below.
  const int count = codes::ArgumentCount(code);
  const std::string* all[] = {&t1, &t2, &t3, &t4};
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(*all[i]);
  // Only %s places are filled; a text from a file or a client stays a text.
  // A text over the limit is cut there, its inserts filled.
  std::string text = count == 0 ? message : SubstituteArgs(message, args);
  if (text.size() > kErrorTextLimit) text.resize(kErrorTextLimit);
  return text;
}

// Answers the message number on success and the lookup's error code on failure, when out holds
// whatever text the lookup left. The out string is cleared first, so it must not be one of the
// four inserts.
uint32_t FormatErrorText(std::string* out, uint32_t code, const std::string& t1, const std::string& t2,
                         const std::string& t3, const std::string& t4) {
  out->clear();
  const uint32_t number = codes::MessageNumber(code);
  std::string message;
  int32_t severity = 0;
  uint32_t rc = codes::kNoText;
  if (CManager* m = TheManager()) {
    rc = m->GetErrorText(number, &severity, &message);
  } else {
    // With no manager loaded, a temporary standard table supplies the text.
    CStandardErrorCodes unloaded;
    rc = unloaded.GetErrorText(number, &severity, &message);
  }
  if (rc != 0) {
    *out = message;
    return rc;
  }
  *out = InsertErrorArguments(message, code, t1, t2, t3, t4);
  return number;
}

uint32_t FormatResultText(std::string* out, uint32_t result, const std::string& file) {
  const uint32_t number = codes::MessageNumber(result);
  // The range runs from the base up to and including the end-of-file cause, the same base that
  // FileExceptionToErrorCode adds its cause to.
  const bool fileError = number >= codes::kFileErrorBase && number <= codes::kFileErrorBase + kCauseEndOfFile;
  // A file error that carries no insert gets the one-argument flag, so that InsertErrorArguments
  // fills in the file name. A result that already states arguments, or is no file error, is
  // formatted without the name.
  if (fileError && codes::ArgumentCount(result) == 0) return FormatErrorText(out, codes::kOneArgument | number, file);
  return FormatErrorText(out, result);
}

// Logs only; the caller decides what to return or whether to go on.
void ErrorHandler(const std::exception& e, const std::string& method) {
  const std::string message = BoundedCopy(e.what(), kErrorTextLimit);
  LogWrite(kLogError, 0, "ErrorHandler", __FILE__, __LINE__,
           Format("EXCEPTION[EDI]: (%s) General Exception. %s", method, message));
}

// Accepts both separators, so "in\a.edi" and "in/a.edi" both give "a.edi". A path ending in a
// separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void LastErrorDescription(const std::string& operation, uint32_t code, const std::string& sourceFile, int32_t line) {
  std::string system;
  FormatSystemMessage(&system, code);
  // The system text is appended after formatting, so it is never read as a format. For a code
  // without a row the line ends after the number, as in "(9999) ".
  LogWrite(kLogError, 0, "LastErrorDescription", __FILE__, __LINE__,
           Format("%s [%d]. %s: (%d) ", FileNameOf(sourceFile), line, operation, code) + system);
}

// Uses a fixed table, so the wording does not depend on the host system. A code that is not listed
// leaves the output empty.
void FormatSystemMessage(std::string* out, uint32_t code) {
  struct Row {
    uint32_t code;
    const char* text;
  };
  static const Row kTexts[] = {
      {0, "The operation completed successfully."},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {5, "Access is denied."},
      {6, "The handle is invalid."},
      {8, "Not enough storage is available to process this command."},
      {11, "An attempt was made to load a program with an incorrect format."},
      {13, "The data is invalid."},
      {87, "The parameter is incorrect."},
      {122, "The data area passed to a system call is too small."},
      {126, "The specified module could not be found."},
      {127, "The specified procedure could not be found."},
      {234, "More data is available."},
      {259, "No more data is available."},
      {1010, "The configuration registry key is invalid."},
      {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
      {1410, "Class already exists."},
      {1812, "The specified image file did not contain a resource section."},
      {1813, "The specified resource type cannot be found in the image file."},
      {1814, "The specified resource name cannot be found in the image file."},
  };
  out->clear();
  for (const Row& r : kTexts)
    if (r.code == code) *out = r.text;
}

// ---- conversions and text helpers ----

std::string IntToString(int32_t v) { return std::to_string(v); }
std::string LongToString(int32_t v) { return std::to_string(v); }

// Any other character counts as 0, so the result does not tell "0" from a non-digit.
int32_t DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Pads but never cuts: "42" at width 7 becomes "0000042", and a longer text stays whole. The
// return value is always 0.
int32_t PadLeftZerosTo(std::string* out, std::string_view s, size_t width) {
  std::string padded;  // s may be *out's own text
  padded.reserve(std::max(width, s.size()));
  if (s.size() < width) padded.append(width - s.size(), '0');
  padded.append(s);
  *out = std::move(padded);
  return 0;
}

std::string PadLeftZeros(std::string_view s) {
  std::string out;
  PadLeftZerosTo(&out, s, 7);
  return out;
}

// Pads first and strips trailing blanks afterwards, so the result can be shorter than two
// characters: "7" gives "07", but "7 " gives "7".
std::string PadLeftZeros2(std::string_view s) {
  std::string out;
  if (s.size() < 2) out.assign(2 - s.size(), '0');
  out.append(s);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The result is exactly 10 characters: ten blanks are always added, then the text is cut.
std::string PadRightBlanks10(std::string_view s) { return (std::string(s) + std::string(10, ' ')).substr(0, 10); }

// Each text is checked and then padded before the next is looked at, so when b is refused a may
// already be changed. "4" becomes "004", and an empty text passes the check and becomes "000".
uint32_t PadVersionNumbers(std::string* a, std::string* b) {
  for (std::string* t : {a, b}) {
    for (char c : *t)
      if (c < '0' || c > '9') return codes::kVersionNotNumeric;
    if (t->size() < 3) PadLeftZerosTo(t, std::string(*t), 3);
  }
  return 0;
}

int32_t PadRightToThree(std::string* a, std::string* b) {
  for (std::string* t : {a, b})
    if (t->size() < 3) t->append(3 - t->size(), ' ');
  return 0;
}

// Case counts here: "C040" and "S001" qualify, "c040" and the three-character "C04" do not.
bool IsCompositeId(std::string_view s) { return s.size() >= 4 && (s[0] == 'C' || s[0] == 'S'); }

// Splits at the first bar and drops everything from a double backslash on, so "n1|name\\x" gives
// "N1" and "NAME". Without a bar both results are empty. They are cleared before s is read, so s
// must not view either of them.
void SplitComponentName(std::string_view s, std::string* prefix, std::string* name) {
  prefix->clear();
  name->clear();
  const size_t bar = s.find('|');
  if (bar == std::string_view::npos) return;
  std::string_view rest = s.substr(bar + 1);
  const size_t cut = rest.find("\\\\");
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  *prefix = ToUpper(s.substr(0, bar));
  *name = ToUpper(rest);
}

bool CompareNoCase(std::string_view a, std::string_view b) {
  // In place: the shorter text's padding matches only blanks of the longer.
  const std::string_view shorter = a.size() < b.size() ? a : b;
  const std::string_view longer = a.size() < b.size() ? b : a;
  // The common length is compared without case, and what remains of the longer text must be blank:
  // "ISA" equals "isa  ", but "850" differs from "850 A". With equal lengths the remainder is
  // empty and passes.
  return SameIdNoCase(shorter, longer.substr(0, shorter.size())) &&
         longer.find_first_not_of(' ', shorter.size()) == std::string_view::npos;
}

void ReplaceCharAll(std::string* text, char c, std::string_view replacement) {
  size_t at = text->find(c);
  while (at != std::string::npos) {
    text->replace(at, 1, replacement);
    // Going on behind the inserted text is what ends the loop when the replacement contains c, as
    // in XmlEscape's ampersand step.
    at = text->find(c, at + replacement.size());  // never into the replacement
  }
}

std::string XmlEscape(std::string_view s) {
  std::string out(s);
  // The ampersand must go first. Done later, it would also hit the ampersands the other steps
  // insert and turn "&gt;" into "&amp;gt;".
  ReplaceCharAll(&out, '&', "&amp;");
  ReplaceCharAll(&out, '>', "&gt;");
  ReplaceCharAll(&out, '<', "&lt;");
  ReplaceCharAll(&out, '\'', "&apos;");
  ReplaceCharAll(&out, '"', "&quot;");
  return out;
}

// Turns decimal codes in braces into characters: "A{13,10}B" gives A, carriage return, line feed,
// B. A code of 300 ends as 44. Input without a brace, or as long as the text limit, is copied
// unchanged. The input must not view out, which is written while input is still being read.
int32_t ExpandBraceCodes(std::string_view input, std::string* out) {
  const size_t brace = input.find('{');
  if (brace == std::string_view::npos || input.size() >= kErrorTextLimit) {
    *out = std::string(input);
    return 0;
  }
  out->assign(input.substr(0, brace));
  // The value is kept modulo 256 as it grows: the code's low 8 bits, for a
  // digit run of any length.
  unsigned value = 0;
  for (char c : input.substr(brace)) {
    if (c >= '0' && c <= '9') {
      value = (value * 10 + static_cast<unsigned>(c - '0')) & 0xFFu;
    } else if (c == ';' || c == ',' || c == ':' || c == '}') {
      // Every separator emits the collected value and resets it, so one pair of braces can hold
      // several codes.
      out->push_back(static_cast<char>(value));
      value = 0;
    } else if (c == '{') {
      value = 0;
    } else {
      out->push_back(c);
    }
  }
  return 0;
}

bool NamesNoComponent(const ole::Variant& component) {
  // A reference is followed first, so the tests below see the value itself.
  const ole::Variant key = component.IsByRef() ? component.Deref() : component;
  if (key.IsEmpty() || key.IsMissing() || key.IsNull()) return true;
  if (key.vt() == ole::VT_BSTR) return key.bstr().empty();
  constexpr int32_t kNoComponent = -1;
  int32_t number = 0;
  // Only the types VariantToLong accepts can match here. A true boolean converts to 1 and so does
  // not count as -1, and a floating -1 is refused by the conversion.
  return VariantToLong(key, &number) == 0 && number == kNoComponent;
}

// Takes 16-bit and 32-bit integers and booleans, directly or by reference. A boolean becomes 1 or
// 0, not the -1 that automation uses for true. The output is 0 whenever an error is returned.
uint32_t VariantToLong(const ole::Variant& v, int32_t* out) {
  *out = 0;
  // A value held in place needs no conversion.
  switch (v.vt()) {
    case ole::VT_I2: *out = v.i2(); return 0;
    case ole::VT_I4: *out = v.i4(); return 0;
    case ole::VT_BOOL: *out = v.boolVal() ? 1 : 0; return 0;
    default: break;
  }
  // The mask removes the by-reference flag, which kept such values out of the switch above;
  // ChangeType then fetches the value.
  const uint16_t base = v.vt() & ole::VT_TYPEMASK;
  const bool byRefVariant = v.IsByRef() && base == ole::VT_VARIANT;
  ole::Variant converted;
  if (!byRefVariant && base == ole::VT_I2) {
    if (Failed(v.ChangeType(ole::VT_I2, &converted))) return codes::kVariantConversionFailed;
    *out = converted.i2();
  } else if (!byRefVariant && base == ole::VT_I4) {
    if (Failed(v.ChangeType(ole::VT_I4, &converted))) return codes::kVariantConversionFailed;
    *out = converted.i4();
  } else if (!byRefVariant && base == ole::VT_BOOL) {
    if (Failed(v.ChangeType(ole::VT_BOOL, &converted))) return codes::kVariantConversionFailed;
    *out = converted.boolVal() ? 1 : 0;
  } else {
    // A type that is not accepted, such as a string or a real, gets a different code from an
    // accepted type whose conversion failed.
    return codes::kVariantNotConverted;
  }
  return 0;
}

// Writes plain decimal without exponent or leading zero: 1234.5 stays "1234.5" and 0.05 becomes
// ".05". Zero gives an empty text.
std::string RealToText(double value) {
  if (value == 0.0 || !std::isfinite(value)) return value == 0.0 ? std::string() : std::to_string(value);
  // 15 significant digits and the position of the decimal point.
  char buf[64];
  // One digit before the point and 14 after it make the 15. The sign is left out here and put back
  // below.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  // After the loop p stands on the "e". For 1234.5 the exponent is 3, so the point goes after 4
  // digits; for 0.05 it is -2, which gives -1 and hence one zero after the point.
  const int point = std::atoi(p + 1) + 1;
  std::string text = value < 0 ? "-" : "";
  if (point > 0) {
    // From 16 integer digits on, the missing places are filled with zeros so that substr has
    // enough digits.
    if (static_cast<size_t>(point) > digits.size()) digits.append(static_cast<size_t>(point) - digits.size(), '0');
    text += digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  } else {
    text += "." + std::string(static_cast<size_t>(-point), '0') + digits;
  }
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point goes only after the zeros. It has stopped their removal at the integer part, so 100
  // stays "100".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// An unsupported type, booleans included, returns an error and leaves out untouched. A real zero
// becomes an empty text through RealToText.
uint32_t VariantToString(const ole::Variant& v, std::string* out) {
  return Guarded("::VariantToString", [&]() -> uint32_t {
    switch (static_cast<uint16_t>(v.vt())) {
      case ole::VT_I2: *out = std::to_string(v.i2()); return 0;
      case ole::VT_I4: *out = std::to_string(v.i4()); return 0;
      case ole::VT_R8: *out = RealToText(v.r8()); return 0;
      case ole::VT_BSTR: *out = v.bstr(); return 0;
      case ole::VT_VARIANT | ole::VT_BYREF: *out = v.Deref().bstr(); return 0;
      default: return codes::kVariantNotText;
    }
  });
}

// Works in UTC, not local time. Widths below 8 drop the century: time 0 gives "700101" at width 6
// and "19700101" at width 8.
std::string FormatDate(std::time_t t, int32_t width) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  return width < 8 ? Format("%02d%02d%02d", year % 100, tm.tm_mon + 1, tm.tm_mday)
                   : Format("%04d%02d%02d", year, tm.tm_mon + 1, tm.tm_mday);
}

// UTC as well. Seconds appear only for widths above 6: time 3661 gives "0101" at width 4 and
// "010101" at width 8.
std::string FormatTime(std::time_t t, int32_t width) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return width > 6 ? Format("%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec)
                   : Format("%02d%02d", tm.tm_hour, tm.tm_min);
}

std::string FormatCurrentDate(int32_t width) { return FormatDate(std::time(nullptr), width); }
std::string FormatCurrentTime(int32_t width) { return FormatTime(std::time(nullptr), width); }

// ---- files, registry, objects ----

uint32_t AppendString(const std::string& path, const std::string& text) {
  return Guarded("::AppendString", [&]() -> uint32_t {
    // Append mode creates a missing file, and binary mode keeps line ends as they are in the text.
    std::FILE* f = std::fopen(path.c_str(), "a+b");
    if (!f) return codes::kAppendOpenFailed;
    uint32_t rc = 0;
    if (std::fseek(f, 0, SEEK_END) != 0)
      rc = codes::kAppendSeekFailed;
    else if (std::fwrite(text.data(), 1, text.size(), f) != text.size())
      rc = codes::kAppendWriteFailed;
    // Buffered data may reach the file only on closing, so a failed close counts as a failed
    // write, unless an earlier error is already recorded.
    if (std::fclose(f) != 0 && rc == 0) rc = codes::kAppendWriteFailed;
    if (rc == 0) TOLVEX_LOG3(kLogInfo, 1, "::AppendString", "Appended string %s to file %s.", text, path);
    return rc;
  });
}

// Causes 0 to 14 map to the base plus the cause. Anything else gives 0, which here means no known
// file error.
uint32_t FileExceptionToErrorCode(int cause) {
  return cause >= 0 && cause <= 14 ? codes::kFileErrorBase + static_cast<uint32_t>(cause) : 0;
}

// Deletes the children depth first, then the key itself. A failure stops the walk at once, and
// what was deleted up to then stays deleted.
Win32Error RegDeleteKeyTree(HKey parent, const std::string& subKey) {
  if (subKey.empty()) return ERROR_BADKEY;
  HKey key = 0;
  Win32Error rc = RegOpenSubKey(parent, subKey, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    std::string child;
    // The index stays 0 because every round deletes the child found there and the next one moves
    // up; counting on would skip children.
    rc = RegEnumKey(key, 0, &child);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyTree(key, child);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return rc;
    }
  }
  // The handle is closed before its key is deleted from the parent.
  RegCloseKey(key);
  return RegDeleteSubKey(parent, subKey);
}

// Splits the path at its last backslash, opens the part before it and leaves the last name to the
// other overload. Without a backslash the root itself is the parent. A path ending in a backslash
// leaves an empty name, which that overload refuses with ERROR_BADKEY.
Win32Error RegDeleteKeyTree(RegRoot root, const std::string& subKey) {
  if (subKey.empty()) return ERROR_BADKEY;
  const size_t slash = subKey.find_last_of('\\');
  RegKey parent;
  Win32Error rc =
      parent.Open(root, slash == std::string::npos ? std::string() : subKey.substr(0, slash), KEY_ALL_ACCESS);
  if (rc != ERROR_SUCCESS) return rc;
  return RegDeleteKeyTree(parent.get(), slash == std::string::npos ? subKey : subKey.substr(slash + 1));
}

// Moves the reference instead of sharing it: source gives up its dispatch, and target takes it
// over with the auto-release flag set.
void HandOverDispatch(ole::DispatchDriver& source, ole::DispatchDriver& target) {
  target.AttachDispatch(source.DetachDispatch(), true);
}

}  // namespace tolvex::engine
