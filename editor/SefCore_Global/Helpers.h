#pragma once
// General helpers of the editor model: texts and numbers, padding and tests,
// line-break escapes, text-kind captions, file tests, the progress counter
// and the model's log hook (which keeps nothing).
#include <cstdint>
#include <exception>
#include <string>

namespace tolvex::editor {

// Lower-cased "name(line)" of a source file: the place tag of a report.
std::string MakeSourceTag(const std::string& path, int32_t line);
std::string GetFileNameFromPath(const std::string& path);
// An exception's text, at most 1,024 characters.
std::string GetExceptionText(const std::exception& e);

std::string IntToString(int32_t n);
std::string LongToString(int32_t n);

std::string PadLeftZeros(const std::string& text, size_t width);
std::string PadLeftBlanks(const std::string& text, size_t width);
// Trailing blanks removed, then "0"s in front up to two characters.
std::string PadLeftTwoDigits(const std::string& text);

// True for "" too.
bool IsNumeric(const std::string& text);
bool IsNumericOrPlus(const std::string& text);
bool IsAllZeros(const std::string& text);

// 1-based position of the first CR LF, -1 when none.
int32_t FindLineEnd(const std::string& text);
// Whether item i of n is a whole percent step (n / 100 items); percent then
// holds the percent.
bool IsPercentStep(int32_t i, int32_t n, int32_t& percent);

// False for ""; true for an existing path that is no folder and for a path
// whose state cannot be read for another reason than its absence.
bool FileExists(const std::string& path);

// Backslash + "r" / "n" to CR / LF, and back.
std::string UnescapeLineBreaks(const std::string& text);
std::string EscapeLineBreaks(const std::string& text);

// "Level 1 Note" for the kind "level 1 note" (any case); "Misc. Note:" for
// a kind outside the table.
std::string GetNoteKindCaption(const std::string& kind);

// The model's log hook and its front ends; the hook keeps nothing.
void LogMessage(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile,
                int32_t line, const std::string& text);
// Cuts the format to 924 characters and fills in the one value (a "%d").
void LogFormat(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile, int32_t line,
               const std::string& format, int32_t value);
// Cuts the text so that format and text stay within 924 characters.
void LogFormatString(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile,
                     int32_t line, const std::string& format, const std::string& text);
// "%s: (%d) " and the system's text of the code, to the log hook.
void LastErrorDescription(const std::string& text, int32_t errorCode);
// "EXCEPTION[SEF]: (place) General Exception. text", to the log hook.
void ErrorHandler(const std::exception& e, const std::string& place);

// Counts done items of a total and tells each new whole percent.
class CProgressCounter {
 public:
  explicit CProgressCounter(int32_t total) : total_(total) {}
  virtual ~CProgressCounter() = default;
  // One more item done; percent and whether it changed.
  int32_t Step(int32_t& percent, bool& changed) { return Add(1, percent, changed); }
  int32_t Add(int32_t n, int32_t& percent, bool& changed);
  int32_t Done() const { return done_; }

 private:
  int32_t Compute(int32_t& percent, bool& changed);

  int32_t done_ = 0;
  int32_t total_;
  int32_t lastPercent_ = 0;
  int32_t step_ = 1;
};

}  // namespace tolvex::editor
