#pragma once
// General helpers of the EDI engine: debug-log front ends, message texts,
// exception and system-error log lines, VARIANT and number conversions,
// padding, UTC stamps, text helpers, file append, registry tree deletion and
// two object-lifetime helpers. They keep no state; log lines go to the
// process manager's writer (dropped when there is none).
#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <list>
#include <string>
#include <string_view>

#include "Tolvex/codes/FrameCodes.h"
#include "platform/base/text.h"
#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace tolvex::ole {
class Variant;
class DispatchDriver;
}  // namespace tolvex::ole

namespace tolvex::engine {

// Debug-log levels (a scale apart from the report severity).
inline constexpr int32_t kLogInfo = 1;
inline constexpr int32_t kLogError = 2;
inline constexpr int32_t kLogWarning = 3;

// Limit of a formatted log text, and of a message text with its insertions.
inline constexpr size_t kLogTextLimit = 3996;
inline constexpr size_t kErrorTextLimit = 4096;

// A process-wide 32-bit identity (1, 2, ...): the key of engines, sessions and
// other objects the design files by identity instead of by address.
int32_t NewObjectId();

// ---- log front ends ----
void LogWrite(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile, int32_t line,
              const std::string& text);
// format holds one conversion for value (%d, %x, %s ...); it is cut to 3,996
// characters first.
void LogMessage(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                int32_t line, const std::string& format, const FormatArg& value);
// format holds one %s; the insertion is cut so that both fit in 3,996.
void LogMessage2(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                 int32_t line, const std::string& format, const std::string& insertion);
// format holds two %s; cut as LogMessage3Text says.
void LogMessage3(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                 int32_t line, const std::string& format, const std::string& first, const std::string& second);

// The texts the front ends write.
std::string LogMessageText(const std::string& format, const FormatArg& value);
std::string LogMessage2Text(const std::string& format, const std::string& insertion);
std::string LogMessage3Text(const std::string& format, const std::string& first, const std::string& second);

// Whether a log line would be written at all: the macros below evaluate
// their arguments only then. The manager of the process keeps the answer
// (its debug log open, or debug logging enabled) whenever either changes.
extern std::atomic<bool> g_logWanted;
inline bool LogWanted() { return g_logWanted.load(std::memory_order_relaxed); }
// LogWrite with literal texts: they are made strings only when the line is
// wanted (LogWrite writes nothing else).
inline void LogWrite(int32_t level, int32_t debugOnly, const char* method, const char* sourceFile, int32_t line,
                     const char* text) {
  if (LogWanted()) LogWrite(level, debugOnly, std::string(method), std::string(sourceFile), line, std::string(text));
}

#define TOLVEX_LOG(level, debugOnly, method, text)                                              \
  (::tolvex::engine::LogWanted()                                                                \
       ? ::tolvex::engine::LogWrite((level), (debugOnly), (method), __FILE__, __LINE__, (text)) \
       : void())
#define TOLVEX_LOG1(level, debugOnly, method, format, value)                                                 \
  (::tolvex::engine::LogWanted()                                                                             \
       ? ::tolvex::engine::LogMessage((level), (debugOnly), (method), __FILE__, __LINE__, (format), (value)) \
       : void())
#define TOLVEX_LOG2(level, debugOnly, method, format, insertion)                                                  \
  (::tolvex::engine::LogWanted()                                                                                  \
       ? ::tolvex::engine::LogMessage2((level), (debugOnly), (method), __FILE__, __LINE__, (format), (insertion)) \
       : void())
#define TOLVEX_LOG3(level, debugOnly, method, format, first, second)                                                 \
  (::tolvex::engine::LogWanted() ? ::tolvex::engine::LogMessage3((level), (debugOnly), (method), __FILE__, __LINE__, \
                                                                 (format), (first), (second))                        \
                                 : void())

// ---- message texts, exceptions, system errors ----
// The text of a message code with as many insertions as its flag says (only
// %s is replaced; the text is never a printf format). Returns the message
// number, or the lookup's failure code with the fallback text.
uint32_t FormatErrorText(std::string* out, uint32_t code, const std::string& t1 = "", const std::string& t2 = "",
                         const std::string& t3 = "", const std::string& t4 = "");
// As FormatErrorText for a result that left no report behind; a file error
// (5001 + cause) names the file it happened on.
uint32_t FormatResultText(std::string* out, uint32_t result, const std::string& file);
// As FormatErrorText, with the message text given (no lookup).
std::string InsertErrorArguments(const std::string& message, uint32_t code, const std::string& t1,
                                 const std::string& t2, const std::string& t3, const std::string& t4);
// Logs "EXCEPTION[EDI]: (method) General Exception. message" at level 2.
void ErrorHandler(const std::exception& e, const std::string& method);
// Runs the body of an operation that answers a result code: an exception
// out of it is logged under method (ErrorHandler) and the operation answers
// kFrameworkException.
template <class Method, class Body>
uint32_t Guarded(const Method& method, Body&& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    return codes::kFrameworkException;
  }
}
// Logs "file [line]. operation: (code) system text" at level 2.
void LastErrorDescription(const std::string& operation, uint32_t code, const std::string& sourceFile, int32_t line);
#define TOLVEX_LAST_ERROR(operation, code) \
  ::tolvex::engine::LastErrorDescription((operation), (code), __FILE__, __LINE__)
// The system's text for a Win32 code ("" when it has none).
void FormatSystemMessage(std::string* out, uint32_t code);

// ---- conversions and text helpers ----
// The file name and extension of a path, without its folder.
std::string FileNameOf(const std::string& path);
std::string IntToString(int32_t v);
std::string LongToString(int32_t v);
int32_t DigitValue(char c);
std::string PadLeftZeros(std::string_view s);  // to 7
int32_t PadLeftZerosTo(std::string* out, std::string_view s, size_t width);
std::string PadLeftZeros2(std::string_view s);               // to 2, then trailing blanks off
std::string PadRightBlanks10(std::string_view s);            // exactly 10
uint32_t PadVersionNumbers(std::string* a, std::string* b);  // 0 or 12312
int32_t PadRightToThree(std::string* a, std::string* b);
bool IsCompositeId(std::string_view s);
void SplitComponentName(std::string_view s, std::string* prefix, std::string* name);
// Equal ignoring case and trailing blanks (the shorter padded with blanks).
bool CompareNoCase(std::string_view a, std::string_view b);
// EqualsNoCase inline: a segment or loop id compared on every step walked.
inline bool SameIdNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}
// Replaces every c in text by replacement, left to right; a replacement that
// holds c is not replaced again.
void ReplaceCharAll(std::string* text, char c, std::string_view replacement);
// Escapes & > < ' " for XML attribute and element text.
std::string XmlEscape(std::string_view s);
// "{13}{10}" → CR LF; see the definition for the rules. Always 0.
int32_t ExpandBraceCodes(std::string_view input, std::string* out);
uint32_t VariantToLong(const ole::Variant& v, int32_t* out);        // 0, 12233, 12241
// Whether a header member's component key names no component (the key of a
// simple element): empty, omitted, null, -1 or "".
bool NamesNoComponent(const ole::Variant& component);

uint32_t VariantToString(const ole::Variant& v, std::string* out);  // 0, 12345, 12204
// A real as the engine writes it: 15 significant digits, no exponent, no
// trailing zeros or point (1.5, 100, .5, -.001, "" for 0).
std::string RealToText(double value);
std::string FormatCurrentDate(int32_t width);  // UTC: YYMMDD below 8, else CCYYMMDD
std::string FormatCurrentTime(int32_t width);  // UTC: HHMM, HHMMSS above 6
// The same for a given moment (tests, and a caller that stamps twice).
std::string FormatDate(std::time_t t, int32_t width);
std::string FormatTime(std::time_t t, int32_t width);

// ---- files, registry, objects ----
uint32_t AppendString(const std::string& path, const std::string& text);
// File exception cause 0..14 → 5001..5015; other causes 0.
uint32_t FileExceptionToErrorCode(int cause);
Win32Error RegDeleteKeyTree(HKey parent, const std::string& subKey);
Win32Error RegDeleteKeyTree(RegRoot root, const std::string& subKey);
// Deletes every non-empty element from the head and empties the list.
template <class T>
void DeleteAllObjects(std::list<T*>& objects) {
  while (!objects.empty()) {
    T* o = objects.front();
    objects.pop_front();
    delete o;
  }
}
// The target takes over the source's dispatch reference; the source lets go.
void HandOverDispatch(ole::DispatchDriver& source, ole::DispatchDriver& target);

}  // namespace tolvex::engine
