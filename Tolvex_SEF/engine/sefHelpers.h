#pragma once
// General helpers of the SEF engine: the debug log front ends, number and
// text conversions, the exception log and a few registry and digit helpers.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace tolvex::ole {
class Variant;
}

namespace tolvex::sef {

// Log levels of the debug log.
inline constexpr int32_t kLogInfo = 1;
inline constexpr int32_t kLogError = 2;
inline constexpr int32_t kLogWarning = 3;

// Limit of a formatted log text (keeps the line inside 1024 bytes).
inline constexpr size_t kLogTextLimit = 924;

// Hands one line to the process manager's line writer; nothing when there is
// no manager.
void LogLine(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
             int32_t sourceLine, const std::string& text);
// format holds one "%s"; the argument is cut so that both fit in 924 characters.
void LogFormat(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
               int32_t sourceLine, const std::string& format, const std::string& argument);
// As LogFormat, but only a format longer than 924 characters is cut.
void LogFormatShort(int32_t level, int32_t debugOnly, const std::string& method, const std::string& sourceFile,
                    int32_t sourceLine, const std::string& format, const std::string& argument);

// The texts LogFormat and LogFormatShort log.
std::string LogFormatText(const std::string& format, const std::string& argument);
std::string LogFormatShortText(const std::string& format, const std::string& argument);

#define SEF_LOG(level, debugOnly, method, text) \
  ::tolvex::sef::LogLine((level), (debugOnly), (method), __FILE__, __LINE__, (text))
#define SEF_LOGF(level, debugOnly, method, format, argument) \
  ::tolvex::sef::LogFormat((level), (debugOnly), (method), __FILE__, __LINE__, (format), (argument))

std::string IntToString(int32_t v);
std::string LongToString(int32_t v);
// 0..9 for a digit, 0 for anything else.
int32_t CharToInt(char c);
// 1 when every character is a decimal digit (also for ""), else 0.
int32_t IsAllDigits(std::string_view s);
// The value of the leading decimal digits (0 when there are none), capped at
// INT32_MAX.
int32_t LeadingValue(const std::string& s);
// The text of an integer or text VARIANT; false for another type.
bool KeyText(const ole::Variant& key, std::string& text);
// Zeros in front up to 7 characters; longer texts unchanged.
std::string ZeroPad7(std::string_view s);
// Zeros in front up to 2 characters, then trailing blanks removed.
std::string ZeroPad2(std::string_view s);
// 1-based position of the CR of the first CR LF, or -1.
int32_t FindLineEnd(std::string_view s);
// "textfile(192)": file name without folder and extension, "(", line, ")",
// lower case.
std::string SourceTag(std::string_view sourcePath, int32_t line);
// The exception's message, at most 1024 characters.
std::string ExceptionText(const std::exception& e);

// Logs "EXCEPTION[SEF]: (<where>) General Exception. <message>" at level 2.
void ErrorHandler(const std::exception& e, const std::string& where);
// Logs "<prefix>: (<code>) <system text>" at level 2. systemText empty: the
// text of a known Win32 code.
void LastErrorDescription(const std::string& prefix, int32_t code, const std::string& systemText = "");
// Deletes subKey and everything below it. "" gives 1010; a missing key its
// open error; otherwise the status of deleting the key itself.
Win32Error DeleteRegistryKeyTree(RegRoot root, const std::string& subKey);
// Every character a decimal digit or '+' (true for "").
bool IsNumeric(std::string_view s);
// Every character '0' (true for "").
bool IsAllZeros(std::string_view s);

}  // namespace tolvex::sef
