/*
 * Holds a transaction set as a flat list of segment references and turns it into and out of its
 * text line. LineReader walks the text after "=" one character at a time and gives the references
 * their area, loop depth, position and ordinal; FormatLine is its mirror and writes an increment
 * or ordinal where it differs from what the reader would assume. Loops are not nested objects:
 * they follow from depth and from the references that open them. Edits that change the list
 * renumber it at once, since index_ must match the place in it, then settle positions where needed
 * and finish with UpdateLoopPositions. Whether loop starts have positions and ordinals of their
 * own depends on the document's loop sequence flag.
 */
#include "editor/SefCore_SETS/oSets.h"

#include <algorithm>
#include <cstdio>

#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefDocumentLink.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "platform/base/text.h"

namespace tolvex::editor {

namespace {

// Reader reports: line number, line.
enum SetsCode : uint32_t {
  kMsgNoEqualSign = 0x40002F57u,
  kMsgNoSetId = 0x40002F58u,
  kMsgBadRequirement = 0x40002F7Eu,
  kMsgBadAfterRequirement = 0x40002F7Fu,
  kMsgCannotStartItem = 0x40002F8Fu,
  kMsgEndsAfterLoopOpen = 0x40002F90u,
  kMsgEndsInLoopId = 0x40002F91u,
  kMsgEndsInSegmentId = 0x40002F92u,
  kMsgEndsInRepeat = 0x40002F93u,
  kMsgEndsInRepeatDigits = 0x40002F94u,
  kMsgBadRepeat = 0x40002F95u,
  kMsgCloseWithoutLoop = 0x40002F96u,
  kMsgEndsWithLoopOpen = 0x40002F97u,
  kMsgBadAfterItem = 0x40002F98u,
  kMsgEndsAfterArea = 0x40002F99u,
  kMsgBadAfterArea = 0x40002F9Au,
  kMsgEndsInIncrement = 0x40002F9Bu,
  kMsgBadIncrement = 0x40002F9Cu,
  kMsgEndsInLoopOrdinal = 0x40002F9Du,
  kMsgBadLoopOrdinal = 0x40002F9Eu,
  kMsgEndsInRequirement = 0x40002F9Fu,
  kMsgBadMaximumUse = 0x40002FA0u,
  kMsgBadMask = 0x40002FA2u,
  kMsgBadOrdinal = 0x40002FA3u,
  kMsgEndsInMaximumUse = 0x4000309Du,
  kMsgEndsInMask = 0x4000309Eu,
  kMsgEndsAfterMaskOrdinal = 0x4000309Fu,
  kMsgEndsInOrdinal = 0x400030A0u,
  // Others.
  kMsgSegmentNotInSegs = 0x400030A3u,    // warning: segment id, set id
  kMsgTextOrdinalMissing = 0x800030D5u,  // warning: text key
  kMsgSegmentUnknown = 0x8000177Cu,      // segment id
  kMsgNoReferenceAtIndex = 0x800033D0u,  // index
  kMsgRemovesLoopStart = 0x800033D1u,    // index
  kMsgNotALoop = 0x800033D2u,            // index
  kMsgCountTooLarge = 0x20002FBAu,       // warning: line number, digits, line
};

// Digits and numbers of a line are bounded: a count past this is clipped.
constexpr int64_t kNumberLimit = 2147483647;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsMark(char c) { return c == '!' || c == '$' || c == '&' || c == '-' || c == '.'; }
bool IsRequirement(char c) { return c == 'M' || c == 'C' || c == 'O' || c == 'F'; }

// Skips characters that are not digits and gives 0 for empty text. Clipping after each digit keeps
// the 64-bit value small enough for the next multiplication, however long the text is.
int32_t Number(const std::string& digits) {
  int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) continue;
    value = std::min<int64_t>(value * 10 + (c - '0'), kNumberLimit);
  }
  return static_cast<int32_t>(value);
}

// Zero padding makes text order agree with number order for non-negative values of up to seven
// digits: 20 becomes "0000020".
std::string Padded7(int32_t n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%07d", n);
  return buffer;
}

}  // namespace

// ---- the line reader ----

class CoSets::LineReader {
 public:
  // The body is held by reference and must outlive the reader. The increment starts from the one
  // stored in the set, and Run stores the final one back once the whole line has been read.
  LineReader(CoSets& set, const std::string& body) : set_(set), body_(body), ls_(set.LoopSequence()) {
    increment_ = set.increment_;
  }

  // Makes one pass per character and a last one with end set, in which the current state decides
  // whether the line may stop there. "{N1:>1+20[N1,M,1]" runs through loop header, loop id, the
  // three repeat states, increment, reference, segment id, requirement, after requirement and
  // maximum use, and is between items again after the "]".
  int32_t Run() {
    while (true) {
      const bool end = at_ >= body_.size();
      const char c = end ? '\0' : body_[at_];
      int32_t result = 0;
      switch (state_) {
        case State::kStart: result = Start(end, c); break;
        case State::kBetween: result = Between(end, c); break;
        case State::kArea: result = Area(end, c); break;
        case State::kIncrement: result = IncrementDigits(end, c); break;
        case State::kLoopOrdinal: result = LoopOrdinalDigits(end, c); break;
        // Both states share a handler; the header state merely marks that no character of the id
        // has been read, which changes the report for a line that ends there.
        case State::kLoopHeader:
        case State::kLoopId: result = LoopId(end, c); break;
        case State::kRepeat: result = Repeat(end, c); break;
        case State::kRepeatMore: result = RepeatMore(end, c); break;
        case State::kRepeatOne: result = RepeatOne(end, c); break;
        case State::kRepeatDigits: result = RepeatDigits(end, c); break;
        case State::kReference: result = Reference(end, c); break;
        case State::kSegmentId: result = SegmentId(end, c); break;
        case State::kMask: result = Mask(end, c); break;
        case State::kOrdinal: result = Ordinal(end, c); break;
        case State::kRequirement: result = Requirement(end, c); break;
        case State::kAfterRequirement: result = AfterRequirement(end, c); break;
        case State::kMaximumUse: result = MaximumUse(end, c); break;
        case State::kDone: return 0;
      }
      if (result < 0) return result;
      if (state_ == State::kDone) break;
      if (!reconsume_) ++at_;
      reconsume_ = false;
    }
    set_.increment_ = increment_;
    return 0;
  }

 private:
  enum class State {
    kStart,
    kBetween,
    kArea,
    kIncrement,
    kLoopOrdinal,
    kLoopHeader,
    kLoopId,
    kRepeat,
    kRepeatMore,
    kRepeatOne,
    kRepeatDigits,
    kReference,
    kSegmentId,
    kMask,
    kOrdinal,
    kRequirement,
    kAfterRequirement,
    kMaximumUse,
    kDone,
  };
  // Where an item begins: which extra report a character that cannot
  // start one gets.
  enum class Boundary { kStart, kAfterItem, kAfterArea };

  // Area marks and a loop header stand before the reference they belong to. They are gathered here
  // until its "]" is reached, and Complete then resets the whole struct.
  struct Pending {
    std::string areaMarks;
    bool opensLoop = false;
    std::string loopId;
    int32_t repeatCount = 0;
    std::string repeatText;
    int32_t loopOrdinal = 0;
    int32_t loopPosition = 0;
    std::string mark;
    std::string segmentId;
    std::string maskDigits;
    std::string ordinalDigits;
    std::string requirement;
    std::string maximumUse;
  };

  int32_t Fail(uint32_t code) { return set_.Report(code, {std::to_string(set_.lineNumber_), set_.line_}); }

  // The value of a line's digits; one too large is taken at the limit, with a warning.
  int32_t Count(const std::string& digits) {
    const int32_t value = Number(digits);
    // The limit written out exactly, with or without leading zeros, is a valid value and brings no
    // warning.
    if (value == kNumberLimit && digits.find_first_not_of('0') != std::string::npos &&
        digits.substr(digits.find_first_not_of('0')) != std::to_string(kNumberLimit) && set_.GetEngine())
      set_.GetEngine()->ReportError(kSevWarning, "oSets", 0, kMsgCountTooLarge,
                                    {std::to_string(set_.lineNumber_), digits, set_.line_});
    return value;
  }

  void Go(State state) { state_ = state; }
  // The current character is handled again in the new state.
  void Again(State state) {
    state_ = state;
    reconsume_ = true;
  }

  int32_t Start(bool end, char c) {
    if (end) {
      Go(State::kDone);
      return 0;
    }
    // Area adds one when the marks end, so a body that starts with "^" counts from 0. The first
    // area is number 1 in both cases.
    area_ = c == '^' ? 0 : 1;
    return Item(c, Boundary::kStart);
  }

  int32_t Between(bool end, char c) {
    if (end) {
      // A line may end here only with its loops closed. An empty body is accepted by Start and
      // gives a set without references.
      if (!loopStack_.empty() || depth_ > 0) return Fail(kMsgEndsWithLoopOpen);
      Go(State::kDone);
      return 0;
    }
    if (c == '}') {
      // depth_ counts the open braces, and the stack holds the references that opened them; both
      // go down together at a "}".
      if (depth_ == 0) return Fail(kMsgCloseWithoutLoop);
      --depth_;
      if (!loopStack_.empty()) loopStack_.pop_back();
      return 0;
    }
    return Item(c, Boundary::kAfterItem);
  }

  // A character that starts an item.
  int32_t Item(char c, Boundary boundary) {
    switch (c) {
      case '^':
        // Further "^" characters are collected by Area, so one arriving here directly after marks
        // does not start an item.
        if (boundary == Boundary::kAfterArea) break;
        pending_.areaMarks = "^";
        // With loop sequence off, positions start again from 0 in a new area.
        if (!ls_) position_ = 0;
        Go(State::kArea);
        return 0;
      case '+':
      case '-':
        sign_ = c == '-' ? -1 : 1;
        // An increment before an item may lead to a loop, a loop ordinal or a reference. Inside a
        // loop header inHeader_ restricts it to a reference.
        inHeader_ = false;
        Go(State::kIncrement);
        return 0;
      case '@': Go(State::kLoopOrdinal); return 0;
      case '[': Go(State::kReference); return 0;
      case '{': OpenLoop(false, 0); return 0;
      default: break;
    }
    // Two reports are made for a character between items or after area marks, a general one and
    // one for the place; at the start of the line the general one stands alone.
    const int32_t first = Fail(kMsgCannotStartItem);
    if (boundary == Boundary::kAfterItem) return Fail(kMsgBadAfterItem);
    if (boundary == Boundary::kAfterArea) return Fail(kMsgBadAfterArea);
    return first;
  }

  // With loop sequence on, the loop start uses up a position and an ordinal before its first
  // reference. From position 100, ordinal 5 and increment 100 the loop gets 200 and 6, and its
  // reference 300 and 7.
  void OpenLoop(bool ordinalGiven, int32_t ordinal) {
    ++depth_;
    pending_.opensLoop = true;
    if (ls_) {
      position_ = Add(position_, increment_);
      ordinal_ = ordinalGiven ? ordinal : Add(ordinal_, 1);
      pending_.loopOrdinal = ordinal_;
      pending_.loopPosition = position_;
    } else if (ordinalGiven) {
      // With loop sequence off the number is not kept for the loop but still moves the count:
      // after "@12{" the first reference gets 13 unless it names its own ordinal.
      ordinal_ = ordinal;
    }
    Go(State::kLoopHeader);
  }

  int32_t Area(bool end, char c) {
    if (end) return Fail(kMsgEndsAfterArea);
    if (c == '^') {
      pending_.areaMarks += '^';
      return 0;
    }
    // A run of marks counts as one area, however many "^" it has.
    ++area_;
    if (!ls_) {
      position_ = 0;
      // When the body opens with marks, the increment in force at that point is fixed as the first
      // one, before a written increment can change it.
      if (area_ == 1 && !firstSet_) SetFirst(increment_);
      // Later areas start again with the line's first increment, whatever the area before them
      // ended with. FormatLine relies on the same rule when it compares increments.
      if (area_ > 1 && firstSet_) increment_ = first_;
    }
    if (c == '}') {
      Fail(kMsgCannotStartItem);
      return Fail(kMsgBadAfterArea);
    }
    return Item(c, Boundary::kAfterArea);
  }

  void SetFirst(int32_t increment) {
    // The first call decides; later increments do not change the value that new areas start with.
    if (firstSet_) return;
    first_ = increment;
    firstSet_ = true;
  }

  int32_t IncrementDigits(bool end, char c) {
    if (end) return Fail(kMsgEndsInIncrement);
    if (IsDigit(c)) {
      digits_ += c;
      return 0;
    }
    // At least one digit is needed, and the character that ends the number must be able to follow
    // it in the present context.
    if (digits_.empty() || (c != '{' && c != '[' && c != '@') || (inHeader_ && c != '[')) return Fail(kMsgBadIncrement);
    // The increment stays in force for the following items until another one is written. With
    // "-50" each step lowers the position by 50.
    increment_ = sign_ * Count(digits_);
    // digits_ is shared by the increment, loop ordinal and repeat states, so it has to be empty
    // before the next number begins.
    digits_.clear();
    SetFirst(increment_);
    if (c == '{') OpenLoop(false, 0);
    if (c == '@') Go(State::kLoopOrdinal);
    if (c == '[') Go(State::kReference);
    return 0;
  }

  int32_t LoopOrdinalDigits(bool end, char c) {
    if (end) return Fail(kMsgEndsInLoopOrdinal);
    if (IsDigit(c)) {
      digits_ += c;
      return 0;
    }
    if (digits_.empty() || c != '{') return Fail(kMsgBadLoopOrdinal);
    const int32_t ordinal = Count(digits_);
    digits_.clear();
    OpenLoop(true, ordinal);
    return 0;
  }

  // After "{", the loop id, the repeat: "+" / "-" lead to an increment that
  // only a reference may follow.
  int32_t HeaderEnd(char c) {
    if (c == '[') {
      Go(State::kReference);
      return 0;
    }
    // The callers let only "[", "+" and "-" through, so what is left here is a sign.
    sign_ = c == '-' ? -1 : 1;
    inHeader_ = true;
    Go(State::kIncrement);
    return 0;
  }

  // The loop header after "{": a loop id (its first character in state
  // kLoopHeader), then ":" and a repeat, or the first reference.
  int32_t LoopId(bool end, char c) {
    const bool first = state_ == State::kLoopHeader;
    if (end) return Fail(first ? kMsgEndsAfterLoopOpen : kMsgEndsInLoopId);
    if (c == ':') {
      Go(State::kRepeat);
      return 0;
    }
    if (c == '[' || c == '+' || c == '-') {
      // A header without a repeat counts as one pass but leaves repeatText empty, so FormatLine
      // writes no ":" for it.
      pending_.repeatCount = 1;
      return HeaderEnd(c);
    }
    pending_.loopId += c;
    Go(State::kLoopId);
    return 0;
  }

  int32_t Repeat(bool end, char c) {
    if (end) return Fail(kMsgEndsInRepeat);
    if (IsDigit(c)) {
      // Assigning starts the number afresh with this digit; the following state appends the
      // others.
      digits_ = c;
      Go(State::kRepeatDigits);
      return 0;
    }
    if (c == '>') {
      Go(State::kRepeatMore);
      return 0;
    }
    return Fail(kMsgBadRepeat);
  }

  int32_t RepeatMore(bool end, char c) {
    if (end) return Fail(kMsgEndsInRepeat);
    // After ">" only "1" is accepted, so ">1" is the one open-ended repeat a header can carry.
    if (c != '1') return Fail(kMsgBadRepeat);
    Go(State::kRepeatOne);
    return 0;
  }

  int32_t RepeatOne(bool end, char c) {
    if (end) return Fail(kMsgEndsInRepeat);
    pending_.repeatCount = kUnboundedLoop;
    pending_.repeatText = ">1";
    if (c != '+' && c != '-' && c != '[') return Fail(kMsgBadRepeat);
    return HeaderEnd(c);
  }

  int32_t RepeatDigits(bool end, char c) {
    if (end) return Fail(kMsgEndsInRepeatDigits);
    if (IsDigit(c)) {
      digits_ += c;
      return 0;
    }
    // A repeat of 0 opens a loop all the same: the loop holds one pass.
    pending_.repeatCount = std::max(1, Count(digits_));
    // The digits are kept as written, so a repeat of "0" is written back as "0" although the count
    // is 1.
    pending_.repeatText = digits_;
    digits_.clear();
    if (c != '+' && c != '-' && c != '[') return Fail(kMsgBadRepeat);
    return HeaderEnd(c);
  }

  int32_t Reference(bool end, char c) {
    if (end) return Fail(kMsgEndsInSegmentId);
    // One mark may stand before the id. A second mark character is taken as the first character of
    // the id: "[.BEG" gives mark "." and id "BEG", "[..A" gives mark "." and id ".A".
    if (IsMark(c) && pending_.mark.empty() && !afterMark_) {
      pending_.mark = c;
      afterMark_ = true;
      return 0;
    }
    afterMark_ = false;
    pending_.segmentId = c;
    Go(State::kSegmentId);
    return 0;
  }

  // After the segment id or the mask digits or the ordinal digits.
  int32_t ReferencePart(char c) {
    // Mask and ordinal may come in either order, and the later one wins if a part is repeated, as
    // its digits are cleared on entry. The callers have checked the character, so anything that is
    // not "*", "@" or "," is the closing "]".
    if (c == '*') {
      pending_.maskDigits.clear();
      Go(State::kMask);
      return 0;
    }
    if (c == '@') {
      pending_.ordinalDigits.clear();
      ordinalGiven_ = true;
      Go(State::kOrdinal);
      return 0;
    }
    if (c == ',') {
      Go(State::kRequirement);
      return 0;
    }
    return Complete(c);
  }

  int32_t SegmentId(bool end, char c) {
    if (end) return Fail(kMsgEndsInSegmentId);
    if (c == ',' || c == ']' || c == '*' || c == '@') return ReferencePart(c);
    pending_.segmentId += c;
    return 0;
  }

  int32_t Mask(bool end, char c) {
    if (end) return Fail(pending_.maskDigits.empty() ? kMsgBadMask : kMsgEndsInMask);
    if (IsDigit(c)) {
      pending_.maskDigits += c;
      return 0;
    }
    // "*" must be followed by at least one digit before another part or the end of the reference.
    if (pending_.maskDigits.empty() || (c != '@' && c != ',' && c != ']')) return Fail(kMsgBadMask);
    return ReferencePart(c);
  }

  int32_t Ordinal(bool end, char c) {
    if (end) return Fail(pending_.ordinalDigits.empty() ? kMsgEndsAfterMaskOrdinal : kMsgEndsInOrdinal);
    if (IsDigit(c)) {
      pending_.ordinalDigits += c;
      return 0;
    }
    // As with the mask, an empty number is refused, so ordinalGiven_ stands for real digits by the
    // time Complete reads them.
    if (pending_.ordinalDigits.empty() || (c != '*' && c != ',' && c != ']')) return Fail(kMsgBadOrdinal);
    return ReferencePart(c);
  }

  int32_t Requirement(bool end, char c) {
    if (end) return Fail(kMsgEndsInRequirement);
    // The requirement may be left empty: "[BEG,,1]" goes straight on to the maximum use.
    if (c == ',') {
      Go(State::kMaximumUse);
      return 0;
    }
    if (!IsRequirement(c)) return Fail(kMsgBadRequirement);
    pending_.requirement = c;
    Go(State::kAfterRequirement);
    return 0;
  }

  int32_t AfterRequirement(bool end, char c) {
    if (end) return Fail(kMsgEndsInRequirement);
    if (c == ',') {
      Go(State::kMaximumUse);
      return 0;
    }
    if (c != ']') return Fail(kMsgBadAfterRequirement);
    return Complete(c);
  }

  int32_t MaximumUse(bool end, char c) {
    if (end) return Fail(kMsgEndsInMaximumUse);
    const bool first = pending_.maximumUse.empty();
    // ">" counts as part of the value in first place only; after that digits are expected until
    // the "]".
    if (IsDigit(c) || (first && c == '>')) {
      pending_.maximumUse += c;
      return 0;
    }
    if (first || c != ']') return Fail(kMsgBadMaximumUse);
    return Complete(c);
  }

  // At "]": the reference is made; the next character is between items.
  int32_t Complete(char) {
    // On a line where no increment has been written yet, the starting one becomes the first
    // increment here.
    SetFirst(increment_);
    // A written ordinal replaces the running one and the count goes on from it: "[BEG@5][CUR]"
    // gives 5 and 6.
    ordinal_ = ordinalGiven_ ? Count(pending_.ordinalDigits) : Add(ordinal_, 1);
    position_ = Add(position_, increment_);
    ++count_;
    MakeReference();
    // Without the reset the next reference would inherit the marks, loop header and requirement of
    // this one.
    pending_ = Pending();
    ordinalGiven_ = false;
    Go(State::kBetween);
    return 0;
  }

  static int32_t Add(int32_t a, int32_t b) {
    // The sum is made in 64 bits and clipped, so long lines with large increments cannot overflow
    // a position or an ordinal.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) + b, -kNumberLimit, kNumberLimit));
  }

  // Builds the reference from the pending item and the reader's counters. Complete must have
  // updated position, ordinal and count before, since they are copied here.
  void MakeReference() {
    auto reference = std::make_unique<CoSetsSegment>(set_.GetEngine(), set_.GetOwner(), &set_);
    CoSetsSegment& r = *reference;
    r.SetSetId(set_.GetSetId());
    r.segmentId_ = pending_.segmentId;
    r.requirement_ = pending_.requirement;
    r.maximumUse_ = pending_.maximumUse;
    r.mark_ = pending_.mark;
    r.maskNumber_ = Count(pending_.maskDigits);
    r.area_ = area_;
    r.position_ = position_;
    r.index_ = count_;
    r.SetOrdinal(ordinal_);
    r.areaMarks_ = pending_.areaMarks;
    // The count is at least 1 for a reference that opens a loop and 0 for one that does not.
    r.repeatCount_ = pending_.opensLoop ? std::max(1, pending_.repeatCount) : 0;
    r.repeatText_ = pending_.repeatText;
    r.loopId_ = pending_.loopId;
    r.depth_ = depth_;
    r.loopOrdinal_ = pending_.loopOrdinal;
    r.loopPosition_ = pending_.loopPosition;
    // The opener goes on the stack before the path is built, so it is part of its own path: an N3
    // loop inside an N1 loop gives "N1;N3" for the N3 reference too. The raw pointers stay valid
    // when references_ grows, because the objects themselves do not move.
    if (r.OpensLoop()) loopStack_.push_back(&r);
    if (!loopStack_.empty()) {
      std::string path;
      for (const CoSetsSegment* entry : loopStack_) {
        if (!path.empty()) path += ';';
        path += entry->segmentId_;
      }
      const CoSetsSegment* inner = loopStack_.back();
      r.loopPath_ = path;
      r.loopSegmentId_ = inner->segmentId_;
      r.loopId_ = inner->GetLoopId();
      // Members of a loop carry the position of the innermost loop. With loop sequence off a loop
      // has no position of its own, so that of its opening reference is used.
      r.loopPosition_ = ls_ ? inner->loopPosition_ : inner->position_;
    } else {
      r.loopId_.clear();
    }
    if (r.depth_ > 0) set_.AddLoopIndexEntry(r);
    // Keeps the highest reference ordinal seen, which need not be the last one when ordinals are
    // written out.
    set_.maximumOrdinal_ = std::max(set_.maximumOrdinal_, ordinal_);
    set_.references_.push_back(std::move(reference));
  }

  CoSets& set_;
  const std::string& body_;
  const bool ls_;
  size_t at_ = 0;
  bool reconsume_ = false;
  State state_ = State::kStart;
  int32_t position_ = 0;
  int32_t increment_ = kDefaultIncrement;
  int32_t sign_ = 1;
  int32_t ordinal_ = 0;
  int32_t first_ = 0;
  bool firstSet_ = false;
  int32_t area_ = 1;
  int32_t depth_ = 0;
  int32_t count_ = 0;
  bool inHeader_ = false;
  bool afterMark_ = false;
  bool ordinalGiven_ = false;
  std::string digits_;
  std::vector<CoSetsSegment*> loopStack_;
  Pending pending_;
};

// ---- the set ----

CoSets::CoSets(CoSefEngine* engine, CSefDocumentLink* owner)
    : CTypeTextHolder(engine, owner, ".SETS",
                      engine ? static_cast<CoTextObjTable*>(engine->GetTextSetsTable()) : nullptr) {}

CoSets::~CoSets() = default;

// The set id is also the record key, so both must change together.
void CoSets::SetSetId(const std::string& id) {
  parts_[0] = id;
  key_ = id;
}

// Without an owner document the flag counts as off. It decides whether loop starts have their own
// position and ordinal and whether positions run on across areas.
bool CoSets::LoopSequence() const { return GetOwner() && GetOwner()->GetStdFlag(StdFlag::kLoopSequence) != 0; }

int32_t CoSets::Report(uint32_t code, const std::vector<std::string>& args) {
  return GetEngine() ? GetEngine()->ReportError(kSevError, "oSets", 0, code, args) : FailureOfCode(code);
}

int32_t CoSets::PrepareForSave() {
  for (const auto& r : references_) {
    // The first reference that fails ends the preparation, and its result is passed on.
    const int32_t result = r->PrepareForSave();
    if (result < 0) return result;
  }
  return 0;
}

int32_t CoSets::ParseLine() {
  const size_t equals = line_.find('=');
  const std::vector<std::string> args = {std::to_string(lineNumber_), line_};
  if (equals == std::string::npos) return Report(kMsgNoEqualSign, args);
  if (equals == 0) return Report(kMsgNoSetId, args);
  // The id must be set before the body is read, because the reader copies it into the references
  // it makes.
  SetSetId(line_.substr(0, equals));
  references_.clear();
  loopIndex_.clear();
  maximumOrdinal_ = 0;
  const std::string body = line_.substr(equals + 1);
  LineReader reader(*this, body);
  const int32_t result = reader.Run();
  // A line that fails part way leaves no half-read list of references behind.
  if (result < 0) references_.clear();
  return result;
}

// Replays the reader's counting while it writes: expected ordinal, open braces, last position and
// current increment follow the values the reader would have at that point. A number is left out
// exactly where that replay arrives at it anyway, so a change to the counting here needs the same
// change in LineReader.
int32_t CoSets::FormatLine(std::string& out, int32_t flag) {
  const bool ls = LoopSequence();
  out = GetSetId();
  out += '=';
  int32_t expected = 1, depth = 0, last = 0, current = kDefaultIncrement;
  // The increment the reader starts a later area with (LS off).
  int32_t first = 0;
  bool firstSet = false;
  // Areas as the reader counts them: a body that starts with "^" is area 1.
  int32_t area = !references_.empty() && !references_.front()->areaMarks_.empty() ? 0 : 1;
  std::string text;
  auto writeIncrement = [&out](int32_t d) {
    // A negative number brings its own "-", so the sign is added for zero and above only.
    if (d >= 0) out += '+';
    out += std::to_string(d);
  };
  for (auto& owned : references_) {
    CoSetsSegment& r = *owned;
    const bool marks = !r.areaMarks_.empty();
    if (marks) {
      ++area;
      // Matches Area in the reader: a body that opens with marks fixes its first increment before
      // one is written.
      if (!ls && area == 1 && !firstSet) {
        first = current;
        firstSet = true;
      }
    }
    if (r.OpensLoop()) {
      // An opener starts a new loop at its own depth, so the loop open there is closed as well.
      // With two braces open, an opener of depth 2 writes one "}", one of depth 1 writes two, and
      // one of depth 3 none.
      if (depth >= r.depth_)
        for (int32_t n = depth - r.depth_ + 1; n > 0; --n) out += '}';
      // The marks follow the closing braces, because the reader refuses a "}" directly after "^".
      out += r.areaMarks_;
      if (ls) {
        // With loop sequence on, the loop start is a step of its own: its increment goes before
        // the "{", and the one for its first reference follows inside the header.
        const int32_t d = r.loopPosition_ - last;
        if (d != current) {
          writeIncrement(d);
          current = d;
        }
        if (!firstSet) {
          first = d;
          firstSet = true;
        }
        last = r.loopPosition_;
        // The ordinal is written when it differs from the next one in the count, and the count
        // then goes on from it.
        if (r.loopOrdinal_ != expected) {
          out += '@';
          out += std::to_string(r.loopOrdinal_);
          expected = r.loopOrdinal_;
        }
        // The check keeps the count from overflowing at the largest ordinal.
        if (expected < INT32_MAX) ++expected;
      }
      out += '{';
      // A loop id equal to the segment id of the opening reference is left out.
      if (!r.loopId_.empty() && r.loopId_ != r.segmentId_) out += r.loopId_;
      if (!r.repeatText_.empty()) {
        out += ':';
        out += r.repeatText_;
      }
      depth = r.depth_;
    } else {
      // A plain reference stays inside the loop of its depth, so just the deeper ones are closed:
      // from depth 2 to 1 takes one "}".
      if (depth > r.depth_) {
        for (int32_t n = depth - r.depth_; n > 0; --n) out += '}';
        depth = r.depth_;
      }
      out += r.areaMarks_;
    }
    int32_t d = r.position_ - last;
    int32_t against = current;
    if (marks && !ls) {
      // The reader has gone back to position 0 at the marks, so the step is the position itself
      // and not the distance from the last area.
      d = r.position_;
      // The reader starts a later area with the line's first increment.
      against = area > 1 && firstSet ? first : current;
    }
    // With a first increment of 100, a second area that starts at 100 needs no number, even if the
    // area before it ended in steps of 50.
    if (d != against) {
      writeIncrement(d);
      if (!firstSet) {
        first = d;
        firstSet = true;
      }
    }
    current = d;
    if (!firstSet) {
      first = current;
      firstSet = true;
    }
    // Takes the expected ordinal in and gets the one to expect next, so the count goes on behind a
    // reference with a differing ordinal.
    expected = r.SetOrdinalText(expected);
    r.FormatLine(text, flag);
    out += '[';
    out += text;
    out += ']';
    last = r.position_;
  }
  // Loops still open after the last reference are closed here, as the reader refuses a line with
  // open braces.
  for (; depth > 0; --depth) out += '}';
  return 0;
}

// Text keys are the set id, a comma and a digit, so the purpose of set 850 has the key "850,2".
// The kind is matched by its lower-case name, and a kind outside the table gives an empty key.
std::string CoSets::GetTextKey(int32_t kind) const {
  static const struct {
    const char* name;
    const char* code;
  } kCodes[] = {{"name or title", "0"}, {"functional group", "1"}, {"purpose", "2"},
                {"level 1 note", "3"},  {"level 2 note", "4"},     {"level 3 note", "5"}};
  const std::string name = ToLower(TextKindName(kind));
  for (const auto& row : kCodes)
    if (name == row.name) return GetSetId() + "," + row.code;
  return std::string();
}

// The set's own text comes first; the document's description for the set id stands in when there
// is none.
std::string CoSets::GetName() const {
  const std::string own = GetTextOfKind(kKindNameOrTitle);
  if (!own.empty() || !GetOwner()) return own;
  return GetOwner()->GetTransactionsetDescription(GetSetId());
}

int32_t CoSets::SetName(const std::string& text) {
  const std::string description = GetOwner() ? GetOwner()->GetTransactionsetDescription(GetSetId()) : std::string();
  // A text equal to the document's description is not stored as a text of the set.
  if (text == description) return 0;
  return SetTextOfKind(kKindNameOrTitle, text);
}

int32_t CoSets::GetSegmentReferenceByNum(int32_t index, CoSetsSegment** out) const {
  // *out is left as it was when no reference has this number, so callers need to preset it.
  if (CoSetsSegment* r = GetReference(index); r && out) *out = r;
  return 0;
}

CoSetsSegment* CoSets::GetReference(int32_t index) const {
  // Indexes count from 1; one outside the list gives null, which the loops and checks below use as
  // their end condition.
  return index >= 1 && index <= GetSegmentReferenceCount() ? references_[index - 1].get() : nullptr;
}

// The search runs through to the end, so the last reference wins if an ordinal occurs twice. *out
// is null when there is no match.
int32_t CoSets::FindSegmentReferenceByOrdinal(int32_t ordinal, CoSetsSegment** out) const {
  CoSetsSegment* found = nullptr;
  for (const auto& r : references_)
    if (r->GetOrdinal() == ordinal) found = r.get();
  if (out) *out = found;
  return 0;
}

CoSetsSegment* CoSets::ReferenceOfPath(const CTypeParser& object) const {
  const std::string& ordinal = object.GetPathPart(2);
  // A missing ordinal or one of 0 does not name a reference, and the search is skipped.
  if (ordinal.empty() || Number(ordinal) < 1) return nullptr;
  CoSetsSegment* found = nullptr;
  FindSegmentReferenceByOrdinal(Number(ordinal), &found);
  return found;
}

bool CoSets::SegmentKnown(const std::string& segmentId) const {
  auto* segments = GetEngine() ? static_cast<CoSegmentTable*>(GetEngine()->GetSegmentTable()) : nullptr;
  return segments && segments->FindSegment(segmentId);
}

int32_t CoSets::MatchSegments() {
  LogFormat(kSevNotify, 0, "CoSets::MatchSegments", __FILE__, __LINE__, "Number of Segment References in table = %d",
            GetSegmentReferenceCount());
  auto* segments = GetEngine() ? static_cast<CoSegmentTable*>(GetEngine()->GetSegmentTable()) : nullptr;
  if (!segments) return 0;
  for (const auto& r : references_) {
    CoSegment* segment = segments->FindSegment(r->GetSegmentId());
    if (!segment)
      GetEngine()->ReportError(kSevWarning, "oSets", 0, kMsgSegmentNotInSegs, {r->GetSegmentId(), GetSetId()});
    // The link is set for an unknown segment as well, with null, so that no earlier link stays in
    // place. An unknown segment brings a warning and does not fail the match.
    r->LinkSegment(segment);
  }
  return 0;
}

// Takes the texts of this set out of the map and leaves those of other sets. A record whose
// ordinal matches no reference is removed too, after a warning.
int32_t CoSets::MatchTexts(std::map<std::string, CoTextObj*>& texts) {
  for (auto it = texts.begin(); it != texts.end();) {
    CoTextObj* record = it->second;
    if (record->GetObjectId() != GetSetId()) {
      ++it;
      continue;
    }
    bool attached = false;
    if (record->GetRecordKind() == TextRecordKind::kSet) {
      AttachTextRecord(record, attached);
    } else {
      CoSetsSegment* r = nullptr;
      FindSegmentReferenceByOrdinal(Number(record->GetSegmentOrdinal()), &r);
      if (r)
        r->AttachText(record);
      else if (GetEngine())
        GetEngine()->ReportError(kSevWarning, "oSets", 0, kMsgTextOrdinalMissing, {record->GetKey()});
    }
    // erase gives the next entry; the iterator to the removed one may not be advanced.
    it = texts.erase(it);
  }
  return 0;
}

// ---- edits ----

std::unique_ptr<CoSetsSegment> CoSets::NewReference(const std::string& segmentId) {
  // The new reference is not in the list yet. The caller has to give it its context and ordinal
  // and then insert it, which sets the index.
  auto r = std::make_unique<CoSetsSegment>(GetEngine(), GetOwner(), this);
  r->SetSetId(GetSetId());
  r->SetSegmentId(segmentId);
  r->LinkSegmentById();
  return r;
}

void CoSets::Renumber() {
  // The edits find a reference's place through index_, so this must run after the list changes and
  // before an index is used again.
  for (size_t i = 0; i < references_.size(); ++i) references_[i]->index_ = static_cast<int32_t>(i + 1);
}

void CoSets::InsertAt(int32_t index, std::unique_ptr<CoSetsSegment> reference) {
  // An index out of range is moved to the nearest end; one past the last reference appends.
  index = std::clamp(index, 1, GetSegmentReferenceCount() + 1);
  references_.insert(references_.begin() + (index - 1), std::move(reference));
  Renumber();
}

void CoSets::AddLoopIndexEntry(const CoSetsSegment& r) {
  // The first reference with a loop path provides the entry, and later ones with that path are
  // ignored.
  if (r.loopPath_.empty() || loopIndex_.count(r.loopPath_)) return;
  LoopIndexEntry entry;
  entry.path = r.loopPath_;
  entry.area = r.area_;
  // Area 2 and position 100 give "00000020000100", which sorts by area first and by position
  // within it.
  entry.sortKey = Padded7(r.area_) + Padded7(r.position_);
  loopIndex_.emplace(r.loopPath_, std::move(entry));
}

// A loop ends before a change of area, a smaller depth or another opener of the same depth. With
// depths 0, 1, 1, 2, 1, 0 and an opener at index 2 the last member is 5; the inner loop at 4
// belongs to it.
int32_t CoSets::LastOfLoop(int32_t index) const {
  const CoSetsSegment* start = GetReference(index);
  if (!start) return index;
  int32_t last = index;
  for (int32_t k = index + 1; const CoSetsSegment* r = GetReference(k); ++k) {
    if (r->area_ != start->area_ || r->depth_ < start->depth_) break;
    if (r->depth_ == start->depth_ && r->OpensLoop()) break;
    last = k;
  }
  return last;
}

CoSetsSegment* CoSets::EnclosingOf(int32_t index) const {
  const CoSetsSegment* r = GetReference(index);
  if (!r) return nullptr;
  // Looks back for the nearest reference of smaller depth. That is the one just outside the loop
  // and need not be a loop opener itself; at depth 0 there is none.
  for (int32_t k = index - 1; k >= 1; --k)
    if (references_[k - 1]->depth_ < r->depth_) return references_[k - 1].get();
  return nullptr;
}

int32_t CoSets::AppendSegmentReference(const std::string& segmentId, CoSetsSegment** made) {
  if (made) *made = nullptr;
  if (!SegmentKnown(segmentId)) return Report(kMsgSegmentUnknown, {segmentId});
  auto r = NewReference(segmentId);
  if (references_.empty()) {
    r->area_ = 1;
    r->position_ = kDefaultIncrement;
    r->depth_ = 0;
  } else {
    // A new last reference takes its surroundings from the one before it, so appending after a
    // loop member extends that loop.
    r->CopyContext(*references_.back());
  }
  // References already present keep their ordinals, because paths and texts find them by these
  // numbers; the new one gets an ordinal from NextOrdinal instead.
  r->SetOrdinal(NextOrdinal());
  CoSetsSegment* raw = r.get();
  const int32_t index = GetSegmentReferenceCount() + 1;
  InsertAt(index, std::move(r));
  if (index > 1) PlacePosition(index);
  UpdateLoopPositions();
  if (made) *made = raw;
  return 0;
}

int32_t CoSets::InsertSegmentReference(CoSetsSegment* at, const std::string& segmentId, bool before,
                                       CoSetsSegment** made) {
  if (made) *made = nullptr;
  if (!at || at->set_ != this) return 0;
  if (!SegmentKnown(segmentId)) return Report(kMsgSegmentUnknown, {segmentId});
  auto r = NewReference(segmentId);
  // A reference put before a loop opener belongs outside that loop, so its context comes from the
  // reference enclosing the loop, if there is one. In the other cases it joins the surroundings of
  // the reference it is placed beside.
  const CoSetsSegment* context = at;
  if (at->OpensLoop() && before)
    if (const CoSetsSegment* outer = EnclosingOf(at->index_)) context = outer;
  r->CopyContext(*context);
  if (context == at && at->OpensLoop() && before) {
    // No reference encloses the loop: the new one stands outside every loop.
    r->depth_ = at->depth_ - 1;
    if (r->depth_ <= 0) {
      r->depth_ = 0;
      r->loopId_.clear();
      r->loopPath_.clear();
      r->loopSegmentId_.clear();
    }
  }
  r->SetOrdinal(NextOrdinal());
  // Before the first reference of an area it opens the area.
  if (before && context == at) {
    // The marks must stand on the first reference of the area, so they move to the new one.
    r->areaMarks_ = at->areaMarks_;
    at->areaMarks_.clear();
  }
  CoSetsSegment* raw = r.get();
  // The index is taken before the insertion, which renumbers the list and changes at->index_.
  const int32_t index = before ? at->index_ : at->index_ + 1;
  InsertAt(index, std::move(r));
  PlacePosition(index);
  UpdateLoopPositions();
  if (made) *made = raw;
  return 0;
}

int32_t CoSets::InsertSegmentReferenceAfterLoop(CoSetsSegment* loop, const std::string& segmentId,
                                                CoSetsSegment** made) {
  if (made) *made = nullptr;
  // An unknown segment returns 0 without a report here, with *made left null.
  if (!loop || loop->set_ != this || !loop->OpensLoop() || !SegmentKnown(segmentId)) return 0;
  auto r = NewReference(segmentId);
  const CoSetsSegment* outer = EnclosingOf(loop->index_);
  r->CopyContext(outer ? *outer : *loop);
  if (!outer) {
    // With nothing around the loop the context was copied from the loop itself, so the depth is
    // lowered by one and the loop data dropped at depth 0.
    r->depth_ = std::max(0, loop->depth_ - 1);
    if (r->depth_ == 0) {
      r->loopId_.clear();
      r->loopPath_.clear();
      r->loopSegmentId_.clear();
    }
  }
  r->SetOrdinal(NextOrdinal());
  CoSetsSegment* raw = r.get();
  // The whole loop is skipped, including the loops inside it, so that the new reference does not
  // split it.
  const int32_t index = LastOfLoop(loop->index_) + 1;
  InsertAt(index, std::move(r));
  PlacePosition(index);
  UpdateLoopPositions();
  if (made) *made = raw;
  return 0;
}

// Opens a loop one level below the given reference and directly behind it. The new reference is
// its sole member at first and has an unbounded repeat.
int32_t CoSets::InsertLoop(CoSetsSegment* at, const std::string& segmentId, CoSetsSegment** made) {
  if (made) *made = nullptr;
  if (!at || at->set_ != this) return 0;
  if (!SegmentKnown(segmentId)) return Report(kMsgSegmentUnknown, {segmentId});
  auto r = NewReference(segmentId);
  r->CopyContext(*at);
  r->repeatText_ = ">1";
  r->repeatCount_ = kUnboundedLoop;
  r->depth_ = at->depth_ + 1;
  r->loopId_ = segmentId;
  r->loopSegmentId_ = segmentId;
  r->loopPath_ = at->loopPath_.empty() ? segmentId : at->loopPath_ + ";" + segmentId;
  // With loop sequence on the loop takes its ordinal before the reference does, which is the order
  // in which the reader counts them.
  if (LoopSequence()) r->loopOrdinal_ = NextOrdinal();
  r->SetOrdinal(NextOrdinal());
  CoSetsSegment* raw = r.get();
  const int32_t index = at->index_ + 1;
  InsertAt(index, std::move(r));
  PlacePosition(index);
  // Placed before this call, because the sort key of the entry contains the position.
  AddLoopIndexEntry(*raw);
  UpdateLoopPositions();
  if (made) *made = raw;
  return 0;
}

// Adds a loop of the same depth behind the whole given loop, inside the same surroundings.
int32_t CoSets::InsertLoopAtLoop(CoSetsSegment* loop, const std::string& segmentId, CoSetsSegment** made) {
  if (made) *made = nullptr;
  if (!loop || loop->set_ != this) return 0;
  if (!loop->OpensLoop()) return Report(kMsgNotALoop, {std::to_string(loop->index_)});
  // A loop beside this one needs a reference before it outside it.
  if (!EnclosingOf(loop->index_)) return Report(kMsgNotALoop, {std::to_string(loop->index_)});
  if (!SegmentKnown(segmentId)) return Report(kMsgSegmentUnknown, {segmentId});
  auto r = NewReference(segmentId);
  r->CopyContext(*loop);
  r->repeatText_ = ">1";
  r->repeatCount_ = kUnboundedLoop;
  r->depth_ = loop->depth_;
  r->loopId_ = segmentId;
  r->loopSegmentId_ = segmentId;
  const size_t cut = loop->loopPath_.rfind(';');
  // The last part of the path is replaced: beside "N1;N3" a PO1 loop gets "N1;PO1", and a path
  // without ";" becomes the segment id alone.
  r->loopPath_ = cut == std::string::npos ? segmentId : loop->loopPath_.substr(0, cut + 1) + segmentId;
  if (LoopSequence()) r->loopOrdinal_ = NextOrdinal();
  r->SetOrdinal(NextOrdinal());
  CoSetsSegment* raw = r.get();
  const int32_t index = LastOfLoop(loop->index_) + 1;
  InsertAt(index, std::move(r));
  PlacePosition(index);
  AddLoopIndexEntry(*raw);
  UpdateLoopPositions();
  if (made) *made = raw;
  return 0;
}

int32_t CoSets::DuplicateSegmentReference(CoSetsSegment* reference, CoSetsSegment** made) {
  if (made) *made = nullptr;
  if (!reference || reference->set_ != this) return 0;
  const int32_t from = reference->index_;
  // Duplicating a loop opener copies the loop with its inner loops; another reference is copied
  // alone.
  const int32_t to = reference->OpensLoop() ? LastOfLoop(from) : from;
  std::vector<std::unique_ptr<CoSetsSegment>> copies;
  for (int32_t k = from; k <= to; ++k) {
    const CoSetsSegment& original = *references_[k - 1];
    auto copy = NewReference(original.segmentId_);
    copy->CopyFields(original);
    copy->LinkSegment(original.GetSegment());
    copy->CopyOverridesFrom(original);
    // The copies need ordinals of their own, or a search by ordinal could land on the copy instead
    // of the original.
    if (copy->OpensLoop() && LoopSequence()) copy->loopOrdinal_ = NextOrdinal();
    copy->SetOrdinal(NextOrdinal());
    copies.push_back(std::move(copy));
  }
  CoSetsSegment* first = copies.front().get();
  // The copies are collected first and inserted together behind the original range, so indexes
  // stay fixed while the originals are read.
  references_.insert(references_.begin() + to, std::make_move_iterator(copies.begin()),
                     std::make_move_iterator(copies.end()));
  Renumber();
  UpdateLoopPositions();
  if (made) *made = first;
  return 0;
}

int32_t CoSets::MoveSegmentReference(CoSetsSegment* reference, int32_t index) {
  if (!reference || reference->set_ != this) return 0;
  const int32_t old = reference->index_;
  // A target outside the list or equal to the present place changes nothing.
  if (index < 1 || index > GetSegmentReferenceCount() || index == old) return 0;
  std::unique_ptr<CoSetsSegment> taken = std::move(references_[old - 1]);
  references_.erase(references_.begin() + (old - 1));
  references_.insert(references_.begin() + (index - 1), std::move(taken));
  Renumber();
  // The moved reference takes area, depth and loop data from the one now before it, or from its
  // follower when it has become the first.
  const CoSetsSegment* neighbour = index > 1 ? GetReference(index - 1) : GetReference(index + 1);
  if (neighbour) {
    reference->area_ = neighbour->area_;
    reference->depth_ = neighbour->depth_;
    reference->loopId_ = neighbour->loopId_;
    reference->loopPath_ = neighbour->loopPath_;
    reference->loopSegmentId_ = neighbour->loopSegmentId_;
  }
  // At the lower index stands the moved reference itself if it went towards the start, and
  // otherwise the follower that slid into its old place.
  PlacePosition(std::min(old, index));
  // Moved towards the end it is placed at its new index too, so that the
  // positions keep ascending.
  if (index > old) PlacePosition(index);
  UpdateLoopPositions();
  return 0;
}

// The neighbours are neither checked nor moved, so keeping the order is up to the caller; the loop
// positions that depend on this one are refreshed.
int32_t CoSets::SetSegmentReferencePosition(CoSetsSegment* reference, int32_t position) {
  if (!reference || reference->set_ != this || reference->position_ == position) return 0;
  reference->position_ = position;
  UpdateLoopPositions();
  return 0;
}

int32_t CoSets::RemoveSegmentReference(int32_t index) {
  const CoSetsSegment* r = GetReference(index);
  if (!r) return 0;
  // The members behind an opener depend on it for their loop, so it cannot go alone; RemoveLoop
  // takes the whole loop.
  if (r->OpensLoop()) return Report(kMsgRemovesLoopStart, {std::to_string(index)});
  references_.erase(references_.begin() + (index - 1));
  Renumber();
  UpdateLoopPositions();
  return 0;
}

int32_t CoSets::RemoveLoop(int32_t index) {
  int32_t removed = 0;
  return RemoveLoop(index, removed);
}

int32_t CoSets::RemoveLoop(int32_t index, int32_t& removed) {
  removed = 0;
  const CoSetsSegment* r = GetReference(index);
  if (!r) return Report(kMsgNoReferenceAtIndex, {std::to_string(index)});
  if (!r->OpensLoop()) return Report(kMsgNotALoop, {std::to_string(index)});
  const int32_t last = LastOfLoop(index);
  // Index 4 with last member 7 removes four references. The end iterator lies one past the last
  // member, as erase expects.
  removed = last - index + 1;
  references_.erase(references_.begin() + (index - 1), references_.begin() + last);
  Renumber();
  UpdateLoopPositions();
  return 0;
}

// ---- positions ----

void CoSets::PlaceAfter(CoSetsSegment& r, int32_t q, int32_t s) {
  // q is the position before and s the step. With 100 and 50 an opener under loop sequence gets
  // 150 for the loop and 200 for itself; without it both are 150, as is a plain reference.
  if (r.OpensLoop()) {
    if (LoopSequence()) {
      r.loopPosition_ = q + s;
      r.position_ = q + 2 * s;
    } else {
      r.loopPosition_ = r.position_ = q + s;
    }
  } else {
    r.position_ = q + s;
  }
}

// Finds a position for reference k between its neighbours and moves followers only when there is
// no gap. The list must be renumbered before and the reference already in its place;
// UpdateLoopPositions has to follow, as other members of the loop are not touched here.
void CoSets::PlacePosition(int32_t k) {
  CoSetsSegment* r = GetReference(k);
  if (!r) return;
  const bool ls = LoopSequence();
  if (k == 1) {
    if (GetSegmentReferenceCount() == 1) {
      r->position_ = kDefaultIncrement;
      return;
    }
    // The first reference takes the area marks of the one it came before.
    CoSetsSegment* second = GetReference(2);
    // Marks the new first reference already has are kept and the second is left alone.
    if (r->areaMarks_.empty()) {
      r->areaMarks_ = second->areaMarks_;
      second->areaMarks_.clear();
    }
    // Half of the second position is free and at least 1 from a value of 2 upwards: 100 gives 50.
    if (second->position_ >= 2) {
      r->position_ = second->position_ / 2;
      if (r->OpensLoop()) r->loopPosition_ = r->position_;
      return;
    }
    // No room before the second: this one takes the first increment and the
    // followers are placed after it one by one.
    r->position_ = kDefaultIncrement;
    if (r->OpensLoop()) r->loopPosition_ = r->position_;
    int32_t q = r->position_;
    for (int32_t n = 2; CoSetsSegment* next = GetReference(n); ++n) {
      const int32_t at = next->OpensLoop() && ls ? next->loopPosition_ : next->position_;
      // The pushing ends at the first follower that already lies behind the last placed one, so
      // the rest keep their positions.
      if (at > q) break;
      PlaceAfter(*next, q, kDefaultIncrement);
      q = next->position_;
    }
    return;
  }
  // After the loop q is the position before k and s the last step taken: with 100, 200 and 250
  // before it, q is 250 and s is 50. For an opener under loop sequence the step is its distance
  // from the loop's position.
  int32_t previous = 0, q = 0, s = 0;
  for (int32_t n = 1; n < k; ++n) {
    const CoSetsSegment* p = GetReference(n);
    if (!p) return;
    s = p->OpensLoop() && ls ? p->position_ - p->loopPosition_ : p->position_ - previous;
    q = p->position_;
    previous = p->position_;
  }
  // With LS off every area numbers its positions from the start: a
  // reference that opens an area is placed from 0, and the placing never
  // pushes the references of the next area.
  if (!ls && GetReference(k - 1)->area_ != r->area_) {
    q = 0;
    s = kDefaultIncrement;
  }
  while (true) {
    CoSetsSegment* next = GetReference(k + 1);
    // The start of the next area counts as the end of the list, so the step can be used in full.
    if (next && !ls && next->area_ != r->area_) next = nullptr;
    if (!next) {
      PlaceAfter(*r, q, s);
      return;
    }
    // Under loop sequence a loop's own position comes before that of its opener, so it is the
    // limit to stay below.
    const int32_t n = next->OpensLoop() && ls ? next->loopPosition_ : next->position_;
    // The usual step fits: with q 200, s 100 and the next at 400 the reference gets 300.
    if (q + s < n) {
      r->position_ = q + s;
      if (r->OpensLoop()) r->loopPosition_ = r->position_;
      return;
    }
    // The step is too large but there is a gap, so the middle is taken: between 200 and 250 that
    // is 225.
    if (n - q > 1) {
      r->position_ = q + (n - q) / 2;
      if (r->OpensLoop()) r->loopPosition_ = r->position_;
      return;
    }
    // No whole number lies between, so this reference takes the step regardless and the next one
    // is placed again after it. With 200 and 201 and a step of 100 it gets 300, and the loop goes
    // on with the follower until one finds room or the list ends.
    PlaceAfter(*r, q, s);
    q = r->position_;
    r = next;
    ++k;
  }
}

// Gives loop members the position of their innermost loop, which edits can have changed. With loop
// sequence off, an opener at 100 and a member at 200 both get 100. The stack holds the starts of
// the loops around the current reference.
void CoSets::UpdateLoopPositions() {
  const bool ls = LoopSequence();
  std::vector<CoSetsSegment*> stack;
  const CoSetsSegment* firstRef = GetReference(1);
  if (!firstRef) return;
  int32_t previousDepth = 0;
  for (auto& owned : references_) {
    CoSetsSegment& r = *owned;
    if (r.depth_ < firstRef->depth_) break;
    if (r.depth_ == 0) {
      previousDepth = 0;
      // Entries left on the stack do no harm: the next opener pops those of its own depth and
      // deeper.
      continue;
    }
    while (!stack.empty() && stack.back()->depth_ > r.depth_) stack.pop_back();
    // An opener of the same depth begins a sibling loop, so the one before it has ended.
    if (!stack.empty() && stack.back()->depth_ == r.depth_ && r.OpensLoop()) stack.pop_back();
    // A rise in depth counts as a loop start even when the reference is not an opener, so that
    // deeper references have an entry to refer to.
    if (r.depth_ > previousDepth || r.OpensLoop()) stack.push_back(&r);
    if (!stack.empty()) r.loopPosition_ = ls ? stack.back()->loopPosition_ : stack.back()->position_;
    previousDepth = r.depth_;
  }
}

}  // namespace tolvex::editor
