/*
 * Reads one .SETS line, an id, "=" and a body of bracketed segment references grouped into loops
 * by braces, and can write the same line back. CoSets::ParseLine empties the set, takes the id and
 * hands the body to CSetsReader, which walks it once and appends a CoSetsSegment for every
 * reference, with its area, position, ordinal and loop path worked out. The reader writes straight
 * into the set's reference list, loop table and current position increment, so a failed read ends
 * with the set cleared again. FormatLine replays the reader's ordinal counting to decide which
 * ordinals must be spelled out. The lookups and the text pass work on the finished references, so
 * they need a parsed line first.
 */
#include "Tolvex_SEF/model/sets/oSets.h"

#include <algorithm>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "platform/base/text.h"
#include "platform/ole/variant.h"

namespace tolvex::sef {

namespace {
// Compares plain characters, so a negative char is simply no digit; std::isdigit would need a cast
// to unsigned char first.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// "-" counts as a mark only directly after "["; outside the brackets the same character starts a
// negative increment.
bool IsReferenceMark(char c) { return c == '!' || c == '$' || c == '&' || c == '-' || c == '.'; }
// Numbers of a line stay inside 32 bits whatever its increments are.
int32_t SatAdd(int32_t a, int32_t b) {
  // The sum is made in 64 bits and then clamped, so 2147483647 + 1 stays 2147483647 where a 32-bit
  // signed addition would be undefined.
  const int64_t v = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

// The reader of one .SETS line body: a character machine whose parts
// (loop header, increment, loop ordinal, reference, requirement, maximum use)
// take their own characters.
class CSetsReader {
 public:
  // Keeps a reference to the line, not a copy, so the text must outlive the reader and stay
  // unchanged while it runs. A set without a document is read as if the "L" flag were off.
  CSetsReader(CoSets& set, const std::string& line, size_t bodyStart)
      : set_(set), s_(line), n_(line.size()), i_(bodyStart), bodyStart_(bodyStart) {
    CSefDocument* doc = set.GetDocument();
    ls_ = doc && doc->GetStdFlag('L') != 0;
    document_ = dynamic_cast<CSefDocument*>(doc);
  }

  // Each turn handles one "}", one run of "^", or a whole chain that ends in a reference:
  // Increment may pass on to LoopOrdinal or OpenLoop, and these end in Reference and Build.
  // Returns 0 only when the text is used up with all loops closed, otherwise the negative status
  // of the first part that failed.
  int32_t Run() {
    enum { kBodyStart, kAfterArea, kAfterClose } boundary = kBodyStart;
    for (;;) {
      if (i_ >= n_) {
        if (depth_ > 0) return Fail(kSetsLoopsOpen);
        return 0;
      }
      int32_t status = 0;
      switch (s_[i_]) {
        case '}':
          if (depth_ == 0) return Fail(kSetsCloseWithoutLoop);
          --depth_;
          // depth_ rises at "{" but open_ gains its entry only in Build, when the loop's first
          // reference exists. Both are back in step by the time control returns here, so they
          // shrink together.
          if (!open_.empty()) open_.pop_back();
          ++i_;
          boundary = kAfterClose;
          continue;
        case '^':
          status = AreaMark();
          if (status < 0) return status;
          boundary = kAfterArea;
          continue;
        case '+':
        case '-': status = Increment(false); break;
        case '@': status = LoopOrdinal(); break;
        case '{': status = OpenLoop(true); break;
        case '[': status = Reference(); break;
        default: {
          int32_t r = Fail(kSetsUnexpected);
          if (boundary == kAfterArea) r = Fail(kSetsUnexpectedAfterArea);
          if (boundary == kAfterClose) r = Fail(kSetsUnexpectedAfterClose);
          return r;
        }
      }
      if (status < 0) return status;
      // Every part above ends after the "]" of a reference.
      boundary = kAfterClose;
    }
  }

 private:
  // The result is negative even when SetsReport itself returns success, because the top bit is set
  // over the message number. Callers rely on this: they stop only on a status below 0.
  int32_t Fail(uint32_t code) {
    int32_t r = SetsReport(set_.GetDocument(), set_.GetEngine(), 3, code, {std::to_string(set_.GetLineNumber()), s_});
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | MessageNumber(code));
  }

  // A warning: the count is kept at its largest and the line read on.
  void NoteCount(const std::string& digits) {
    if (CountTooLarge(digits))
      SetsReport(set_.GetDocument(), set_.GetEngine(), 2, kCountTooLarge,
                 {std::to_string(set_.GetLineNumber()), digits, s_});
  }

  // Latches the increment in force when the first area gets going, and later calls change nothing.
  // A body starting "[" latches the default 10, one starting "+20[" latches 20. AreaMark puts this
  // value back for later areas.
  void NoteFirstIncrement() {
    if (firstNoted_) return;
    firstNoted_ = true;
    firstIncrement_ = set_.positionIncrement_;
  }

  // A run of "^": the next area begins.
  int32_t AreaMark() {
    size_t j = i_;
    while (j < n_ && s_[j] == '^') ++j;
    // The whole run is kept as one marker and moves the area by one, however many "^" it has. The
    // marker waits for the next reference built, so that FormatLine can write it back.
    tableMarker_.assign(s_, i_, j - i_);
    if (j >= n_) return Fail(kSetsEndsAfterArea);
    // A body that starts with "^" stays in area 1.
    if (i_ != bodyStart_) ++area_;
    // Without the "L" flag each area numbers its positions afresh. In "[A]+5[B]^[C]" A is at 10
    // and B at 15; the mark sets the position to 0 and the increment back to 10, so C is at 10.
    // With the flag, position and increment run on across areas. The ordinal runs on in both
    // cases.
    if (!ls_) {
      position_ = 0;
      if (area_ == 1)
        NoteFirstIncrement();
      else if (firstNoted_)
        set_.positionIncrement_ = firstIncrement_;
    }
    i_ = j;
    return 0;
  }

  // "+n" or "-n" before "[", "{" or "@".
  int32_t Increment(bool inHeader) {
    const int32_t sign = s_[i_] == '-' ? -1 : 1;
    ++i_;
    if (i_ >= n_ || !IsDigit(s_[i_])) return Fail(kSetsBadIncrement);
    const size_t d = i_;
    while (i_ < n_ && IsDigit(s_[i_])) ++i_;
    const std::string digits = s_.substr(d, i_ - d);
    if (i_ >= n_) return Fail(kSetsEndsInIncrement);
    const char c = s_[i_];
    if (c != '[' && c != '{' && c != '@') return Fail(kSetsBadIncrement);
    // A loop opens only in front of a reference: a loop header is followed
    // by its first reference.
    if (inHeader && c != '[') return Fail(kSetsBadIncrement);
    // The increment stays in force for later references, not just the next one: "[A]+20[B][C]"
    // gives positions 10, 30 and 50.
    set_.positionIncrement_ = sign * SetsAtoi(digits);
    incrementSign_ = sign;
    NoteFirstIncrement();
    if (c == '[') {
      incrementText_ = digits;
      return Reference();
    }
    // With the "L" flag the loop header takes a position and an ordinal of its own, and its
    // increment text is kept apart from that of the reference. Without the flag the header takes
    // neither, so the text is stored as the first reference's increment, and FormatLine writes it
    // behind the header with the same effect.
    if (ls_) {
      headerIncrementText_ = digits;
      headerIncrementSign_ = sign;
      position_ = SatAdd(position_, set_.positionIncrement_);
      ordinal_ = SatAdd(ordinal_, 1);
      loopOrdinalNote_ = ordinal_;
    } else {
      incrementText_ = digits;
    }
    if (c == '{') return OpenLoop(false);
    return LoopOrdinal();
  }

  // "@n" before "{".
  int32_t LoopOrdinal() {
    ++i_;
    if (i_ >= n_ || !IsDigit(s_[i_])) return Fail(kSetsBadLoopOrdinal);
    const size_t d = i_;
    while (i_ < n_ && IsDigit(s_[i_])) ++i_;
    const std::string digits = s_.substr(d, i_ - d);
    if (i_ >= n_) return Fail(kSetsEndsInLoopOrdinal);
    if (s_[i_] != '{') return Fail(kSetsBadLoopOrdinal);
    const int32_t n = SetsAtoi(digits);
    // The counter is set to n itself, so the loop's first reference gets n + 1 unless it names its
    // own ordinal: in "@7{[N1]" N1 has ordinal 8.
    ordinal_ = n;
    loopOrdinalText_ = digits;
    if (ls_) {
      loopOrdinalNote_ = n;
      position_ = SatAdd(position_, set_.positionIncrement_);
    }
    return OpenLoop(false);
  }

  // "{", the loop header, then the loop's first reference.
  int32_t OpenLoop(bool countsInLoopSequence) {
    ++i_;
    ++depth_;
    opensLoop_ = true;
    // Only a bare "{" is counted here; after "+n" or "@n" the callers have already moved the
    // counters. For "[ST]+20[BEG]{[N1]" BEG is at position 30 with ordinal 2. With the "L" flag
    // the loop takes 50 and 3, and N1 gets 70 and 4; without it N1 gets 50 and 3.
    if (countsInLoopSequence && ls_) {
      position_ = SatAdd(position_, set_.positionIncrement_);
      ordinal_ = SatAdd(ordinal_, 1);
      loopOrdinalNote_ = ordinal_;
    }
    if (i_ >= n_) return Fail(kSetsEndsInLoopId);
    while (i_ < n_ && s_[i_] != ':' && s_[i_] != '[' && s_[i_] != '+' && s_[i_] != '-') loopId_ += s_[i_++];
    if (i_ >= n_) return Fail(kSetsEndsInLoopId);
    if (s_[i_] == ':') {
      ++i_;
      if (i_ >= n_) return Fail(kSetsEndsAfterColon);
      if (s_[i_] == '>') {
        ++i_;
        if (i_ >= n_) return Fail(kSetsEndsAfterColon);
        if (s_[i_] != '1') return Fail(kSetsBadRepeat);
        ++i_;
        if (i_ >= n_) return Fail(kSetsEndsAfterColon);
        repeatText_ = ">1";
        // The text ">1" is the only form with ">" that passes; ">10" fails at the check below,
        // since "0" is none of the characters that may follow. The large number stands for a
        // repeat without a fixed limit, and the text is kept for writing back.
        repeat_ = 99999999;
      } else if (IsDigit(s_[i_])) {
        const size_t d = i_;
        while (i_ < n_ && IsDigit(s_[i_])) ++i_;
        if (i_ >= n_) return Fail(kSetsEndsInRepeat);
        repeatText_ = s_.substr(d, i_ - d);
        NoteCount(repeatText_);
        repeat_ = SetsAtoi(repeatText_);
      } else {
        return Fail(kSetsBadRepeat);
      }
      if (s_[i_] != '[' && s_[i_] != '+' && s_[i_] != '-') return Fail(kSetsBadRepeat);
    } else {
      // A header without ":" repeats once. Its repeat text stays empty, so FormatLine does not add
      // a ":1" the line never had.
      repeat_ = 1;
    }
    if (s_[i_] == '[') return Reference();
    return Increment(true);
  }

  // "[" mark id *mask @ordinal ,requirement ,maximum use "]".
  int32_t Reference() {
    // Collects all parts in locals and touches the counters only after the "]" is found, so a
    // malformed reference never reaches Build.
    ++i_;
    std::string mark, id, maskDigits, ordinalDigits, requirement, maximumUse;
    bool hasOrdinal = false;
    if (i_ >= n_) return Fail(kSetsEndsInSegmentId);
    if (IsReferenceMark(s_[i_])) {
      mark.assign(1, s_[i_++]);
      if (i_ >= n_) return Fail(kSetsEndsInSegmentId);
    }
    id += s_[i_++];
    while (i_ < n_ && s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '*' && s_[i_] != '@') id += s_[i_++];
    if (i_ >= n_) return Fail(kSetsEndsInSegmentId);

    enum { kAfterId, kAfterMask, kAfterOrdinal } where = kAfterId;
    // Mask and ordinal may come in either order, as in "[N1*2@5]" or "[N1@5*2]", but the same part
    // may not follow itself directly.
    while (s_[i_] == '*' || s_[i_] == '@') {
      if (s_[i_] == '*') {
        if (where == kAfterMask) return Fail(kSetsBadMask);
        ++i_;
        if (i_ >= n_ || !IsDigit(s_[i_])) return Fail(kSetsBadMask);
        const size_t d = i_;
        while (i_ < n_ && IsDigit(s_[i_])) ++i_;
        maskDigits = s_.substr(d, i_ - d);
        if (i_ >= n_) return Fail(kSetsEndsInMask);
        where = kAfterMask;
        if (s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '@') return Fail(kSetsBadMask);
      } else {
        if (where == kAfterOrdinal) return Fail(kSetsBadOrdinal);
        const bool afterMask = where == kAfterMask;
        ++i_;
        if (i_ >= n_) return Fail(afterMask ? kSetsEndsAfterMaskAt : kSetsEndsInOrdinal);
        // A bare "@" is accepted when no mask stands right before it. It leaves hasOrdinal false,
        // so the reference is counted on like one without "@".
        if (IsDigit(s_[i_])) {
          const size_t d = i_;
          while (i_ < n_ && IsDigit(s_[i_])) ++i_;
          ordinalDigits = s_.substr(d, i_ - d);
          hasOrdinal = true;
          if (i_ >= n_) return Fail(kSetsEndsInOrdinal);
        } else if (afterMask) {
          return Fail(kSetsBadOrdinal);
        }
        where = kAfterOrdinal;
        if (s_[i_] != ',' && s_[i_] != ']' && s_[i_] != '*') return Fail(kSetsBadOrdinal);
      }
    }

    // Either part may be left out: "[ST,M]" has only a requirement, "[ST,,>1]" only a maximum use.
    // Text that ends right after the first "," is treated as having a second one and so fails as a
    // bad maximum use, without reading past the end.
    if (s_[i_] == ',') {
      ++i_;
      // A line that ends right after "," shows the part that "," once more.
      const char c = i_ < n_ ? s_[i_] : ',';
      bool secondComma = false;
      if (c == 'M' || c == 'C' || c == 'O' || c == 'F') {
        requirement.assign(1, c);
        ++i_;
        if (i_ >= n_) return Fail(kSetsEndsInRequirement);
        if (s_[i_] == ',')
          secondComma = true;
        else if (s_[i_] != ']')
          return Fail(kSetsBadAfterRequirement);
      } else if (c == ',') {
        secondComma = true;
      } else {
        return Fail(kSetsBadRequirement);
      }
      if (secondComma) {
        ++i_;
        const char m = i_ < n_ ? s_[i_] : ',';
        if (m == '>') {
          maximumUse += m;
          ++i_;
        } else if (!IsDigit(m)) {
          return Fail(kSetsBadMaximumUse);
        }
        while (i_ < n_ && IsDigit(s_[i_])) maximumUse += s_[i_++];
        if (i_ >= n_) return Fail(kSetsEndsInMaximumUse);
        if (s_[i_] != ']') return Fail(kSetsBadMaximumUse);
        NoteCount(maximumUse);
      }
    }
    // s_[i_] is "]".
    ++i_;
    NoteFirstIncrement();
    // An ordinal given in the line also resets the counter, so "[A@5][B]" gives 5 and 6. sequence_
    // ignores such jumps and always matches the place in the reference list, counted from 1.
    ordinal_ = hasOrdinal ? SetsAtoi(ordinalDigits) : SatAdd(ordinal_, 1);
    position_ = SatAdd(position_, set_.positionIncrement_);
    ++sequence_;
    Build(mark, id, maskDigits, hasOrdinal ? ordinalDigits : std::string(), requirement, maximumUse);
    return 0;
  }

  // Turns the collected state into one segment record, registers its loop and then resets whatever
  // belongs to this reference alone.
  void Build(const std::string& mark, const std::string& id, const std::string& maskDigits,
             const std::string& ordinalText, const std::string& requirement, const std::string& maximumUse) {
    auto ref = std::make_unique<CoSetsSegment>(set_.GetEngine());
    CoSetsSegment& r = *ref;
    const int32_t number = set_.GetLineNumber();
    r.SetLine(set_.GetDocument(), std::string(), &number, set_.GetAgencyCode());
    r.set_ = &set_;
    r.segmentId_ = id;
    if (document_) r.description_ = document_->GetSegmentDescription(id);
    r.maximumUse_ = maximumUse;
    r.requirement_ = requirement;
    r.mask_ = maskDigits.empty() ? 0 : SetsAtoi(maskDigits);
    r.userRequirementMark_ = mark;
    r.ordinal_ = ordinal_;
    r.ordinalText_ = ordinalText;
    r.setId_ = set_.setId_;
    r.area_ = area_;
    r.position_ = position_;
    r.opensLoop_ = opensLoop_;
    if (opensLoop_) r.tag_ = loopId_;
    r.loopRepeat_ = opensLoop_ ? repeat_ : 0;
    r.loopRepeatText_ = repeatText_;
    r.loopLevel_ = depth_;
    r.sequence_ = sequence_;
    r.tableMarker_ = tableMarker_;
    r.loopOrdinalNumber_ = opensLoop_ && ls_ ? loopOrdinalNote_ : 0;
    r.loopOrdinalText_ = opensLoop_ ? loopOrdinalText_ : std::string();
    r.positionIncrementText_ = incrementText_;
    r.loopHeaderIncrementText_ = headerIncrementText_;
    r.loopHeaderIncrementSign_ = headerIncrementSign_;
    r.incrementSign_ = incrementSign_;
    // The opening reference goes on the stack before the path is made, so it belongs to its own
    // loop. A loop opened by NM1 inside one opened by HL has the path "HL;NM1", and its later
    // members share that path.
    if (opensLoop_) open_.push_back(&r);
    if (!open_.empty()) {
      std::string path;
      for (const CoSetsSegment* o : open_) {
        if (!path.empty()) path += ';';
        path += o->segmentId_;
      }
      const CoSetsSegment& inner = *open_.back();
      r.loopSection_ = path;
      r.currentLoop_ = inner.segmentId_;
      r.loopPosition_ = inner.position_;
      // Members take the tag of the innermost loop's opening reference. A header without an id, as
      // in "{[N1]", falls back to the segment id, here "N1".
      r.tag_ = inner.tag_.empty() ? inner.segmentId_ : inner.tag_;
    }
    // Only the first loop with a given path is entered. A later loop with the same path, perhaps
    // in another area, shares that entry and leaves its area and sort key as they were.
    if (r.loopLevel_ > 0 && !set_.loops_.Contains(r.loopSection_)) {
      CSetsLoop loop;
      loop.path = r.loopSection_;
      loop.sortKey = ZeroPad7(std::to_string(area_)) + ZeroPad7(std::to_string(position_));
      loop.area = area_;
      const std::string path = loop.path;
      set_.loops_.Insert(path, std::move(loop));
    }
    set_.references_.push_back(std::move(ref));

    // These values describe a single reference and would leak into the next one if kept. Area,
    // position, ordinal, sequence and the set's increment are left alone because they run on
    // through the line.
    tableMarker_.clear();
    incrementText_.clear();
    headerIncrementText_.clear();
    headerIncrementSign_ = 1;
    loopId_.clear();
    repeatText_.clear();
    repeat_ = 0;
    opensLoop_ = false;
    loopOrdinalNote_ = 0;
    loopOrdinalText_.clear();
  }

  CoSets& set_;
  const std::string& s_;
  const size_t n_;
  size_t i_;
  const size_t bodyStart_;
  bool ls_ = false;
  CSefDocument* document_ = nullptr;

  int32_t area_ = 1;
  int32_t position_ = 0;
  int32_t ordinal_ = 0;
  int32_t sequence_ = 0;
  bool firstNoted_ = false;
  int32_t firstIncrement_ = 0;
  int32_t depth_ = 0;
  // Borrowed pointers to the opening references, outermost first. The set owns the records through
  // unique_ptr, so they stay put when its list grows.
  std::vector<CoSetsSegment*> open_;

  std::string tableMarker_;
  std::string incrementText_;
  std::string headerIncrementText_;
  int32_t headerIncrementSign_ = 1;
  int32_t incrementSign_ = 1;
  std::string loopId_;
  std::string repeatText_;
  int32_t repeat_ = 0;
  bool opensLoop_ = false;
  int32_t loopOrdinalNote_ = 0;
  std::string loopOrdinalText_;
};

// ---- CoSets ----

CoSets::CoSets(CsefEngine* engine) : CoObject(engine, "SETS") {}

CoSets::~CoSets() { Clear(); }

// Puts the increment back to 10, the value a read starts from; without this an increment from an
// earlier line would carry over. The line text and the key are not touched here.
void CoSets::Clear() {
  references_.clear();
  loops_.Clear();
  texts_.Clear();
  setId_.clear();
  positionIncrement_ = 10;
}

// The key is emptied first and set only after a successful read, so a set whose line failed has no
// key and no references.
int32_t CoSets::ParseLine() {
  Clear();
  key_.clear();
  const size_t eq = line_.find('=');
  auto fail = [&](uint32_t code) {
    int32_t r = SetsReport(document_, GetEngine(), 3, code, {std::to_string(lineNumber_), line_});
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | MessageNumber(code));
  };
  if (eq == std::string::npos) return fail(kSetsNoEqualSign);
  if (eq == 0) return fail(kSetsEmptyId);
  // Must be set before the reader runs, because Build copies the id into each reference.
  setId_ = line_.substr(0, eq);
  CSetsReader reader(*this, line_, eq + 1);
  int32_t status = reader.Run();
  if (status < 0) {
    Clear();
    return status;
  }
  key_ = setId_;
  return 0;
}

// Rebuilds the braces from the change in loop level between neighbouring references, and takes the
// texts kept by the reader in preference to the numbers derived from them.
int32_t CoSets::FormatLine(std::string& out, int32_t flag) {
  out = setId_ + "=";
  const bool ls = document_ && document_->GetStdFlag('L') != 0;
  int32_t depth = 0;
  int64_t counter = 0;  // the ordinal counter as the reader will run it
  for (const auto& ref : references_) {
    const CoSetsSegment& r = *ref;
    if (r.opensLoop_) {
      // A loop opening at the current level or above it must first close the one already open
      // there. From depth 2 a new loop at level 1 needs 2 - 1 + 1 = 2 braces, while a plain
      // reference at level 1 needs only one.
      if (r.loopLevel_ <= depth) out.append(static_cast<size_t>(depth - r.loopLevel_ + 1), '}');
      out += r.tableMarker_;
      if (!r.loopHeaderIncrementText_.empty()) {
        out += r.loopHeaderIncrementSign_ < 0 ? '-' : '+';
        out += r.loopHeaderIncrementText_;
      }
      if (!r.loopOrdinalText_.empty()) out += "@" + r.loopOrdinalText_;
      out += '{';
      // The id is left out when it equals the segment id, since the reader falls back to that:
      // "{N1[N1]}" is written as "{[N1]}".
      if (r.tag_ != r.segmentId_) out += r.tag_;
      if (!r.loopRepeatText_.empty()) out += ":" + r.loopRepeatText_;
      depth = r.loopLevel_;
      if (!r.loopOrdinalText_.empty())
        counter = SetsAtoi(r.loopOrdinalText_);
      else if (ls)
        ++counter;
    } else if (r.loopLevel_ < depth) {
      out.append(static_cast<size_t>(depth - r.loopLevel_), '}');
      out += r.tableMarker_;
      depth = r.loopLevel_;
    } else {
      out += r.tableMarker_;
    }
    if (!r.positionIncrementText_.empty()) {
      out += r.incrementSign_ < 0 ? '-' : '+';
      out += r.positionIncrementText_;
    }
    // An ordinal is written where the line had one, and wherever the reader
    // would count a different one.
    std::string ordinal;
    // The original digits are kept while they still give the right value, so leading zeros
    // survive. With the counter at 4 and no ordinal text, an ordinal of 5 is left out but one of 9
    // is written.
    if (!r.ordinalText_.empty() && SetsAtoi(r.ordinalText_) == r.ordinal_)
      ordinal = r.ordinalText_;
    else if (!r.ordinalText_.empty() || r.ordinal_ != counter + 1)
      ordinal = std::to_string(r.ordinal_);
    out += '[';
    r.FormatReference(out, flag, ordinal);
    out += ']';
    // The reader counts on from this ordinal, so the next comparison has to start here too.
    counter = r.ordinal_;
  }
  out.append(static_cast<size_t>(depth), '}');
  return 0;
}

// A name or title text attached to the set wins over the document's own description for the id.
std::string CoSets::GetDescription() const {
  std::string text = GetText("name or title");
  if (!text.empty()) return text;
  if (auto* doc = dynamic_cast<CSefDocument*>(document_)) return doc->GetTransactionsetDescription(setId_);
  return std::string();
}

// Numbers start at 1; anything outside the list gives nullptr.
CoSetsSegment* CoSets::GetSegmentReferenceByNum(int32_t n) const {
  if (n < 1 || static_cast<size_t>(n) > references_.size()) return nullptr;
  return references_[static_cast<size_t>(n - 1)].get();
}

// Integers and strings are brought to one text form and looked up by sequence number. A key of
// another type is reported and gives that report's status, with errorText filled from the host if
// there is one. A usable type that matches nothing returns 0 with *out null, so callers must test
// the pointer as well as the status.
int32_t CoSets::GetSegmentReference(const ole::Variant& key, CoSetsSegment** out, std::string* errorText) {
  if (out) *out = nullptr;
  const ole::Variant value = key.Deref();
  std::string text;
  if (value.vt() == ole::VT_I2)
    text = std::to_string(value.i2());
  else if (value.vt() == ole::VT_I4)
    text = std::to_string(value.i4());
  else if (value.vt() == ole::VT_BSTR)
    text = value.bstr();
  else {
    int32_t r = SetsReport(document_, GetEngine(), 3, kSetsBadReferenceKey);
    if (errorText) {
      errorText->clear();
      if (CSefHost* host = DocumentHost(document_)) {
        uint32_t code = 0;
        host->GetLastErrorInfo(code, *errorText);
      }
    }
    return r;
  }
  // The key is the decimal text of the sequence number.
  if (text.empty() || !IsAllDigits(text) || (text.size() > 1 && text[0] == '0') || text.size() > 9) return 0;
  if (out) *out = GetSegmentReferenceByNum(SetsAtoi(text));
  return 0;
}

// Ordinals written in the line may repeat, and then the last reference with that ordinal is
// returned.
CoSetsSegment* CoSets::FindSegmentReferenceByOrdinal(int32_t ordinal) const {
  CoSetsSegment* found = nullptr;
  for (const auto& r : references_)
    if (r->GetOrdinal() == ordinal) found = r.get();
  return found;
}

CoSetsSegment* CoSets::FindSegmentReferenceByOrdinal(const std::string& ordinal) const {
  return FindSegmentReferenceByOrdinal(SetsAtoi(ordinal));
}

std::string CoSets::GetLoopKey(const std::string& loopPath) const {
  const CSetsLoop* loop = loops_.Find(loopPath);
  return loop ? loop->sortKey : std::string();
}

// Returns 0 for an unknown path, which cannot be mistaken for an area because areas count from 1.
int32_t CoSets::GetLoopArea(const std::string& loopPath) const {
  const CSetsLoop* loop = loops_.Find(loopPath);
  return loop ? loop->area : 0;
}

// ---- texts ----

const TextKind kSetTextKinds[5] = {
    {"name or title", "0"}, {"functional group", "1"}, {"purpose", "2"}, {"level 1 note", "3"}, {"level 2 note", "4"},
};

// Gives nullptr when the set has no document or one of another class; the text calls below pass
// that on to texts_.
CoTextTable* CoSets::TextTable() const {
  auto* doc = dynamic_cast<CSefDocument*>(document_);
  return doc ? doc->GetTextSetsTable() : nullptr;
}

int32_t CoSets::AddText(CoTextObj* record) {
  int32_t found = 0;
  texts_.Add(record, &found);
  return found;
}

std::string CoSets::GetText(const std::string& kind) const {
  CoTextObj* record = texts_.Get(kind, TextTable());
  return record ? record->GetText() : std::string();
}

CoTextObj* CoSets::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, TextTable()); }

int32_t CoSets::GetTextCount() const { return texts_.Count(TextTable()); }

// The key is the set id, a comma and the digit of the kind: "purpose" of set 850 gives "850,2". An
// unknown kind gives an empty key.
std::string CoSets::MakeTextKey(const std::string& kind) const {
  const char* digit = TextKindNumber(kind, kSetTextKinds, std::size(kSetTextKinds));
  return digit ? setId_ + "," + digit : std::string();
}

int32_t CoSets::SetText(const std::string& kind, const std::string& text) {
  return SetSetsText(document_, texts_, kind, text, MakeTextKey(kind), 0);
}

// ---- the text pass ----

int32_t CoSets::MatchTexts(std::vector<CoTextObj*>& pending) {
  int32_t status = 0;
  for (CoTextObj*& record : pending) {
    if (!record || record->GetOwnerId() != setId_) continue;
    CoTextObj* text = record;
    // record is a reference into the list, so this empties the slot without moving the others, and
    // later passes skip it. The slot is emptied even when nothing takes the text, which then ends
    // in the warning below.
    record = nullptr;  // visited: it leaves the pending list
    int32_t taken = 0;
    if (text->IsTransactionSetText()) {
      int32_t r = text->DescribeKind(0);
      if (r < 0) status = r;
      AddText(text);
      taken = 1;
    } else {
      int32_t r = AttachTextToReference(text, &taken);
      if (r < 0) status = r;
    }
    if (!taken) {
      int32_t r = SetsReport(document_, GetEngine(), 2, kSetsTextNotTaken, {text->GetText()});
      if (r < 0) status = r;
    }
  }
  return status;
}

int32_t CoSets::AttachTextToReference(CoTextObj* record, int32_t* taken) {
  // The segment part names the reference by its ordinal.
  CoSetsSegment* ref = FindSegmentReferenceByOrdinal(record->GetSegmentPart());
  // No reference with that ordinal is not an error here: taken keeps the caller's 0, and
  // MatchTexts reports the text as not taken.
  if (!ref) return 0;
  return ref->AttachText(record, taken);
}

}  // namespace tolvex::sef
