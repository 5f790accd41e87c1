/*
 * Reads at most the first 64 KiB of a file and works out from its leading text what standard and
 * version it names. Both inspections take the same path: ReadPrefix loads the bytes, OpenProblem
 * turns a failed load into a sentence, and the text is then parsed through string views into those
 * bytes. An empty result means the file is usable, even when no version was found. SameVersion
 * then compares the two headers, and Unwrapped makes engine texts readable.
 */
#include "Tolvex/tools/CheckInputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace tolvex::check {
namespace {

// How much of a file is looked at: enough for the headers of any
// interchange and for the start of a guideline, bounded for /dev/zero.
constexpr size_t kPrefixBytes = 64 * 1024;
// The ISA segment has a fixed length, its terminator included.
constexpr size_t kIsaLength = 106;
// Offsets count from the "I" of ISA, so the character right after the tag is at 3 and the last of
// the 106 is at 105.
constexpr size_t kIsaElementSeparatorAt = 3;
constexpr size_t kIsaTerminatorAt = 105;
// Split leaves the segment tag at index 0, so index 8 is the eighth element, GS08.
constexpr int kGsVersionField = 8;
// An X12 version's version and release ("005010" of "005010X222A1").
constexpr size_t kX12VersionLength = 6;
// UNA: six service characters after its tag.
constexpr size_t kUnaLength = 9;
// Guideline lines looked at before its .VER or .INI must have come.
constexpr int kGuidelineLeadLines = 50;

enum class Opened { kOk, kMissing, kFolder, kDenied, kOther };

// The bytes count only when state is kOk; after a failed read they still hold the full-size
// buffer. The default of kOther makes an early return count as a failure.
struct Prefix {
  Opened state = Opened::kOther;
  std::string bytes;
  std::string error;  // strerror of an open or read that failed
};

Prefix ReadPrefix(const std::string& path) {
  Prefix p;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // The state is taken from errno before strerror is called, since a library call may change
    // errno. ENOTDIR means that a part of the path is not a folder, so the file cannot exist
    // either.
    p.state = errno == ENOENT || errno == ENOTDIR ? Opened::kMissing
              : errno == EACCES                   ? Opened::kDenied
                                                  : Opened::kOther;
    p.error = std::strerror(errno);
    return p;
  }
  // A folder can be opened read-only and fails only at the read, so it is told apart here to get
  // its own message.
  if (S_ISDIR(st.st_mode)) {
    p.state = Opened::kFolder;
    return p;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    p.state = errno == EACCES ? Opened::kDenied : Opened::kOther;
    p.error = std::strerror(errno);
    return p;
  }
  p.bytes.resize(kPrefixBytes);
  size_t have = 0;
  // A read may return fewer bytes than asked for, as from a pipe, so the loop goes on until the
  // buffer is full or the end is reached.
  while (have < p.bytes.size()) {
    const ssize_t n = ::read(fd, p.bytes.data() + have, p.bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error text is taken before close, which may overwrite errno. The state stays kOther,
      // so OpenProblem reports this text.
      p.error = std::strerror(errno);
      ::close(fd);
      return p;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  p.bytes.resize(have);
  p.state = Opened::kOk;
  return p;
}

// The reason a file cannot be used at all, or empty.
std::string OpenProblem(const Prefix& p, const std::string& what, const std::string& path) {
  switch (p.state) {
    case Opened::kOk: return p.error.empty() ? std::string() : what + " " + path + " cannot be read: " + p.error;
    case Opened::kMissing: return what + " " + path + " does not exist";
    case Opened::kFolder: return what + " " + path + " is a folder, not a file";
    case Opened::kDenied: return what + " " + path + " cannot be read: permission denied";
    case Opened::kOther: break;
  }
  return what + " " + path + " cannot be read: " + p.error;
}

bool IsGap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

size_t SkipGap(std::string_view s, size_t at) {
  while (at < s.size() && IsGap(s[at])) ++at;
  return at;
}

// Empty parts are kept, so an index always equals the element's position: "GS**A" split at '*'
// gives "GS", "" and "A". Empty text gives one empty part, never none. The parts point into s and
// must not outlive it.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separator) {
      parts.push_back(s.substr(from, i - from));
      from = i + 1;
    }
  }
  return parts;
}

std::string WithoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!IsGap(c)) out += c;
  return out;
}

// The segment that begins at `at` with tag, up to its terminator; empty when
// the text there is another segment or the terminator never comes.
std::string_view SegmentAt(std::string_view s, size_t at, std::string_view tag, char element, char terminator) {
  at = SkipGap(s, at);
  // The element separator must follow the tag directly, so that a longer tag beginning with the
  // same letters does not match. The size test comes first to keep the index in range. The caller
  // must pass an `at` no greater than s.size(), or substr throws.
  if (s.substr(at, tag.size()) != tag || at + tag.size() >= s.size() || s[at + tag.size()] != element) return {};
  const size_t end = s.find(terminator, at);
  return end == std::string_view::npos ? std::string_view() : s.substr(at, end - at);
}

// The first whole segment with tag from `at` on (other segments, such as
// TA1 or UNG, may come first); empty when none is in s.
std::string_view FirstSegment(std::string_view s, size_t at, std::string_view tag, char element, char terminator) {
  while (at < s.size()) {
    if (std::string_view found = SegmentAt(s, at, tag, element, terminator); !found.empty()) return found;
    const size_t end = s.find(terminator, at);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return {};
}

std::string ReadX12(std::string_view s, size_t at, const std::string& path, InterchangeHeader* header) {
  header->standard = "X12";
  // This check has to come before the two fixed positions are read below.
  if (s.size() - at < kIsaLength)
    return "the interchange header ISA of " + path + " is cut off (" + std::to_string(s.size() - at) + " of " +
           std::to_string(kIsaLength) + " characters)";
  const char element = s[at + kIsaElementSeparatorAt];
  const char terminator = s[at + kIsaTerminatorAt];
  // When no whole GS lies within the prefix, Split gets empty text and returns one part. The
  // version then stays empty, which is not an error.
  const std::vector<std::string_view> gs = Split(FirstSegment(s, at + kIsaLength, "GS", element, terminator), element);
  if (gs.size() > kGsVersionField && !gs[kGsVersionField].empty()) header->version = WithoutBlanks(gs[kGsVersionField]);
  return {};
}

std::string ReadEdifact(std::string_view s, size_t at, const std::string& path, InterchangeHeader* header) {
  header->standard = "EDIFACT";
  char component = ':', element = '+', terminator = '\'';
  // With "UNA:+.? '" the component separator is at 3, the element separator at 4 and the
  // terminator at 8. Without a UNA the defaults above hold.
  if (s.substr(at, 3) == "UNA") {
    if (s.size() - at < kUnaLength) return "the service string advice UNA of " + path + " is cut off";
    component = s[at + 3];
    element = s[at + 4];
    terminator = s[at + 8];
    at += kUnaLength;
  }
  const std::string_view unb = SegmentAt(s, at, "UNB", element, terminator);
  if (unb.empty()) {
    // SegmentAt gives the same empty result for a missing and an unterminated segment, so the tag
    // is looked at again to choose the message.
    at = SkipGap(s, at);
    if (s.substr(at, 3) == "UNB") return "the interchange header UNB of " + path + " is cut off";
    return path + " is not an X12 or EDIFACT interchange (no UNB after its UNA)";
  }
  // The view unb points into s, so the pointer difference is its offset; the 1 steps over its
  // terminator.
  const size_t next = static_cast<size_t>(unb.data() - s.data()) + unb.size() + 1;
  const std::vector<std::string_view> unh = Split(FirstSegment(s, next, "UNH", element, terminator), element);
  if (unh.size() > 2) {
    // For "UNH+1+ORDERS:D:96A:UN", element 2 is "ORDERS:D:96A:UN" and its parts 1 and 2 give the
    // version "D96A".
    const std::vector<std::string_view> type = Split(unh[2], component);
    if (type.size() > 2) header->version = std::string(type[1]) + std::string(type[2]);
  }
  return {};
}

}  // namespace

std::string InspectInterchange(const std::string& path, InterchangeHeader* header) {
  *header = {};
  const Prefix p = ReadPrefix(path);
  if (std::string problem = OpenProblem(p, "the file", path); !problem.empty()) return problem;
  const std::string_view s = p.bytes;
  const size_t at = SkipGap(s, 0);
  if (at == s.size()) return "the file " + path + " is empty";
  const std::string_view tag = s.substr(at, 3);
  if (tag == "ISA" || s.substr(at, 2) == "IH") return ReadX12(s, at, path, header);
  if (tag == "UNA" || tag == "UNB") return ReadEdifact(s, at, path, header);
  return path + " is not an X12 or EDIFACT interchange (no ISA, UNA or UNB found at its start)";
}

std::string InspectGuideline(const std::string& path, GuidelineHeader* header) {
  *header = {};
  const Prefix p = ReadPrefix(path);
  if (std::string problem = OpenProblem(p, "the guideline", path); !problem.empty()) return problem;
  if (SkipGap(p.bytes, 0) == p.bytes.size()) return "the guideline " + path + " is empty";
  const std::string notSef =
      "the guideline " + path + " is not a SEF file (no section such as .VER or .INI at its start)";
  std::string_view s = p.bytes;
  bool sef = false, inIni = false;
  for (int line = 0; line < kGuidelineLeadLines && !s.empty(); ++line) {
    const size_t end = s.find('\n');
    std::string_view text = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
    while (!text.empty() && IsGap(text.back())) text.remove_suffix(1);
    // Tested before blank and comment lines are passed over, so the values must stand on the line
    // directly after .INI.
    if (inIni) {
      // name,,version,agency,standard,title
      const std::vector<std::string_view> fields = Split(text, ',');
      // A line "name,,004 010,X,..." gives standard "X12" and version "004010". With fewer than
      // four fields the header stays empty and the file still counts as SEF.
      if (fields.size() > 3) {
        const std::string agency = WithoutBlanks(fields[3]);
        header->standard = agency == "X" ? "X12" : agency == "UN" ? "EDIFACT" : agency;
        header->version = WithoutBlanks(fields[2]);
      }
      break;
    }
    if (text.empty() || text[0] == '*') continue;
    // A section line: ".VER 1.6", ".INI", ".SETS", ...
    const bool section = text.size() > 1 && text[0] == '.' && text[1] >= 'A' && text[1] <= 'Z';
    // The first line that is neither blank nor a comment must open a section; once one has been
    // seen, other content is allowed.
    if (!section && !sef) return notSef;
    sef = sef || section;
    inIni = text == ".INI";
  }
  return sef ? std::string() : notSef;
}

bool SameVersion(const InterchangeHeader& interchange, const GuidelineHeader& guideline) {
  if (interchange.standard != guideline.standard) return false;
  // An unknown version cannot prove a mismatch, so the pair passes and the decision is left to the
  // engine.
  if (interchange.version.empty() || guideline.version.empty()) return true;
  // X12 versions "005010X222A1" and "005010" both shorten to "005010" and match.
  if (interchange.standard == "X12")
    return interchange.version.substr(0, kX12VersionLength) == guideline.version.substr(0, kX12VersionLength);
  return interchange.version == guideline.version;
}

std::string Named(const std::string& standard, const std::string& version) {
  return version.empty() ? standard : standard + " " + version;
}

std::string Unwrapped(const std::string& text) {
  static constexpr std::string_view kOpen = "[DESCRIPTION:";
  static constexpr std::string_view kCode = "][CODE:";
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // A single pass turns "[DESCRIPTION:Bad set][CODE:12368]" into "Bad set (12368)": the opening
    // is dropped, plain characters are copied, and the code is put in parentheses. A code without
    // its closing bracket runs to the end of the text.
    if (text.compare(at, kOpen.size(), kOpen) == 0) {
      at += kOpen.size();
      continue;
    }
    if (text.compare(at, kCode.size(), kCode) == 0) {
      const size_t close = text.find(']', at + kCode.size());
      const size_t from = at + kCode.size();
      out += " (" + text.substr(from, close == std::string::npos ? std::string::npos : close - from) + ")";
      if (close == std::string::npos) break;
      at = close + 1;
      continue;
    }
    out += text[at++];
  }
  return out;
}

}  // namespace tolvex::check
