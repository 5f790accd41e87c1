/*
 * Reads an ordinal path with a state machine that takes one character at a time and sorts the
 * pieces into string members, and turns those members back into a path or a readable description.
 * Which members are filled tells the form of the path, so parsing first empties them and the
 * writers test them in a fixed order: set, segment, composite, dictionary element. The overload on
 * a current character and a rest joins the two and leaves the work to the overload on a text and
 * an index.
 */
#include "Tolvex_SEF/shared/OrdinalPath.h"

#include "Tolvex_SEF/shared/MessageText.h"

namespace tolvex::sef {

namespace {

// The two routes to the element meet in kSlashB: a set reference comes through kSlashA and so
// needs three slashes after its ordinal, a segment id enters kSlashB directly and needs two.
enum State {
  kStart,
  kSetDigits,
  kSetLetters,
  kAfterSet,
  kOrdinalDigits,
  kSlash1,
  kSlash2,
  kSegmentLetters,
  kSlash3,
  kCompositeId,
  kSlashA,
  kSlashB,
  kBeforeElement,
  kElementDigits,
  kElementDone,
  kDone,
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

COrdinalPath::COrdinalPath(int32_t lineNumber, CModelReporter* reporter) : reporter_(reporter), lineNumber_(lineNumber) {}

int32_t COrdinalPath::Parse(char& current, std::string& rest) {
  std::string text;
  text.reserve(rest.size() + 1);
  text += current;
  text += rest;
  size_t pos = 0;
  int32_t status = Parse(text, pos);
  // On failure current and rest keep the values the caller passed in.
  if (status < 0) return status;
  current = pos < text.size() ? text[pos] : '\0';
  rest = pos + 1 < text.size() ? text.substr(pos + 1) : std::string();
  return status;
}

int32_t COrdinalPath::Parse(const std::string& text, size_t& pos) {
  // Parts of an earlier parse must go first, because a leftover composite part would make a later
  // "03-01" fail at its dash. After a failed parse the parts read so far stay set.
  setId_.clear();
  segmentOrdinal_.clear();
  segmentId_.clear();
  compositePart_.clear();
  elementOrdinal_.clear();
  dictionaryElementId_.clear();
  pathText_.clear();
  atEnd_ = false;

  const size_t start = pos;
  const size_t n = text.size();
  // Reports the text after the path's first character together with the line number. The result is
  // negative even without a reporter or when the reporter answers 0: code 0x400030E3 then gives
  // 0x800030E3.
  auto fail = [&](uint32_t code) {
    std::string after = start + 1 <= n ? text.substr(start + 1) : std::string();
    int32_t r = reporter_ ? reporter_->ReportError(3, code, {after, std::to_string(lineNumber_)}) : 0;
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | MessageNumber(code));
  };
  if (pos >= n) return fail(0x400030E3u);

  State state = kStart;
  bool end = false;
  size_t i = pos;  // index of the character in hand
  // Once the last character has been handled, i stays on it and end is set, so the loop makes one
  // more pass in which the state decides whether the path may stop there. In that pass c is a
  // character already consumed, which is why the states test end before they look at c.
  for (;;) {
    const char c = text[i];
    State next = state;
    switch (state) {
      case kStart:
        if (end) return fail(0x400030E3u);
        if (IsDigit(c)) {
          setId_.assign(1, c);
          next = kSetDigits;
        } else if (IsCapitalLetter(c)) {
          setId_.assign(1, c);
          next = kSetLetters;
        } else if (c == '/') {
          setId_.clear();
          next = kSlash1;
        } else {
          return fail(0x400030E3u);
        }
        break;
      case kSetDigits:
      case kSetLetters:
        if (end) return fail(0x400030D6u);
        // The first character fixes the kind of set id: "850" must go on in digits and a lettered
        // id in capitals, so "850A" is refused.
        if (state == kSetDigits ? IsDigit(c) : IsCapitalLetter(c) != 0)
          setId_ += c;
        else if (c == '/')
          next = kAfterSet;
        else
          return fail(0x400030D7u);
        break;
      case kAfterSet:
        if (end) return fail(0x400030D8u);
        if (!IsDigit(c)) return fail(0x400030D9u);
        segmentOrdinal_.assign(1, c);
        next = kOrdinalDigits;
        break;
      case kOrdinalDigits:
        if (end) return fail(0x400030D8u);
        if (IsDigit(c))
          segmentOrdinal_ += c;
        else if (c == '/')
          next = kSlashA;
        else
          return fail(0x400030D9u);
        break;
      case kSlash1:
        if (end) return fail(0x400030DAu);
        if (c != '/') return fail(0x400030D7u);
        next = kSlash2;
        break;
      case kSlash2:
        if (end) return fail(0x400030DBu);
        // A third slash means there is no segment id, and what follows is a dictionary composite
        // or element, as in "///C001/02" or "///353/".
        if (c == '/') {
          segmentId_.clear();
          next = kSlash3;
        } else if (IsCapitalLetter(c)) {
          segmentId_.assign(1, c);
          next = kSegmentLetters;
        } else {
          return fail(0x400030DCu);
        }
        break;
      case kSegmentLetters:
        if (end) return fail(0x400030D8u);
        // After its first letter a segment id may hold digits ("N1", "G62").
        if (IsCapitalLetter(c) || IsDigit(c))
          segmentId_ += c;
        else if (c == '/')
          next = kSlashB;
        else
          return fail(0x400030D9u);
        break;
      case kSlash3:
        if (end) return fail(0x400030DEu);
        if (IsCapitalLetter(c)) {
          compositePart_.assign(1, c);
          next = kCompositeId;
        } else if (IsDigit(c)) {
          elementOrdinal_.assign(1, c);
          next = kElementDigits;
        } else {
          return fail(0x400030DDu);
        }
        break;
      case kCompositeId:
        if (end) return fail(0x400030DEu);
        // Anything but a slash is taken into the composite id here; only its first character had
        // to be a capital.
        if (c == '/')
          next = kBeforeElement;
        else
          compositePart_ += c;
        break;
      case kSlashA:
      case kSlashB:
        if (end) return fail(0x400030DFu);
        if (c != '/') return fail(0x400030E0u);
        next = state == kSlashA ? kSlashB : kBeforeElement;
        break;
      case kBeforeElement:
        if (end) return fail(0x400030E1u);
        if (IsDigit(c)) {
          elementOrdinal_.assign(1, c);
          next = kElementDigits;
        } else {
          // No element follows, so the path ends before this character and the caller gets it back
          // as the current one.
          next = kDone;
        }
        break;
      case kElementDigits:
        if (end) {
          next = kDone;
        } else if (IsDigit(c)) {
          elementOrdinal_ += c;
        } else if (c == '-') {
          // Digits are first taken as an element ordinal and only the dash shows that they were a
          // composite position: "03-01" moves "03" to the composite part and then collects "01". A
          // second dash, or one after "///C001/02", finds that part filled and fails.
          if (!compositePart_.empty()) return fail(0x400030E2u);
          compositePart_ = elementOrdinal_;
          elementOrdinal_.clear();
        } else if (c == '/') {
          // A slash after the digits makes them a dictionary element id: "///353/" ends with "353"
          // there and an empty element ordinal.
          dictionaryElementId_ = elementOrdinal_;
          elementOrdinal_.clear();
          next = kElementDone;
        } else {
          next = kDone;
        }
        break;
      case kElementDone: next = kDone; break;
      case kDone: break;
    }
    state = next;
    const bool more = i + 1 < n;
    // Leaving before the character is added keeps the terminator out of the path text.
    if (state == kDone) {
      // The character that ended the path is the current one; at the end of
      // the text the last character stays current.
      pos = i;
      atEnd_ = end;
      return 0;
    }
    if (more) pathText_ += c;
    if (more)
      ++i;
    else
      end = true;
  }
}

// The first part found set, in the order set, segment, composite, dictionary element, picks the
// form. An element ordinal with none of these gives an empty path.
int32_t COrdinalPath::BuildPath(std::string& out) const {
  out.clear();
  // The element part after "///" or "//": a composite position ends in "-",
  // a dictionary element id in "/".
  auto tail = [this]() {
    std::string t;
    if (!compositePart_.empty()) t += compositePart_ + "-";
    if (!elementOrdinal_.empty())
      t += elementOrdinal_;
    else if (!dictionaryElementId_.empty())
      t += dictionaryElementId_ + "/";
    return t;
  };
  if (!setId_.empty()) {
    out = setId_ + "/" + segmentOrdinal_ + "///" + tail();
  } else if (!segmentId_.empty()) {
    out = "//" + segmentId_ + "//" + tail();
  } else if (!compositePart_.empty()) {
    // Here the composite part is a dictionary id, closed by a slash, and not a position closed by
    // a dash: "C001" and "02" give "///C001/02".
    out = "///" + compositePart_ + "/";
    if (!elementOrdinal_.empty())
      out += elementOrdinal_;
    else if (!dictionaryElementId_.empty())
      out += dictionaryElementId_ + "/";
  } else if (!dictionaryElementId_.empty()) {
    out = "///" + dictionaryElementId_ + "/";
  }
  return 0;
}

// Takes the parts unchecked and replaces the path text with the one built from them: set "850",
// ordinal "010", composite "03" and element "01" give "850/010///03-01".
std::string COrdinalPath::SetParts(const std::string& setId, const std::string& segmentOrdinal,
                                   const std::string& segmentId, const std::string& compositePart,
                                   const std::string& elementOrdinal, const std::string& dictionaryElementId) {
  setId_ = setId;
  segmentOrdinal_ = segmentOrdinal;
  segmentId_ = segmentId;
  compositePart_ = compositePart;
  elementOrdinal_ = elementOrdinal;
  dictionaryElementId_ = dictionaryElementId;
  BuildPath(pathText_);
  return pathText_;
}

std::string COrdinalPath::GetDescription() const {
  auto elementTail = [this]() {
    // Without an element ordinal a composite position is not mentioned either.
    if (elementOrdinal_.empty()) return std::string();
    if (compositePart_.empty()) return ", Element Ordinal " + elementOrdinal_;
    return ", Element Ordinal " + compositePart_ + ", Sub-Element Ordinal " + elementOrdinal_;
  };
  if (!setId_.empty()) {
    // A set id that starts with a digit is called a transaction set, any other a message.
    std::string d = IsDigit(setId_[0]) ? "Transaction Set " : "Message ";
    return d + setId_ + " Ordinal " + segmentOrdinal_ + elementTail();
  }
  if (!segmentId_.empty()) return "Dictionary Segment Id " + segmentId_ + elementTail();
  if (!compositePart_.empty()) {
    std::string d = "Dictionary Composite Id " + compositePart_;
    if (!elementOrdinal_.empty()) d += ", Sub-Element Ordinal " + elementOrdinal_;
    return d;
  }
  if (!dictionaryElementId_.empty()) return "Dictionary Element Id " + dictionaryElementId_;
  return std::string();
}

}  // namespace tolvex::sef
