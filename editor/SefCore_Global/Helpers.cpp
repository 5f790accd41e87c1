/*
 * Supplies the small text, file and progress routines that the editor model shares. Apart from
 * CProgressCounter, which remembers its count and the last percent it told, the functions keep no
 * state between calls. The logging front ends each build one finished text and hand it to
 * LogMessage, the single place where output would be attached.
 */
#include "editor/SefCore_Global/Helpers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "editor/SefCore_Global/EditorCodes.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex::editor {

namespace {
constexpr size_t kExceptionTextLimit = 1024;
constexpr size_t kLogTextLimit = 924;
constexpr int32_t kPercent = 100;

struct KindCaption {
  const char* kind;
  const char* caption;
};
constexpr KindCaption kCaptions[] = {
    {"functional group", "Functional Group"}, {"level 1 note", "Level 1 Note"}, {"level 2 note", "Level 2 Note"},
    {"level 3 note", "Level 3 Note"},         {"name or title", "Name Or Title"}, {"purpose", "Purpose"},
    {"description", "Description"},           {"definition", "Definition"},     {"explanation", "Explanation"},
    {"semantic note", "Semantic Note"},       {"comment", "Comment"},           {"set note", "Set Note"},
    {"segment note", "Segment Note"},         {"set comment", "Set Comment"},
};

// The loop does not run for an empty text, which is why the tests built on it accept "".
bool AllOf(const std::string& text, bool (*test)(char)) {
  for (char c : text)
    if (!test(c)) return false;
  return true;
}
}  // namespace

std::string MakeSourceTag(const std::string& path, int32_t line) {
  return ToLower(SplitPath(ToSlashes(path)).name + "(" + std::to_string(line) + ")");
}

std::string GetFileNameFromPath(const std::string& path) { return FileNameOf(ToSlashes(path)); }

std::string GetExceptionText(const std::exception& e) {
  std::string text = e.what();
  if (text.size() > kExceptionTextLimit) text.resize(kExceptionTextLimit);
  return text;
}

std::string IntToString(int32_t n) { return std::to_string(n); }
std::string LongToString(int32_t n) { return std::to_string(n); }

// A text already at the width or beyond is returned uncut. The comparison also keeps the unsigned
// subtraction from wrapping to a huge count.
std::string PadLeftZeros(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), '0') + text;
}

std::string PadLeftBlanks(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// "7 " gives "07", "" gives "00", and "123" stays as it is.
std::string PadLeftTwoDigits(const std::string& text) { return PadLeftZeros(TrimBlanksRight(text), 2); }

bool IsNumeric(const std::string& text) {
  return AllOf(text, [](char c) { return c >= '0' && c <= '9'; });
}
bool IsNumericOrPlus(const std::string& text) {
  return AllOf(text, [](char c) { return (c >= '0' && c <= '9') || c == '+'; });
}
bool IsAllZeros(const std::string& text) {
  return AllOf(text, [](char c) { return c == '0'; });
}

// The result is the 0-based offset plus one: "ab" followed by CR LF gives 3. A CR or LF alone is
// not a line end here.
int32_t FindLineEnd(const std::string& text) {
  size_t at = text.find("\r\n");
  return at == std::string::npos ? -1 : static_cast<int32_t>(at) + 1;
}

bool IsPercentStep(int32_t i, int32_t n, int32_t& percent) {
  percent = 0;
  const int32_t step = n / kPercent;
  // Fewer than 100 items make the step 0; leaving here avoids a division by zero, and such short
  // runs report no steps. With n = 1000 the step is 10, so item 250 gives 25 and item 255 gives
  // false with percent 0.
  if (step == 0 || i % step != 0) return false;
  percent = i / step;
  return true;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
  // Only ENOENT counts as absence; a path refused with EACCES, for example, is reported as
  // existing.
  return errno != ENOENT;
}

std::string UnescapeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash before any other character, or at the very end, is copied unchanged; the length
    // test keeps the look ahead inside the text.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'n')) {
      out += text[i + 1] == 'r' ? '\r' : '\n';
      // Skips the letter of the pair, which would otherwise be copied after the line break.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string EscapeLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string GetNoteKindCaption(const std::string& kind) {
  for (const KindCaption& row : kCaptions)
    if (EqualsNoCase(kind, row.kind)) return row.caption;
  return "Misc. Note:";
}

void LogMessage(int32_t, int32_t, const std::string&, const char*, int32_t, const std::string&) {}

void LogFormat(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile, int32_t line,
               const std::string& format, int32_t value) {
  // The cut comes before the value is filled in, so the finished text can be a little longer than
  // the limit.
  const std::string cut = format.substr(0, kLogTextLimit);
  LogMessage(severity, flag, function, sourceFile, line, Format(cut, value));
}

void LogFormatString(int32_t severity, int32_t flag, const std::string& function, const char* sourceFile,
                     int32_t line, const std::string& format, const std::string& text) {
  // A format of 900 characters leaves 24 for the text; one of 924 or more leaves none, and the
  // test prevents an unsigned wrap. The format itself is not cut.
  const size_t room = format.size() < kLogTextLimit ? kLogTextLimit - format.size() : 0;
  LogMessage(severity, flag, function, sourceFile, line, SubstituteArgs(format, {text.substr(0, room)}));
}

// The code comes in as an argument, so the caller must save errno before other calls can change
// it.
void LastErrorDescription(const std::string& text, int32_t errorCode) {
  LogMessage(kSevWarning, 0, "LastErrorDescription", __FILE__, __LINE__,
             text + ": (" + std::to_string(errorCode) + ") " + std::strerror(errorCode));
}

void ErrorHandler(const std::exception& e, const std::string& place) {
  LogMessage(kSevWarning, 0, "ErrorHandler", __FILE__, __LINE__,
             "EXCEPTION[SEF]: (" + place + ") General Exception. " + GetExceptionText(e));
}

// Counts first and computes afterwards, so the percent includes the items just added.
int32_t CProgressCounter::Add(int32_t n, int32_t& percent, bool& changed) {
  done_ += n;
  return Compute(percent, changed);
}

// With a total of 8, one item done gives 12 and three give 37, as fractions are dropped. An empty
// total counts as finished, and going past the total stays at 100. Dividing as doubles avoids the
// integer overflow that multiplying a large count by 100 could cause.
int32_t CProgressCounter::Compute(int32_t& percent, bool& changed) {
  if (total_ == 0)
    percent = kPercent;
  else if (done_ == 0)
    percent = 0;
  else if (done_ <= total_)
    percent = static_cast<int32_t>(static_cast<double>(done_) / static_cast<double>(total_) * kPercent);
  else
    percent = kPercent;
  percent -= percent % step_;
  // lastPercent_ starts at 0, so a first result of 0 is not told as a change; callers that need a
  // start notice must send it themselves.
  changed = percent != lastPercent_;
  if (changed) lastPercent_ = percent;
  return percent;
}

}  // namespace tolvex::editor
