/*
 * Cuts the text in the file window into segments and forms one record per FormulateSegment call.
 * The usual segment goes through FormQuickly; the rest goes through ReadRawSegment, which skips
 * the gap, lets the header code change the delimiters, finds the terminator and consumes the
 * segment. Steps that run out of text return kMoreText or kNeedMoreText up to
 * ReadRawSegmentWithRetries, which reads on and starts the segment again, so they must leave it in
 * the window. The delimiter texts, classes_ and stamp_ are shared state: a changed delimiter needs
 * new classes and a new stamp before the next segment is cut.
 */
#include "Tolvex_Core/Token.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Tolvex_Core/Manager.h"
#include "platform/fs/file.h"

namespace tolvex::core {

namespace {

// "AA" (encrypted only) is what the engine writes for an encrypted section.
constexpr std::string_view kSecurityCodes[] = {"AA", "AC", "BB", "BC", "CC", "EE", "EC"};

bool IsGap(char c) { return c == ' ' || c == '\r' || c == '\n'; }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Whether X12Header does more for w (four bytes at least) than clear the
// security and binary flags: an interchange header, an IH, IA or IT header,
// a security or a binary tag.
bool NeedsX12Header(std::string_view w) {
  // These tests have to agree with the ones in X12Header: a tag known there but not here would be
  // cut by FormQuickly without its header handling.
  switch (w[0]) {
    case 'I': return (w[1] == 'S' && w[2] == 'A') || ((w[1] == 'H' || w[1] == 'A' || w[1] == 'T') && w[2] == '*');
    case 'S': return w[2] == 'S' && w[1] >= '1' && w[1] <= '4';
    case 'B': return (w[1] == 'I' && w[2] == 'N') || (w[1] == 'D' && w[2] == 'S');
    default: return false;
  }
}

}  // namespace

// Copies a delimiter text (by hand: GCC 12 reports false overlaps for
// std::string::assign of short texts).
void AssignText(std::string& s, std::string_view v) {
  // A view into s itself is copied first, because the resize below could cut off or move the bytes
  // it points to.
  if (!s.empty() && v.data() >= s.data() && v.data() <= s.data() + s.size()) {
    std::string copy(v);
    s.swap(copy);
    return;
  }
  s.resize(v.size());
  if (!v.empty()) std::memcpy(s.data(), v.data(), v.size());
}

// A captured file whose segment was not handed out is removed here. Exceptions are swallowed
// because one that leaves a destructor ends the program.
CToken::~CToken() {
  try {
    DropPendingCapture();
    file_.Close();
  } catch (...) {
  }
}

// An empty name means nothing is pending. ReadRawSegment clears the name once the marker has gone
// out, and from then on the exported file is no longer removed here.
void CToken::DropPendingCapture() {
  if (pendingCapture_.empty()) return;
  tolvex::RemoveFile(pendingCapture_);
  pendingCapture_.clear();
}

// noMore_ stays true until Open succeeds in opening a file. Delimiters and agency are not touched.
void CToken::Initialize(CEngineInstance* engine, int32_t stripCRLF) {
  engine_ = engine;
  strip_ = stripCRLF;
  rebuilt_ = rebuiltMarker_ = rawMarker_ = 0;
  noMore_ = true;
  file_.SetEngine(engine);
}

// A changed stripCRLF counts from the next read on; text already in the window stays as it is.
int32_t CToken::SetOptions(int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount,
                           int32_t headerTailLength, int32_t stripCRLF) {
  x12HeaderSwitch_ = x12HeaderSwitch;
  headerLength_ = headerLength;
  headerSeparatorCount_ = headerSeparatorCount;
  headerTailLength_ = headerTailLength;
  strip_ = stripCRLF;
  return kOk;
}

// Agency 2 makes HeaderHandling look for a service string advice, agency 1 for X12 headers if the
// switch is on; other values skip both.
int32_t CToken::SetAgency(int32_t agency, std::string_view elementSeparator, std::string_view segmentTerminator,
                          std::string_view compositeSeparator, std::string_view decimalNotation,
                          std::string_view releaseIndicator) {
  agency_ = agency;
  SetElementSeparator(elementSeparator);
  SetSegmentTerminator(segmentTerminator);
  SetCompositeSeparator(compositeSeparator);
  SetDecimalNotation(decimalNotation);
  SetReleaseIndicator(releaseIndicator);
  return kOk;
}

void CToken::SetSegmentTerminator(std::string_view t) {
  // Leaving early also keeps stamp_, so records need not compare the delimiter texts again.
  if (segmentTerminator_ == t) return;
  AssignText(segmentTerminator_, t);
  Touch();
  // Line breaks and blanks after a terminator are never part of a segment:
  // cut at the terminator without them, or at its first line-break byte when
  // nothing else is left (a terminator of blanks alone keeps one blank).
  size_t end = t.size();
  while (end > 0 && IsGap(t[end - 1])) --end;
  // segmentTerminator_ keeps the full text for the records, while cut_ is what the searches use.
  // "~\r\n" gives the cut "~", " \r\n" gives "\r" and two blanks give one blank. What follows the
  // cut is skipped as a gap before the next segment.
  if (end > 0) {
    AssignText(cut_, t.substr(0, end));
  } else if (t.empty()) {
    cut_.clear();
  } else {
    size_t lb = t.find_first_of("\r\n");
    AssignText(cut_, t.substr(lb == std::string_view::npos ? 0 : lb, 1));
  }
  RebuildClasses();
}

// releaseIndicator_ holds the text as given, release_ the single character in force, or nothing.
void CToken::SetReleaseIndicator(std::string_view t) {
  if (releaseIndicator_ == t) return;
  AssignText(releaseIndicator_, t);
  // A blank release character means none.
  if (t.empty() || t[0] == ' ')
    release_.clear();
  else
    AssignText(release_, t.substr(0, 1));
  UpdateUnwrap();
}

// The counter is shared by all tokens, so two of them never give the same stamp to different
// delimiters, even when they fill the same record. It starts at 1 because a record takes 0 as "no
// stamp". Only uniqueness matters, hence the relaxed order.
void CToken::Touch() {
  static std::atomic<uint64_t> stamps{0};
  stamp_ = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Line breaks may be dropped from a segment only while no separator or release character is itself
// CR or LF; otherwise the segment would lose its delimiters.
void CToken::UpdateUnwrap() {
  Touch();
  auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  unwrap_ = !breaks(elementSeparator_) && !breaks(compositeSeparator_) && !breaks(release_);
  RebuildClasses();
}

// Works from release_ and cut_, not from the texts as given, so both must be up to date before the
// call.
void CToken::RebuildClasses() {
  classes_ = BuildClasses(elementSeparator_, compositeSeparator_, release_, unwrap_, cut_);
}

int32_t CToken::Open(const std::string& path) {
  int32_t r = file_.Open(path);
  if (r != kOk) return r;
  noMore_ = false;
  r = file_.ReadFirstWindow();
  // Meeting the end of the file in the first window is no failure: DetermineAgency copes with an
  // empty window.
  if (r != kOk && r != kEndOfFile) return r;
  if (strip_) file_.StripCRLF();
  return kOk;
}

// Starts the same file over: a pending capture is removed and the ordinal, marker lengths and
// flags are cleared, while agency and delimiters stay in force. Without an open file there is
// nothing to do. When the rewind fails, noMore_ is set.
int32_t CToken::Reset() {
  try {
    if (!file_.IsOpen()) return kOk;
    DropPendingCapture();
    int32_t r = file_.Rewind();
    if (strip_) file_.StripCRLF();
    ordinal_ = 0;
    rebuilt_ = rebuiltMarker_ = rawMarker_ = 0;
    security_ = binary_ = false;
    noMore_ = r != kOk;
    return r;
  } catch (...) {
    return kException;
  }
}

// Strips here so that new text has lost its line breaks before it is scanned. Callers fetch the
// window's view again afterwards and do not go on with an older one.
int32_t CToken::ReadMore() {
  int32_t r = file_.ReadBlock();
  if (r == kOk && strip_) file_.StripCRLF();
  return r;
}

// Loops because a run of skipped characters can reach over several blocks. kOk means that the
// window begins with a character to keep. When no more can be read the window is cleared, so
// FormulateSegment finds it empty and takes this as a clean end.
int32_t CToken::SkipWhile(bool (*skip)(char)) {
  for (;;) {
    size_t n = 0;
    const char* p = file_.data();
    while (n < file_.count() && skip(p[n])) ++n;
    file_.Consume(n);
    if (file_.count() > 0) return kOk;
    int32_t r = ReadMore();
    if (r != kOk) {
      file_.SetAtEnd();
      file_.ClearWindow();
      return r;
    }
  }
}

int32_t CToken::SkipLeadingSpaces() {
  return SkipWhile([](char c) { return c == ' '; });
}

// Inlined into ReadRawSegment: it runs before every segment.
inline int32_t CToken::SkipSegmentGap() {
  const char* p = file_.data();
  const size_t count = file_.count();
  size_t n = 0;
  while (n < count && IsGap(p[n])) ++n;
  if (n < count) {  // the usual case: the gap (if any) ends inside the window
    file_.Consume(n);
    return kOk;
  }
  // The window is empty or nothing but gap, so the loop that reads on takes over.
  return SkipWhile(IsGap);
}

// Decides by the first characters after leading blanks: "IH" or "ISA" means X12, anything else or
// an empty window EDIFACT. If blanks are all there is, the read status is returned and the agency
// stays as it was.
int32_t CToken::DetermineAgency() {
  try {
    if (file_.count() > 0) {
      int32_t r = SkipLeadingSpaces();
      if (r != kOk) return r;
      std::string_view w = file_.view();
      if (StartsWith(w, "IH") || StartsWith(w, "ISA")) {
        AssignText(agencyText_, "X");
        Touch();
        agency_ = 1;
      } else {
        AssignText(agencyText_, "UN");
        Touch();
        agency_ = 2;
        std::string first(w.substr(0, 3));
        TOLVEX_LOG(kLogInfo, 0, "CToken::DetermineAgency",
                   "Non-X12 standard detected.  Assuming EDIFACT.  String Detected: %s", first.c_str());
      }
    } else {
      AssignText(agencyText_, "UN");
      Touch();
      agency_ = 2;
      TOLVEX_LOG(kLogInfo, 0, "CToken::DetermineAgency", "File empty.  Assuming EDIFACT.");
    }
    return kOk;
  } catch (...) {
    return kException;
  }
}

// With an empty element separator the tag alone is enough, as an empty prefix matches;
// DetectSecurityStructure relies on this to report the missing separator.
bool CToken::BeginsWithTag(std::string_view tag) const {
  std::string_view w = file_.view();
  return StartsWith(w, tag) && StartsWith(w.substr(tag.size()), elementSeparator_);
}

// Runs before the terminator is searched for, since a header can replace the delimiters. Any
// status but kOk ends the attempt to read the segment.
int32_t CToken::HeaderHandling(char* version) {
  if (agency_ == 2) return ServiceStringAdvice();
  if (agency_ == 1 && x12HeaderSwitch_) {
    // Most segments begin with none of the letters of the tags X12Header
    // looks for: neither a security nor a binary segment.
    const std::string_view w = file_.view();
    // Fewer than four bytes go on to X12Header, which asks for more text.
    if (w.size() >= 4 && w[0] != 'I' && w[0] != 'S' && w[0] != 'B') {
      security_ = binary_ = false;
      return kOk;
    }
    return X12Header(version);
  }
  return kOk;
}

int32_t CToken::ServiceStringAdvice() {
  std::string_view w = file_.view();
  if (!StartsWith(w, "UNA")) return kOk;
  // "UNA", six characters of advice and "UNB" take 12 bytes, so a window of 11 cannot hold them
  // all.
  if (w.size() <= 11) {
    int32_t r = ReadMore();
    if (r != kOk) return r;
    w = file_.view();
  }
  size_t unb = w.find("UNB", 3);
  if (unb == std::string_view::npos) {
    int32_t answer = TOLVEX_REPORT(engine_, kError, kNoTerminatorFound);
    return Structural(answer, kNoTerminatorFound);
  }
  // In "UNA:+.? 'UNB" the advice is ":+.? '": composite ":", element "+", decimal ".", release
  // "?", then a blank that is passed over, and the terminator "'". All text from the sixth
  // character up to UNB belongs to the terminator, line breaks included. With just five characters
  // the terminator is empty, which ReadRawSegment reports.
  std::string_view advice = w.substr(3, unb - 3);
  if (advice.size() < 5) return kException;
  std::string composite(advice.substr(0, 1)), element(advice.substr(1, 1)), decimal(advice.substr(2, 1)),
      release(advice.substr(3, 1)), terminator(advice.substr(5));
  SetCompositeSeparator(composite);
  SetElementSeparator(element);
  SetDecimalNotation(decimal);
  SetReleaseIndicator(release);
  SetSegmentTerminator(terminator);
  file_.Consume(3 + advice.size());
  return kOk;
}

// More text is needed for the ISA header; past the segment limit the header
// is taken as broken.
int32_t CToken::X12NeedMore() {
  if (file_.count() < kSegmentLimit) return kNeedMoreText;
  size_t n = headerLength_ > 0 ? static_cast<size_t>(headerLength_) : 0;
  std::string head(file_.view().substr(0, n));
  int32_t answer = TOLVEX_REPORT(engine_, kError, kHeaderWithoutSeparator, elementSeparator_, head);
  return Structural(answer, static_cast<int32_t>(kHeaderWithoutSeparator));
}

// Reads the delimiters and the version from an interchange header but consumes nothing, so the
// header is cut as an ordinary segment afterwards. version needs room for six bytes, the zero
// included.
int32_t CToken::X12Header(char* version) {
  std::string_view w = file_.view();
  if (w.size() < 4) return kMoreText;
  if (w[0] != 'I' || w[1] != 'S' || w[2] != 'A') {
    security_ = false;
    if (w[0] == 'I' && (w[1] == 'H' || w[1] == 'A' || w[1] == 'T') && w[2] == '*') {
      SetElementSeparator("*");
      SetSegmentTerminator("~");
      return kOk;
    }
    // Security tags are S1S to S4S, binary ones BIN and BDS.
    if (w[0] == 'S' && w[2] == 'S' && w[1] >= '1' && w[1] <= '4') {
      int32_t r = DetectSecurityStructure();
      if (r != kOk || security_) return r;
    }
    if (w[0] == 'B' && ((w[1] == 'I' && w[2] == 'N') || (w[1] == 'D' && w[2] == 'S'))) return DetectBinary();
    binary_ = false;
    return kOk;
  }

  // The interchange header: element separator, version, length, terminator.
  const std::string sep(1, w[3]);
  SetElementSeparator(sep);
  // Starts at the first separator and steps over eleven more, so s ends at the twelfth, just
  // before the version. With the standard widths of the ISA elements that is offset 83, and the
  // version fills 84 to 88.
  size_t s = 3;
  for (int i = 2; i <= 12; ++i) {
    s = w.find(sep, s + 1);
    if (s == std::string_view::npos) return X12NeedMore();
  }
  if (w.size() < s + 1 + 5) return X12NeedMore();
  // The version as a text: up to a zero byte in it, zero-filled to five
  // bytes like the translator's version text, so that handing it back matches.
  char got[5] = {};
  for (size_t i = 0; i < 5 && w[s + 1 + i] != '\0'; ++i) got[i] = w[s + 1 + i];
  bool same = std::memcmp(version, got, 5) == 0;
  std::memcpy(version, got, 5);
  version[5] = '\0';
  // The header stays in the window. When the caller comes back with the same version text the
  // comparison holds and the work goes on below.
  if (!same) return kVersionChanged;

  const size_t s1 = 3;
  int64_t measured;
  if (headerSeparatorCount_ < 3) {
    measured = 1 + static_cast<int64_t>(headerTailLength_);
  } else {
    // Steps to separator number headerSeparatorCount_ - 1 and adds the tail. With a count of 17, a
    // tail of 1 and standard widths, separator 16 is at 103, so measured is 103 - 3 + 1 + 1 = 102
    // and the terminator begins at 3 + 102 = 105.
    size_t prev = s1;
    bool missing = false;
    for (int32_t i = 2; i <= headerSeparatorCount_ - 1; ++i) {
      prev = w.find(sep, prev + 1);
      if (prev == std::string_view::npos) {
        missing = true;
        break;
      }
    }
    measured = missing ? -1 : static_cast<int64_t>(prev - s1) + 1 + headerTailLength_;
  }
  if (measured == -1) return X12NeedMore();
  // prev is never before the first separator, so only a negative headerTailLength_ leads here.
  if (measured <= 0) {
    size_t expected = headerLength_ > 0 ? static_cast<size_t>(headerLength_) : 0;
    if (w.size() < expected) return X12NeedMore();
    std::string head(w.substr(0, expected));
    int32_t answer = TOLVEX_REPORT(engine_, kError, kHeaderWithoutSeparator, sep, head);
    return Structural(answer, static_cast<int32_t>(kHeaderWithoutSeparator));
  }
  int32_t result = kOk;
  // A different length is only a warning: the measured one is used from here on, and the answer to
  // the report is returned after the terminator has been set.
  if (measured != headerLength_)
    result =
        TOLVEX_REPORT(engine_, kWarning, kHeaderLengthDiffers, std::to_string(headerLength_), std::to_string(measured));

  // The first segment after the header.
  static constexpr std::string_view kNext[] = {"ISB", "TA3", "ISE", "TA1", "GS", "ST"};
  const size_t from = static_cast<size_t>(measured) + 1;
  size_t next = std::string_view::npos;
  // The search starts over after each read, because a tag may have been cut by the old end of the
  // window. A tag counts only with the separator behind it, so the same letters inside other text
  // do not match.
  for (;;) {
    w = file_.view();
    for (size_t i = from; i < w.size() && next == std::string_view::npos; ++i) {
      for (std::string_view tag : kNext) {
        if (w.size() - i >= tag.size() + sep.size() && w.compare(i, tag.size(), tag) == 0 &&
            w.compare(i + tag.size(), sep.size(), sep) == 0) {
          next = i;
          break;
        }
      }
    }
    if (next != std::string_view::npos) break;
    if (w.size() > from + kSegmentLimit) {
      int32_t answer = TOLVEX_REPORT(engine_, kError, kNoTerminatorFound);
      return Structural(answer, kNoTerminatorFound);
    }
    int32_t r = ReadMore();
    if (r != kOk) return r;
  }
  const size_t begin = 3 + static_cast<size_t>(measured);
  // The next tag leaves no room for a terminator.
  if (next <= begin) {
    int32_t answer = TOLVEX_REPORT(engine_, kError, kNoTerminatorFound);
    return answer != kOk ? answer : result;
  }
  // All bytes between the header and the next tag form the terminator: with begin at 105 and GS at
  // 108 it has three characters, such as "~\r\n".
  SetSegmentTerminator(file_.view().substr(begin, next - begin));
  return result;
}

int32_t CToken::DetectSecurityStructure() {
  security_ = false;
  int element;
  if (BeginsWithTag("S1S") || BeginsWithTag("S2S"))
    element = 1;
  else if (BeginsWithTag("S3S") || BeginsWithTag("S4S"))
    element = 2;
  else
    return kOk;
  std::string tag(file_.view().substr(0, 3));
  if (elementSeparator_.empty()) {
    int32_t answer = TOLVEX_REPORT(engine_, kError, kSecurityNoSeparator);
    return Structural(answer, kSecurityNoSeparator);
  }
  // The element is taken inside the segment and must be one of the codes.
  std::string_view w = file_.view();
  // If the terminator is not in the window yet, the whole window is searched. ReadRawSegment then
  // asks for more text and this check runs again, so an early result does not last.
  size_t end = FindDelimiter(w, cut_, release_);
  std::string_view rest = end == kNoDelimiter ? w : w.substr(0, end);
  bool found = false;
  std::string_view token;
  // Counts from the tag as element 0: in "S3S*x*AA*" the third round takes "AA", which is one of
  // the codes.
  for (int i = 0; i <= element; ++i) {
    size_t q = FindDelimiter(rest, elementSeparator_, release_);
    token = q == kNoDelimiter ? rest : rest.substr(0, q);
    if (i == element) {
      found = true;
      break;
    }
    if (q == kNoDelimiter) break;
    rest = rest.substr(q + elementSeparator_.size());
  }
  if (found) {
    scratch_.clear();
    AppendUnescaped(scratch_, token, release_);
    for (std::string_view code : kSecurityCodes)
      if (scratch_ == code) security_ = true;
  }
  TOLVEX_LOG(kLogInfo, 0, "CToken::DetectSecurityStructure", "Security segment detected: %s", tag.c_str());
  return kOk;
}

int32_t CToken::DetectBinary() {
  binary_ = false;
  const char* tag;
  int before;
  if (BeginsWithTag("BIN")) {
    tag = "BIN";
    before = 1;
  } else if (BeginsWithTag("BDS")) {
    tag = "BDS";
    before = 2;
  } else {
    return kOk;
  }
  // Set before Capture, which clears it again when the segment turns out to be malformed.
  binary_ = true;
  int32_t r = Capture(before, tag);
  // Returns before the log entry, because the detection is repeated once more text is there.
  if (r == kNeedMoreText) return r;
  TOLVEX_LOG(kLogInfo, 0, "CToken::DetectBinary", "Binary segment detected: %s", tag);
  return r;
}

// Moves the binary data to a file and puts the segment back with a marker in its place.
// "BIN*5*HELLO~" exports the five bytes HELLO and leaves "BIN*5*{EXPORTED:name}~" at the front of
// the window. Nothing is consumed until the length has been checked, so a request for more text
// can simply start over.
int32_t CToken::Capture(int elementsBeforeLength, const char* tag) {
  const std::string& sep = elementSeparator_;
  // If the answer to the report is kOk, reading goes on and the segment is cut like any other.
  auto malformed = [&](std::string_view detail) {
    binary_ = false;
    std::string text(detail.substr(0, 100));
    return TOLVEX_REPORT(engine_, kError, static_cast<uint32_t>(kBinaryMalformed), tag, text);
  };
  if (sep.empty()) return malformed("");
  std::string_view w = file_.view();
  // Serves only to notice that the elements before the data are missing; the data itself may
  // contain the same bytes.
  const size_t segmentEnd = cut_.empty() ? kNoDelimiter : w.find(cut_);
  auto ended = [&](size_t q) { return segmentEnd != kNoDelimiter && q > segmentEnd; };

  size_t p = 0;
  for (int i = 0; i < elementsBeforeLength; ++i) {
    size_t q = w.find(sep, p);
    if (q == std::string_view::npos && segmentEnd == kNoDelimiter && w.size() < kSegmentLimit) return kNeedMoreText;
    if (q == std::string_view::npos || ended(q)) return malformed(w.substr(0, segmentEnd));
    p = q + sep.size();
  }
  // The length element: digits only, and no more data than the input holds.
  size_t q = w.find(sep, p);
  std::string_view length = w.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
  // Eighteen digits stay below the limit of a signed 64-bit number, so neither the sum nor the
  // cast further down can overflow.
  bool digits = !length.empty() && length.size() <= 18;
  for (char c : length)
    if (c < '0' || c > '9') digits = false;
  // The window may end inside the length: "12" could go on as "12345*". Digits so far, or none
  // yet, ask for more text; any other character is malformed whatever follows.
  if (q == std::string_view::npos && segmentEnd == kNoDelimiter && w.size() < kSegmentLimit && length.size() <= 18) {
    bool soFar = true;
    for (char c : length)
      if (c < '0' || c > '9') soFar = false;
    if (soFar) return kNeedMoreText;
  }
  if (q == std::string_view::npos || ended(q) || !digits) return malformed(w.substr(0, segmentEnd));
  uint64_t dataLength = 0;
  for (char c : length) dataLength = dataLength * 10 + static_cast<uint64_t>(c - '0');
  const size_t dataStart = q + sep.size();
  int64_t available = file_.Remaining() - static_cast<int64_t>(dataStart);
  if (static_cast<int64_t>(dataLength) > available) return malformed(w.substr(0, dataStart));

  std::string rebuilt(w.substr(0, dataStart - sep.size()));
  file_.Consume(dataStart);
  std::string name;
  int32_t r = file_.ExportHugeBlock(static_cast<int64_t>(dataLength), name);
  // The input ended inside the data, so the partial export is removed.
  if (r == kEndOfFile) {
    tolvex::RemoveFile(name);
    binary_ = false;
    int32_t answer = TOLVEX_REPORT(engine_, kError, static_cast<uint32_t>(kBinaryMalformed), tag, rebuilt);
    return Structural(answer, kBinaryMalformed);
  }
  if (r != kOk) return r;

  // The terminator that closes the data must follow it; bytes that are not
  // the terminator stay in the window.
  int32_t result = kOk;
  // The export can leave less than a whole terminator in the window. A failed read needs no test
  // of its own, as the comparison below then finds no match.
  if (file_.count() < cut_.size()) ReadMore();
  if (!cut_.empty() && StartsWith(file_.view(), cut_)) {
    file_.Consume(cut_.size());
  } else {
    std::string next(file_.view().substr(0, 100));
    result = TOLVEX_REPORT(engine_, kError, kTerminatorMismatch, cut_, next);
    if (result != kOk) {  // the read ends here: the file's name never reaches the engine
      tolvex::RemoveFile(name);
      binary_ = false;
      return result;
    }
  }
  std::string marker = "{EXPORTED:" + name + "}";
  rebuilt += sep;
  rebuilt += marker;
  // Both lengths are noted before the terminator is appended: ReadRawSegment uses rebuilt_ as the
  // segment's end without searching, so delimiters in the file name do no harm.
  rebuilt_ = rebuilt.size();
  rebuiltMarker_ = marker.size();
  rebuilt += cut_;
  file_.Prepend(rebuilt);
  pendingCapture_ = name;
  return result;
}

// raw is a view into the window, not a copy, and must be used before the next read. Empty segments
// are skipped by going round the loop.
int32_t CToken::ReadRawSegment(std::string_view& raw, char* version) {
  raw = {};
  for (;;) {
    int32_t r = SkipSegmentGap();
    if (r != kOk) return r;
    // A rebuilt binary segment has been through this already; a second time its marker would be
    // taken for data.
    if (rebuilt_ == 0) {
      r = HeaderHandling(version);
      if (r != kOk) return r;
    }
    // Tested only now because the header handling may just have supplied the terminator.
    if (cut_.empty()) {
      int32_t answer = TOLVEX_REPORT(engine_, kError, kEmptyTerminator);
      return Structural(answer, kEmptyTerminator);
    }
    std::string_view w = file_.view();
    size_t pos;
    if (rebuilt_ > 0) {
      pos = rebuilt_;
    } else if (scanInto_ && classes_.terminator && !w.empty() && w[0] != cut_[0]) {
      // One pass finds the terminator and the elements together; a segment
      // with line breaks in it takes the general path.
      int64_t end = scanInto_->Scan(w, classes_, unwrap_);
      if (end >= 0) {
        pos = static_cast<size_t>(end);
        // Tells FormulateSegment that the bounds noted in the record belong to this segment, so
        // Cut can follow.
        scanned_ = true;
      } else if (end == CSegmentRecord::kScanMore) {
        pos = kNoDelimiter;
      } else {
        // Scan met a line break, so only the terminator is searched for here and the splitting is
        // done later.
        pos = FindDelimiter(w, cut_, release_);
      }
    } else if (cut_.size() == 1 && release_.empty()) {
      const void* hit = std::memchr(w.data(), cut_[0], w.size());
      pos = hit ? static_cast<size_t>(static_cast<const char*>(hit) - w.data()) : kNoDelimiter;
    } else {
      pos = FindDelimiter(w, cut_, release_);
    }
    if (pos == kNoDelimiter) {
      if (w.size() < kSegmentLimit) return kNeedMoreText;
      std::string head(w.substr(0, 200));
      int32_t answer = TOLVEX_REPORT(engine_, kError, kSegmentTooLong, head);
      return Structural(answer, static_cast<int32_t>(kSegmentTooLong));
    }
    if (pos == 0) {  // an empty segment between two terminators
      file_.Consume(cut_.size());
      continue;
    }
    raw = w.substr(0, pos);
    if (rebuilt_ > 0) pendingCapture_.clear();  // the marker goes out with this segment
    // Handed over before the lengths are cleared; FormulateSegment needs the marker's length to
    // split it off.
    rawMarker_ = rebuilt_ > 0 ? rebuiltMarker_ : 0;
    rebuilt_ = rebuiltMarker_ = 0;
    file_.Consume(pos + cut_.size());
    file_.ComputePercent();
    return kOk;
  }
}

// Each retry reads the segment from its start. When the read fails its status, the end of the file
// included, replaces the request for more text.
int32_t CToken::ReadRawSegmentWithRetries(std::string_view& raw, char* version) {
  for (;;) {
    int32_t r = ReadRawSegment(raw, version);
    if (r != kMoreText && r != kNeedMoreText) return r;
    int32_t more = ReadMore();
    if (more != kOk) return more;
  }
}

// Line breaks inside a segment (wrapped lines) are not part of its text.
std::string_view CToken::WithoutBreaks(std::string_view body) {
  unwrapped_.clear();
  for (char c : body)
    if (c != '\n' && c != '\r') unwrapped_.push_back(c);
  // The view is good until the next call, which fills the same buffer.
  return unwrapped_;
}

// The usual segment, found, copied and split in one pass: no header or
// service string advice at the window's front, a terminator of one character
// that ends the segment inside the window, no line break in it. True when
// the record was formed; false leaves everything to the general path (which
// finds the window as it was, the gap before the segment aside).
__attribute__((always_inline)) inline bool CToken::FormQuickly(CSegmentRecord& record) {
  // Take may read this many bytes past the end of its text, so the window must keep them readable.
  static_assert(CBinaryFile::kReadPast >= CSegmentRecord::kReadPast);
  const char* p = file_.data();
  const size_t count = file_.count();
  size_t gap = 0;
  while (gap < count && IsGap(p[gap])) ++gap;
  if (gap == count) return false;
  const std::string_view w(p + gap, count - gap);
  // HeaderHandling's cases that do nothing but clear the flags.
  if (agency_ == 2) {
    if (StartsWith(w, "UNA")) return false;
  } else if (agency_ == 1 && x12HeaderSwitch_) {
    if (w.size() < 4 || NeedsX12Header(w)) return false;
    security_ = binary_ = false;
  }
  if (w[0] == cut_[0]) return false;
  int32_t status = kOk;
  // The next ordinal is only offered here; it is counted below if the segment could be split. The
  // window is still untouched, so a negative end can be left to the general path.
  const int64_t end = record.Take(w, classes_, unwrap_, ordinal_ + 1, status);
  if (end < 0) return false;
  if (status == kOk) record.TakeDelimiters(segmentTerminator_, elementSeparator_, stamp_);
  rawMarker_ = 0;
  // For three gap characters before "GS*A~" this is 3 + 4 + 1 = 8 bytes.
  file_.Consume(gap + static_cast<size_t>(end) + cut_.size());
  file_.ComputePercent();
  if (status == kOk) ++ordinal_;
  noMore_ = false;
  return true;
}

// formed is true when the record holds a segment, even a bare one whose status tells why it was
// not split. kOk with formed false means the end of the input, or a truncated rest whose report
// was answered with kOk. Bare segments take no ordinal.
int32_t CToken::FormulateSegment(CSegmentRecord& record, bool& formed, char* version) {
  formed = false;
  try {
    if (rebuilt_ == 0 && classes_.terminator && FormQuickly(record)) {
      formed = true;
      return kOk;
    }
    std::string_view raw;
    // Lets ReadRawSegment note the element bounds while it looks for the terminator. The pointer
    // is held for this one read only, and the handlers below clear it as well.
    scanInto_ = &record;
    scanned_ = false;
    int32_t r = ReadRawSegmentWithRetries(raw, version);
    scanInto_ = nullptr;
    if (r == kEndOfFile) {
      noMore_ = true;
      if (file_.count() == 0) {
        TOLVEX_LOG(kLogInfo, 0, "CToken::FormulateSegment", "End of file reached for %s.", file_.path().c_str());
        return kOk;
      }
      // Line breaks at the end of a file are no segment; anything else that is left is reported as
      // truncated.
      file_.StripCRLF();
      if (file_.count() == 0) return kOk;
      std::string rest(file_.view().substr(0, 100));
      return TOLVEX_REPORT(engine_, kWarning, kTruncatedSegment, segmentTerminator_, rest);
    }
    if (r != kOk) {
      // After kVersionChanged the header still waits in the window, so the caller can go on.
      if (r != kVersionChanged) noMore_ = true;
      return r;
    }
    if (scanned_) {  // cut in one pass with its elements (never a rebuilt binary segment)
      if (record.Cut(raw, classes_, segmentTerminator_, elementSeparator_, ordinal_ + 1, stamp_) == kOk) ++ordinal_;
      noMore_ = false;
      formed = true;
      return kOk;
    }
    if (elementSeparator_.empty()) {
      noMore_ = true;
      int32_t answer = TOLVEX_REPORT(engine_, kError, static_cast<uint32_t>(kMoreText));
      return Structural(answer, kMoreText);
    }
    const std::string& sep = elementSeparator_;
    // A rebuilt binary segment ends in its marker element, which is never split.
    std::string_view body = raw;
    std::string_view marker;
    // For "BIN*5*{EXPORTED:name}" the body is "BIN*5" and the marker is added back as a literal
    // element further down.
    if (rawMarker_ > 0 && raw.size() >= rawMarker_ + sep.size()) {
      marker = raw.substr(raw.size() - rawMarker_);
      body = raw.substr(0, raw.size() - rawMarker_ - sep.size());
    }
    if (classes_.usable) {
      int32_t status = record.Split(body, raw, classes_, segmentTerminator_, sep, ordinal_ + 1, unwrap_);
      // A negative status left the record untouched, so it can be split again. With the last
      // argument false the second call cannot return -1, and raw still shows the segment with its
      // breaks.
      if (status < 0)  // line breaks inside the segment: split it without them
        status = record.Split(WithoutBreaks(body), raw, classes_, segmentTerminator_, sep, ordinal_ + 1, false);
      if (status == kOk) {
        ++ordinal_;
        if (!marker.empty()) record.AddLiteralElement(marker);
      }
      noMore_ = false;
      formed = true;
      return kOk;
    }
    if (!body.empty() && unwrap_ &&
        (std::memchr(body.data(), '\n', body.size()) || std::memchr(body.data(), '\r', body.size())))
      body = WithoutBreaks(body);
    size_t p = FindDelimiter(body, sep, release_);
    // With a marker the body may be the tag alone, so a missing separator is an error only without
    // one.
    if (p == kNoDelimiter && marker.empty()) {
      record.BeginBare(raw, kStatusNoSeparator);
      noMore_ = false;
      formed = true;
      return kOk;
    }
    std::string_view tag = p == kNoDelimiter ? body : body.substr(0, p);
    if (!release_.empty() && tag.find(release_[0]) != std::string_view::npos) {
      // The cleaned tag lives in scratch_, which must not be reused before Begin has run.
      scratch_.clear();
      AppendUnescaped(scratch_, tag, release_);
      tag = scratch_;
    }
    if (tag.empty()) {
      record.BeginBare(raw, kStatusEmptyTag);
      noMore_ = false;
      formed = true;
      return kOk;
    }
    // Counted only here, after both bare cases have returned.
    record.Begin(tag, segmentTerminator_, sep, raw, ++ordinal_);
    if (p != kNoDelimiter) {
      std::string_view rest = body.substr(p + sep.size());
      // The text after the last separator is always added: "A*B**C" gives "B", an empty element
      // and "C", and "A*B*" ends in an empty element.
      for (;;) {
        size_t q = FindDelimiter(rest, sep, release_);
        if (q == kNoDelimiter) {
          record.AddElement(rest, compositeSeparator_, release_);
          break;
        }
        record.AddElement(rest.substr(0, q), compositeSeparator_, release_);
        rest = rest.substr(q + sep.size());
      }
    }
    if (!marker.empty()) record.AddLiteralElement(marker);
    noMore_ = false;
    formed = true;
    return kOk;
  } catch (const CZException& e) {
    // formed is still false here, as it is set only right before a return, so the half-filled
    // record is not taken for a segment.
    scanInto_ = nullptr;
    noMore_ = true;
    return e.code();
  } catch (const std::bad_alloc&) {
    scanInto_ = nullptr;
    noMore_ = true;
    return kOutOfMemory;
  } catch (...) {
    scanInto_ = nullptr;
    noMore_ = true;
    return kException;
  }
}

// Only cut_ is consumed; line breaks behind it are left for the gap skipping before the next
// segment. An empty cut_ has nothing to consume and counts as success.
int32_t CToken::ConsumeSegmentTerminator() {
  try {
    if (cut_.empty()) return kOk;
    if (file_.count() < cut_.size()) {
      int32_t r = ReadMore();
      if (r != kOk) return r;
    }
    if (!StartsWith(file_.view(), cut_)) {
      // Bytes that are not the terminator are never dropped.
      return TOLVEX_REPORT(engine_, kError, kTerminatorMismatch);
    }
    file_.Consume(cut_.size());
    return kOk;
  } catch (...) {
    return kException;
  }
}

}  // namespace tolvex::core
