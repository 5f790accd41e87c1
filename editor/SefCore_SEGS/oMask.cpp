/*
 * Reads a mask text into a numbered list of per-position entries, writes such a list back as text,
 * and compares and copies masks. ElementMaskParser adds one entry to a new CoMasks for each usage
 * mark, then fills that entry from the letter, bracket and star parts after the mark. The text
 * holds no position numbers: they come from counting the marks, so the order of the entries
 * carries meaning. An entry points to its CoMasks and through it to the composite, which the mark
 * '.' needs for its word.
 */
#include "editor/SefCore_SEGS/oMask.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "editor/SefCore_SEGS/Composite.h"

namespace tolvex::editor {

namespace {

constexpr uint32_t kMsgMaskBadStart = 0x40002F84u;  // line number, line
constexpr uint32_t kMsgMaskEndsInBracket = 0x40002F85u;
constexpr uint32_t kMsgMaskBadMinimum = 0x40002F86u;
constexpr uint32_t kMsgMaskEndsInLength = 0x40002F87u;
constexpr uint32_t kMsgMaskBadLength = 0x40002F88u;
constexpr uint32_t kMsgMaskEndsAfterStar = 0x40002F89u;
constexpr uint32_t kMsgMaskStarNoDigit = 0x40002F8Au;

// clang-format off
struct MarkWord {
  char mark;
  const char* word;
};
constexpr MarkWord kMaskMarks[] = {
    {'#', "NOT USED"}, {',', "NOT USED"}, {'$', "RECOMMENDED"}, {'&', "DEPENDENT"},
    {'+', "USED"},     {'-', "NOT RECOMMENDED"}, {'@', "MUST USE"}, {'.', nullptr},
};
// clang-format on
constexpr const char* kUsed = "USED";
constexpr char kNotUsedEnd = ',';
constexpr char kAsTheBody = '.';

bool IsMaskMark(char c) {
  for (const MarkWord& row : kMaskMarks)
    if (row.mark == c) return true;
  return false;
}

bool IsRequirementLetter(char c) { return c == 'O' || c == 'M' || c == 'C' || c == 'X'; }
// isdigit is undefined for negative values other than EOF, so the cast is needed where char is
// signed.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The value of the leading digits, held below the int range.
int32_t LeadingValue(const std::string& digits) {
  // The cap is applied after each digit, so the product stays within 64 bits however long the text
  // is: "99999999999" gives 2147483647. Text without a leading digit gives 0.
  int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) break;
    value = std::min<int64_t>(value * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

}  // namespace

// ---- one position ----

int32_t CoMask::FormatLine(std::string& out, int32_t) const {
  out.clear();
  if (UseRequirement == std::string(1, kNotUsedEnd)) return 0;
  out = UseRequirement;
  // A length below 1 counts as unset. Mark '@', requirement M, lengths 2 and 5 and composite mask
  // 2 give "@M[2:5]*2"; with only the maximum the bracket is "[:5]", with only the minimum "[2]".
  if (!(Requirement.empty() && MinimumLength < 1 && MaximumLength < 1)) {
    out += Requirement;
    if (!(MinimumLength < 1 && MaximumLength < 1 && extraText.empty())) {
      out += "[";
      if (MinimumLength > 0) out += std::to_string(MinimumLength);
      if (MaximumLength > 0) out += ":" + std::to_string(MaximumLength);
      if (!extraText.empty()) out += ":" + extraText;
      out += "]";
    }
  }
  if (CompositeMask > 0) out += "*" + std::to_string(CompositeMask);
  return 0;
}

bool CoMask::IsEqual(const CoMask& other) const {
  // CoMasks::IsEqual has already paired the two entries by ElementNumber when it calls this.
  return Requirement == other.Requirement && MinimumLength == other.MinimumLength &&
         MaximumLength == other.MaximumLength && UseRequirement == other.UseRequirement &&
         CompositeMask == other.CompositeMask && extraText == other.extraText;
}

bool CoMask::HasOverride() const {
  return !extraText.empty() || CompositeMask != 0 || !UseRequirement.empty() || MaximumLength != 0 ||
         MinimumLength != 0 || !Requirement.empty();
}

void CoMask::CopyFrom(const CoMask& other) {
  // masks_ stays as constructed, so the mark '.' of the copy is resolved against the composite of
  // its own CoMasks, not that of the source.
  key_ = other.key_;
  ElementNumber = other.ElementNumber;
  Requirement = other.Requirement;
  MinimumLength = other.MinimumLength;
  MaximumLength = other.MaximumLength;
  UseRequirement = other.UseRequirement;
  CompositeMask = other.CompositeMask;
  extraText = other.extraText;
}

std::string CoMask::GetUserRequirement() const {
  if (UseRequirement.empty()) return kUsed;
  if (UseRequirement.size() == 1) {
    // The body's component at ElementNumber supplies the word, which is why '.' has a null word in
    // kMaskMarks. Without a composite or such a component the result is empty.
    if (UseRequirement[0] == kAsTheBody) {
      CComposite* body = masks_ ? masks_->GetComposite() : nullptr;
      CTypeElement* component = body ? body->GetComponent(std::to_string(ElementNumber)) : nullptr;
      return component ? component->GetUserRequirement() : std::string();
    }
    for (const MarkWord& row : kMaskMarks)
      if (row.mark == UseRequirement[0] && row.word) return row.word;
  }
  // Reached by a single mark that is not in the table and by mark texts longer than one character.
  return "<UNKNOWN>" + UseRequirement + "<UNKNOWN>";
}

// ---- one mask ----

CoMask* CoMasks::AddMask(int32_t elementNumber, const std::string& requirement, int32_t minimum, int32_t maximum,
                         const std::string& usageMark, const std::string& compositeMask) {
  CoMask* entry = AddMask2(elementNumber, usageMark);
  entry->Requirement = requirement;
  entry->MinimumLength = minimum;
  entry->MaximumLength = maximum;
  // Only leading digits count, so "12#" stores 12 and an empty text stores 0.
  entry->CompositeMask = LeadingValue(compositeMask);
  return entry;
}

CoMask* CoMasks::AddMask2(int32_t elementNumber, const std::string& usageMark) {
  auto entry = std::make_unique<CoMask>(GetEngine(), GetOwner(), this);
  entry->ElementNumber = elementNumber;
  entry->UseRequirement = usageMark;
  // The key is the place in the list, counted before the entry is added, so the first entry gets
  // "1". It is independent of elementNumber, which the caller chooses.
  entry->SetKey(std::to_string(GetCount() + 1));
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

CoMask* CoMasks::GetEntry(int32_t n) const {
  // n is the place in the list and is not compared with ElementNumber.
  return n >= 1 && n <= GetCount() ? entries_[static_cast<size_t>(n) - 1].get() : nullptr;
}

int32_t CoMasks::GetMaskByNum(int32_t n, CoMask** entry) const {
  *entry = GetEntry(n);
  return *entry ? 0 : -1;
}

int32_t CoMasks::FormatLine(std::string& out, int32_t compact) const {
  out.clear();
  std::string text;
  for (const auto& entry : entries_) {
    entry->FormatLine(text, compact);
    out += text;
  }
  return 0;
}

bool CoMasks::IsEqual(const CoMasks& other) const {
  // With equal counts one direction is enough as long as no position occurs twice. For a repeated
  // position the first entry found in other is the one compared.
  if (GetCount() != other.GetCount()) return false;
  for (const auto& entry : entries_) {
    const CoMask* match = nullptr;
    for (const auto& candidate : other.entries_)
      if (candidate->ElementNumber == entry->ElementNumber) {
        match = candidate.get();
        break;
      }
    if (!match || !entry->IsEqual(*match)) return false;
  }
  return true;
}

bool CoMasks::HasOverrides() const {
  for (const auto& entry : entries_)
    if (entry->HasOverride()) return true;
  return false;
}

void CoMasks::FillEmptyMarks() {
  // An entry with no fields set writes no text, so the marks after it would read back one position
  // too low: '@', none, '#' gives "@#", while the filled "@.#" keeps '#' at 3. A filled mark
  // counts as an override, so HasOverrides has to be asked before this call.
  for (const auto& entry : entries_)
    if (entry->UseRequirement.empty()) entry->UseRequirement = std::string(1, kAsTheBody);
}

void CoMasks::CopyFrom(const CoMasks& other) {
  // The entries are dropped before other is read, so other must be a different object. The
  // composite and the usage count stay those of this mask; the copies get this mask as their
  // parent.
  entries_.clear();
  segmentId_ = other.segmentId_;
  maskNumber_ = other.maskNumber_;
  for (const auto& entry : other.entries_) {
    auto copy = std::make_unique<CoMask>(GetEngine(), GetOwner(), this);
    copy->CopyFrom(*entry);
    entries_.push_back(std::move(copy));
  }
}

int32_t CoMasks::ReleaseUse() {
  if (usageCount_ > 0) --usageCount_;
  return usageCount_;
}

// ---- the parser ----

int32_t ElementMaskParser(CComposite* composite, const std::string& text, std::unique_ptr<CoMasks>& mask) {
  enum class State { kPosition, kCompositeMask, kMinimum, kMaximum, kThird };
  // Source lines of the reports.
  enum : int32_t {
    kAtBadStart = 3126,
    kAtBracketEnd = 3160,
    kAtBadMinimum = 3183,
    kAtThirdEnd = 3191,
    kAtThirdBad = 3205,
    kAtMaximumEnd = 3213,
    kAtMaximumBad = 3239,
    kAtStarEnd = 3270,
    kAtStarBad = 3295
  };
  // Cleared first, so a failed parse leaves the caller without a mask. The new mask is handed over
  // only at the end of the text or after ','.
  mask.reset();
  auto made = std::make_unique<CoMasks>(composite->GetEngine(), composite->GetOwner(), composite);
  made->SetSegmentId(composite->GetId());
  auto fail = [&](uint32_t code, int32_t at) { return composite->ReportLine(code, at); };
  int32_t counter = 0;
  CoMask* last = nullptr;
  State state = State::kPosition;
  std::string digits;
  // The loop makes one step past the last character so that each state can judge the end of the
  // text: kPosition accepts it, even for an empty text, and the others report an open bracket or
  // star.
  for (size_t i = 0;; ++i) {
    const bool end = i >= text.size();
    const char c = end ? '\0' : text[i];
    switch (state) {
      case State::kPosition:
        if (end) {
          mask = std::move(made);
          return 0;
        }
        if (IsMaskMark(c)) {
          // Each mark opens the next position. "..@M[2:5]+*2#" gives five entries: the third holds
          // M, 2 and 5, the fourth composite mask 2, and the fifth is '#'.
          last = made->AddMask2(++counter, std::string(1, c));
          if (c == kNotUsedEnd) {
            mask = std::move(made);
            return 0;
          }
        } else if (last && IsRequirementLetter(c)) {
          last->Requirement = std::string(1, c);
        } else if (last && c == '*') {
          state = State::kCompositeMask;
        } else if (last && c == '[') {
          state = State::kMinimum;
          digits.clear();
        } else {
          // Also a requirement, "*" or "[" before the first position.
          return fail(kMsgMaskBadStart, kAtBadStart);
        }
        break;
      case State::kCompositeMask:
        if (end) return fail(kMsgMaskEndsAfterStar, kAtStarEnd);
        if (!IsDigit(c)) return fail(kMsgMaskStarNoDigit, kAtStarBad);
        // c is a digit, so i advances at least once and the step back below cannot pass 0. For
        // "*12#" the loop stops on '#', which the next round then reads as a new position.
        digits.clear();
        while (i < text.size() && IsDigit(text[i])) digits += text[i++];
        last->CompositeMask = LeadingValue(digits);
        state = State::kPosition;
        --i;  // the character after the digits is a new step
        break;
      case State::kMinimum:
        if (end) return fail(kMsgMaskEndsInBracket, kAtBracketEnd);
        if (IsDigit(c)) {
          digits += c;
        } else if (c == ']' || c == ':') {
          // No digits means 0, so "[:5]" sets only the maximum. A ']' here leaves the maximum at
          // its default of 0.
          last->MinimumLength = LeadingValue(digits);
          digits.clear();
          state = c == ']' ? State::kPosition : State::kMaximum;
        } else {
          return fail(kMsgMaskBadMinimum, kAtBadMinimum);
        }
        break;
      case State::kMaximum:
        if (end) return fail(kMsgMaskEndsInLength, kAtMaximumEnd);
        if (IsDigit(c) || c == 'E' || c == '+') {
          digits += c;
        } else if (c == ']' || c == ':') {
          last->MaximumLength = LeadingValue(digits);
          digits.clear();
          state = c == ']' ? State::kPosition : State::kThird;
        } else {
          return fail(kMsgMaskBadLength, kAtMaximumBad);
        }
        break;
      case State::kThird:
        if (end) return fail(kMsgMaskEndsInLength, kAtThirdEnd);
        if (c == ']')
          state = State::kPosition;
        else if (!IsDigit(c))
          return fail(kMsgMaskBadLength, kAtThirdBad);
        break;
    }
  }
}

}  // namespace tolvex::editor
