/*
 * Checks the value of one data element against the rule of its data type and against its code
 * list, for X12 or EDIFACT. TypeChecks::Of turns a type name into a rule per standard, VerifyX12
 * or VerifyEdifact applies that rule through the date, time, number and character helpers, and
 * VerifyCode matches the value against the guideline's partitions. Findings leave by two routes:
 * the context's error report, whose nonzero answer becomes the return value, and the element
 * record, which is told the plain message number. PassesQuietly answers from the same helpers
 * without touching either route.
 */
#include "Tolvex/validation/ElementToken.h"

#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Tolvex/frame/Codes.h"

namespace tolvex::engine {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters of the AN and EDIFACT A character set: letters, digits,
// blank and 30 special characters.
constexpr std::array<bool, 256> MakeCharacterSet() {
  std::array<bool, 256> set{};
  for (int c = 'A'; c <= 'Z'; ++c) set[static_cast<size_t>(c)] = true;
  for (int c = 'a'; c <= 'z'; ++c) set[static_cast<size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) set[static_cast<size_t>(c)] = true;
  for (size_t c : {0x20, 0x21, 0x22, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3F,
                   0x3D, 0x25, 0x40, 0x5B, 0x5D, 0x5F, 0x7B, 0x7D, 0x5C, 0x7C, 0x3C, 0x3E, 0x7E, 0x23, 0x24})
    set[c] = true;
  return set;
}
constexpr std::array<bool, 256> kCharacterSet = MakeCharacterSet();

// Month maxima: February always 29.
constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// True for an empty value, so the date and time rules accept an empty string as the beginning of a
// correct one.
bool AllDigits(std::string_view v) {
  for (char c : v)
    if (!IsDigit(c)) return false;
  return true;
}

// A date of yearDigits year digits, month and day, or a correct beginning
// of one.
bool DateForm(std::string_view v, size_t yearDigits) {
  // The arithmetic on v[i] - '0' further down relies on this test having ruled out everything but
  // digits.
  if (!AllDigits(v)) return false;
  const size_t n = v.size(), y = yearDigits;
  if (n <= y) return true;
  // A month starts with 0 or 1, so a lone first digit can be judged before the second has arrived.
  if (v[y] > '1') return false;
  if (n == y + 1) return true;
  int month = (v[y] - '0') * 10 + (v[y + 1] - '0');
  if (month < 1 || month > 12) return false;
  if (n == y + 2) return true;
  int max = kMonthDays[month - 1];
  int d1 = v[y + 2] - '0';
  // Judges the tens digit of the day alone: for February max / 10 is 2, so "20240230" already
  // fails here on its 3, while for a 31-day month a 3 goes on to the full test.
  if (d1 > max / 10) return false;
  if (n == y + 3) return true;
  int day = d1 * 10 + (v[y + 3] - '0');
  if (day < 1 || day > max) return false;
  // Any digits beyond the day make the value too long for this form.
  return n == y + 4;
}

// Tries both year widths, because the length alone does not tell them apart for partial dates.
// "991231" passes with two year digits (month 12, day 31); "20240229" fails there, since its third
// digit 2 cannot begin a month, and passes with four.
bool DateRule(std::string_view v) { return DateForm(v, 2) || DateForm(v, 4); }

// HH (below 24), MM (below 60), optional SS (below 60), then any digits.
bool TimeRule(std::string_view v) {
  if (!AllDigits(v)) return false;
  const size_t n = v.size();
  // Each test is guarded by the length it needs, so a shortened time is judged on the digits
  // present: "2" passes, "3" fails, "24" fails on the hour and "2360" on the tens digit of the
  // minutes.
  if (n >= 1 && v[0] > '2') return false;
  if (n >= 2 && (v[0] - '0') * 10 + (v[1] - '0') >= 24) return false;
  if (n >= 3 && v[2] > '5') return false;
  if (n >= 5 && v[4] > '5') return false;
  return true;
}

// Letters, digits and blanks, but no blank in first place; an empty value passes.
bool IdentifierRule(std::string_view v) {
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (IsLetter(c) || IsDigit(c)) continue;
    if (i > 0 && c == ' ') continue;
    return false;
  }
  return true;
}

// The decimal form: sign, digits, a point, an exponent. onPlus(inExponent)
// is asked at each '+' the form allows and answers whether to go on.
template <typename OnPlus>
bool DecimalForm(std::string_view v, OnPlus onPlus) {
  enum State { Start, AfterSign, Integer, Fraction, Exponent, ExponentSign };
  State s = Start;
  for (char c : v) {
    const bool digit = IsDigit(c);
    switch (s) {
      case Start:
        if (digit)
          s = Integer;
        else if (c == '-')
          s = AfterSign;
        else if (c == '+') {
          // A false answer from onPlus ends the walk as a failure. The caller must therefore keep
          // its own note if it wants to tell a refused plus sign from a malformed number, as
          // DecimalRule does through its warning.
          if (!onPlus(false)) return false;
          s = AfterSign;
        } else if (c == '.')
          s = Fraction;
        else
          return false;
        break;
      case AfterSign:
        if (!digit) return false;
        s = Integer;
        break;
      case Integer:
        if (digit) break;
        if (c == '.')
          s = Fraction;
        else if (c == 'E' || c == 'e')
          s = Exponent;
        else
          return false;
        break;
      case Fraction:
        if (digit) break;
        if (c == 'E' || c == 'e')
          s = Exponent;
        else
          return false;
        break;
      case Exponent:
        if (digit)
          s = Integer;
        else if (c == '+') {
          if (!onPlus(true)) return false;
          s = ExponentSign;
        } else if (c == '-')
          s = ExponentSign;
        else
          return false;
        break;
      case ExponentSign:
        if (!digit) return false;
        s = Fraction;
        break;
    }
  }
  return true;
}

// Digits with an optional leading '-' (a numeric value that passes without a report).
bool PlainNumber(std::string_view v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (!IsDigit(v[i]) && !(i == 0 && v[i] == '-')) return false;
  return true;
}

// The character set is 0x20 to 0x7E without '^' and '`'.
constexpr bool SetIsPrintableWithoutCaretAndGrave() {
  for (int c = 0; c < 256; ++c)
    if (kCharacterSet[static_cast<size_t>(c)] != (c >= 0x20 && c <= 0x7E && c != '^' && c != '`')) return false;
  return true;
}
// Ties the table to WordWithinCharacterSet, which hard-codes the same set as a range with two
// gaps. A change to the table alone would make short and long values follow different sets, so it
// stops the build here.
static_assert(SetIsPrintableWithoutCaretAndGrave());

// Whether all 8 bytes of w are in the character set (each test is exact for
// the word: a byte below 0x20, above 0x7E, '^' or '`').
bool WordWithinCharacterSet(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // Sets a high bit where a byte of x is zero; a word XORed with a repeated character has a zero
  // byte exactly where that character stood.
  const auto hasZero = [&](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  // Subtracting 0x20 from a byte below it borrows and sets its high bit: 0x1F gives 0xFF, while
  // 'A' (0x41) gives 0x21. A borrow can spill into the next byte, but it starts at a byte that is
  // itself too low, so the verdict on the whole word stays right.
  const uint64_t below = (w - kOnes * 0x20) & ~w & kHigh;
  // Adding 1 lifts 0x7F to 0x80, and the OR with w catches bytes that had the high bit from the
  // start. A carry out of 0xFF does no harm, as that byte already fails the word.
  const uint64_t above = ((w + kOnes * (0x7F - 0x7E)) | w) & kHigh;
  return !(below | above | hasZero(w ^ (kOnes * '^')) | hasZero(w ^ (kOnes * '`')));
}

// Every character in the character set, or the element exempt from it.
bool WithinCharacterSet(std::string_view elementId, std::string_view v) {
  if (elementId == "I15") return true;
  constexpr size_t kWord = sizeof(uint64_t);
  if (v.size() < kWord) {
    // The cast to unsigned char keeps bytes from 0x80 up from becoming negative table indexes
    // where char is signed.
    for (const char c : v)
      if (!kCharacterSet[static_cast<unsigned char>(c)]) return false;
    return true;
  }
  // Whole words, the last one ending with the value (it may overlap the one before).
  uint64_t w;
  // Stops short of the final word, which is loaded separately. A value of 12 characters is read at
  // offsets 0 and 4; one of exactly 8 skips the loop and is read once at offset 0.
  for (size_t i = 0; i + kWord < v.size(); i += kWord) {
    // memcpy reads the word without asking for alignment of the value's data.
    std::memcpy(&w, v.data() + i, sizeof w);
    if (!WordWithinCharacterSet(w)) return false;
  }
  std::memcpy(&w, v.data() + v.size() - kWord, sizeof w);
  return WordWithinCharacterSet(w);
}

std::string_view TrimRightBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// Tells whether value is a chain of one code from each partition, in order, with nothing left
// over. It tracks all reachable offsets at once, because the first fitting code may be the wrong
// choice. For "AB1" with {"A", "AB"} and then {"B1"}, offsets 1 and 2 are reachable after the
// first partition, and 1 leads to the end at 3.
bool MatchesPartitions(std::string_view value, const CodePartition* partitions, size_t count) {
  if (count == 1) {  // one of the values, whole
    for (const std::string& code : partitions[0].values)
      if (code == value) return true;
    return false;
  }
  // The offsets of value that a choice of one value per partition so far can
  // reach; a fixed set for ordinary lengths, a vector for long values.
  constexpr size_t kFixed = 128;
  // One more than the length, since the offset behind the last character must be representable;
  // values of up to 127 characters use the fixed arrays.
  const size_t n = value.size() + 1;
  std::array<char, kFixed> fixedNow{}, fixedNext{};
  std::vector<char> longNow, longNext;
  char* now = fixedNow.data();
  char* next = fixedNext.data();
  if (n > kFixed) {
    longNow.assign(n, 0);
    longNext.assign(n, 0);
    now = longNow.data();
    next = longNext.data();
  }
  now[0] = 1;
  for (size_t p = 0; p < count; ++p) {
    bool any = false;
    // The two buffers trade places after each partition, so next still holds offsets of an earlier
    // round and must be cleared.
    std::fill(next, next + n, 0);
    for (size_t offset = 0; offset < n; ++offset) {
      if (!now[offset]) continue;
      std::string_view rest = value.substr(offset);
      for (const std::string& code : partitions[p].values) {
        if (rest.size() >= code.size() && rest.compare(0, code.size(), code) == 0) {
          next[offset + code.size()] = 1;
          any = true;
        }
      }
    }
    // With no reachable offset left, later partitions cannot match either.
    if (!any) return false;
    std::swap(now, next);
  }
  // Reaching the end is required; a match of the beginning of the value alone does not count. With
  // no partitions, an empty value alone matches.
  return now[n - 1] != 0;
}

CElementToken::CElementToken(InterchangeContext* context, ElementRecord* record) : context_(context), record_(record) {}

CElementToken::~CElementToken() = default;

// The context and record pointers are shared with the other token, while the components are
// cloned, so each token owns its own set and a token without components clears those held here.
void CElementToken::CopyFrom(const CElementToken& other) {
  context_ = other.context_;
  value_ = other.value_;
  dataType_ = other.dataType_;
  elementId_ = other.elementId_;
  position = other.position;
  requirement = other.requirement;
  valueLength = other.valueLength;
  minLength = other.minLength;
  maxLength = other.maxLength;
  segmentId = other.segmentId;
  description = other.description;
  status = other.status;
  record_ = other.record_;
  passed = other.passed;
  components_ = other.components_ ? other.components_->Clone() : nullptr;
}

uint32_t CElementToken::Report(int32_t severity, int32_t line, uint32_t code, std::string_view t1, std::string_view t2,
                               std::string_view t3) {
  // Without a context the answer is 0, which the rules read as leave to go on.
  if (!context_) return 0;
  return context_->ReportError(severity, "CElementToken::Verify", __FILE__, line, code, t1, t2, t3);
}

void CElementToken::RecordAck(uint32_t code) {
  if (record_) record_->ReportElementError(position, elementId_, value_, code);
}

// Gives the final verdict on a failed value. The record is told before the report flag is looked
// at, so a quiet check still marks it. Quiet checks return the message number itself; reporting
// ones return the context's answer, which can be 0.
uint32_t CElementToken::Failed(uint32_t code, bool report, bool ackOnRecord, std::string_view type) {
  const uint32_t plain = codes::MessageNumber(code);
  if (ackOnRecord) RecordAck(plain);
  if (!report) return plain;
  return Report(kSeverityWarning, __LINE__, code, value_, elementId_, type);
}

// Trailing blanks are dropped first, so "ID  " equals "ID". X12 and EDIFACT read one name
// differently: a type beginning with N is numeric for X12 but decimal for EDIFACT, and "AN"
// selects the character set for X12 alone, yet counts as coded for EDIFACT. Comparisons are
// case-sensitive.
TypeChecks TypeChecks::Of(std::string_view type) {
  type = TrimRightBlanks(type);
  TypeChecks checks;
  const char first = type.empty() ? '\0' : type[0];
  if (first == 'N')
    checks.x12 = TypeRule::kNumeric;
  else if (first == 'R')
    checks.x12 = TypeRule::kDecimal;
  else if (type == "ID")
    checks.x12 = TypeRule::kIdentifier;
  else if (type == "AN")
    checks.x12 = TypeRule::kCharacterSet;
  else if (type == "DT")
    checks.x12 = TypeRule::kDate;
  else if (type == "TM")
    checks.x12 = TypeRule::kTime;
  else if (type == "B")
    checks.x12 = TypeRule::kNone;  // binary: no check
  if (first == 'N')
    checks.edifact = TypeRule::kDecimal;
  else if (first == 'A' && !type.starts_with("AN"))
    checks.edifact = TypeRule::kCharacterSet;
  checks.codedX12 = type == "ID";
  checks.codedEdifact = first == 'A';
  return checks;
}

std::string_view CElementToken::ReportedType() const { return TrimRightBlanks(dataType_); }

// The report flag governs the closing failure alone; the number and character rules send their own
// notices to the context regardless of it.
uint32_t CElementToken::VerifyX12(TypeRule rule, bool report) {
  uint32_t warning = 0;
  bool ok = true;
  uint32_t code = codes::kDataTypeWithoutRule;
  switch (rule) {
    case TypeRule::kNumeric:
      ok = NumericRule(&warning);
      code = codes::kNumericInvalid;
      break;
    case TypeRule::kDecimal:
      ok = DecimalRule(&warning);
      code = codes::kDecimalInvalid;
      break;
    case TypeRule::kIdentifier:
      ok = IdentifierRule(value_);
      code = codes::kIdentifierInvalid;
      break;
    // The result of the rule is not used: bad characters show up solely through the warning.
    case TypeRule::kCharacterSet:
      CharacterSetRule(&warning);
      break;
    case TypeRule::kDate:
      ok = DateRule(value_);
      code = codes::kDateInvalid;
      break;
    case TypeRule::kTime:
      ok = TimeRule(value_);
      code = codes::kTimeInvalid;
      break;
    case TypeRule::kNone:
      break;
    case TypeRule::kWithoutRule:
      ok = false;
      break;
  }
  // Must come before the ok test, since a rule stopped by a warning also returns false and would
  // otherwise be reported a second time as an invalid value.
  if (warning) return warning;  // a character-level warning stopped the check
  if (ok) return 0;
  return Failed(code, report, true, ReportedType());
}

uint32_t CElementToken::VerifyEdifact(TypeRule rule, bool report) {
  uint32_t warning = 0;
  bool ok = true;
  if (rule == TypeRule::kDecimal)
    ok = DecimalRule(&warning);
  else if (rule == TypeRule::kCharacterSet)
    CharacterSetRule(&warning);
  if (warning) return warning;
  if (ok) return 0;
  // Unlike the X12 path, the failure is not passed to the record here; a plus sign or a foreign
  // character still is, from within the rules.
  return Failed(codes::kNumericInvalid, report, false, ReportedType());
}

// Walks digits with an optional sign in first place. A decimal point is reported under its own
// code and then fails the value, so VerifyX12 goes on to report the numeric error too.
bool CElementToken::NumericRule(uint32_t* warning) {
  for (size_t i = 0; i < value_.size(); ++i) {
    char c = value_[i];
    if (IsDigit(c)) continue;
    if (c == '.') {
      const std::string_view type = ReportedType();
      const uint32_t pointCode = (type == "N" || type == "N0") ? codes::kDecimalPointInN0 : codes::kDecimalPointInNn;
      Report(kSeverityError, __LINE__, pointCode, value_, type);
      return false;
    }
    if (i == 0 && c == '-') continue;
    if (i == 0 && c == '+') {
      // A leading plus is a warning, not a failure: if the context answers 0, "+12" carries on and
      // passes; a nonzero answer stops the walk and becomes the result. The record is told in both
      // cases.
      uint32_t r = Report(kSeverityWarning, __LINE__, codes::kPlusSignInNumber, value_, ReportedType());
      RecordAck(codes::MessageNumber(codes::kPlusSignInNumber));
      if (r) {
        *warning = r;
        return false;
      }
      continue;
    }
    return false;
  }
  return true;
}

bool CElementToken::DecimalRule(uint32_t* warning) {
  return DecimalForm(value_, [&](bool inExponent) {
    const uint32_t r = Report(kSeverityWarning, __LINE__, codes::kPlusSignInNumber, value_, ReportedType());
    RecordAck(codes::MessageNumber(codes::kPlusSignInNumber));
    // A plus in the exponent is reported but does not stop the check, whatever the context
    // answers; a leading one stops it on a nonzero answer.
    if (inExponent || !r) return true;
    *warning = r;
    return false;
  });
}

bool CElementToken::CharacterSetRule(uint32_t* warning) {
  // The quiet check holds the set and the exempt element; a failing value
  // is walked again to report each character outside the set.
  if (WithinCharacterSet(elementId_, value_)) return true;
  for (char c : value_) {
    if (kCharacterSet[static_cast<unsigned char>(c)]) continue;
    uint32_t r = Report(kSeverityWarning, __LINE__, codes::kCharacterOutsideSet, value_, ReportedType());
    RecordAck(codes::MessageNumber(codes::kCharacterOutsideSet));
    // Keeps the first nonzero answer while the walk goes on, so that later bad characters are
    // reported as well.
    if (r && !*warning) *warning = r;
  }
  return true;
}

bool CElementToken::HasCodedType(int32_t standard) const { return TypeChecks::Of(dataType_).Coded(standard); }

// Answers 0 without checking when the type is not coded or there is no context, guideline or list;
// a lookup failure is returned as it came. The guideline comes from the context passed in, but
// reports prefer the token's own context.
uint32_t CElementToken::VerifyCode(InterchangeContext* context, int32_t standard, std::string_view setId,
                                   int32_t /*loopCount*/, std::string_view /*loopId*/, bool* reported) {
  if (!HasCodedType(standard)) return 0;
  if (!context) return 0;
  GuidelineLookup* guide = context->Guideline();
  if (!guide) return 0;
  const CodeList* list = nullptr;
  if (uint32_t rc = guide->LookupCodes(elementId_, list)) return rc;
  if (!list) return 0;
  InterchangeContext* reportTo = context_ ? context_ : context;
  auto report = [&](uint32_t code, int32_t line) {
    // Separates a rejected code whose report was answered with 0 from an accepted one. The flag is
    // raised here and not cleared, so the caller must set it to false beforehand.
    if (reported) *reported = true;
    uint32_t r =
        reportTo->ReportError(kSeverityWarning, "CElementToken::VerifyCode", __FILE__, line, code, value_, elementId_);
    RecordAck(codes::MessageNumber(code));
    return r;
  };

  const size_t partitions = list->partitions.size();
  if (!setId.empty() && !list->implementations.empty()) {
    // The buffer is declared outside the block that fills it because ordinalText points into it
    // until the uses have been compared.
    char ordinal[16];
    std::string_view ordinalText;
    if (record_) {
      auto [end, ec] = std::to_chars(ordinal, ordinal + sizeof ordinal, record_->Ordinal());
      (void)ec;
      ordinalText = std::string_view(ordinal, static_cast<size_t>(end - ordinal));
    }
    // The implementation's partitions of the code list's numbers; one that
    // the implementation lacks has no values, so nothing matches.
    const auto takes = [&](const CodeImplementation& impl) {
      return impl.partitions.size() >= partitions && partitions > 0 &&
             MatchesPartitions(value_, impl.partitions.data(), partitions);
    };
    // Set once a use for this transaction set, segment and element position is found. From then on
    // the implementation's codes decide alone, and a value found just in the general list is
    // refused; without such a use the general list decides.
    bool applied = false;
    // The key gives a direct lookup where the list has its uses indexed; an empty key falls back
    // to scanning the uses, with the same three comparisons. Without a record there is no position
    // to compare, and neither way is taken.
    const CodeUseKey key = record_ && list->usesIndexed ? CodeUseKey(setId, ordinalText, position) : CodeUseKey();
    if (!key.empty()) {
      if (auto found = list->byUse.find(key.view()); found != list->byUse.end()) {
        applied = true;
        for (const uint32_t at : found->second)
          if (takes(list->implementations[at])) return 0;
      }
    } else if (record_) {
      for (const CodeImplementation& impl : list->implementations) {
        for (const CodeUse& use : impl.uses) {
          if (use.transactionSet != setId || use.segmentOrdinal != ordinalText || use.elementOrdinal != position)
            continue;
          applied = true;
          if (takes(impl)) return 0;
        }
      }
    }
    if (applied) return report(codes::kCodeNotInImplementation, __LINE__);
  }
  if (partitions < 1) return report(codes::kCodeListWithoutPartitions, __LINE__);
  // An answer of 1 accepts the value, a negative one leaves the decision to partition matching,
  // and 0 is final, so no matching is tried after it.
  const int32_t indexed = guide->IsListCode(*list, value_);
  if (indexed == 1 || (indexed < 0 && MatchesPartitions(value_, list->partitions.data(), partitions))) return 0;
  return report(codes::kCodeNotInList, __LINE__);
}

// A false result does not mean the value is invalid, just that it cannot pass without the
// reporting check: "+12" is false here, yet NumericRule may let it through after a warning. The
// choice of rule by type is written out separately from TypeChecks::Of, so a change to one must be
// carried over to the other.
bool PassesQuietly(int32_t standard, std::string_view type, std::string_view elementId, std::string_view value) {
  type = TrimRightBlanks(type);
  const auto noPlus = [](bool) { return false; };
  if (standard == kStandardX12) {
    if (type.empty()) return false;
    if (type[0] == 'N') return PlainNumber(value);
    if (type[0] == 'R') return DecimalForm(value, noPlus);
    if (type == "ID") return IdentifierRule(value);
    if (type == "AN") return WithinCharacterSet(elementId, value);
    if (type == "DT") return DateRule(value);
    if (type == "TM") return TimeRule(value);
    // For X12 a type that matched nothing above gets false, so that the reporting check can deal
    // with it; binary data passes unchecked.
    return type == "B";
  }
  if (standard == kStandardEdifact) {
    if (!type.empty() && type[0] == 'N') return DecimalForm(value, noPlus);
    if (type.substr(0, 2) == "AN") return true;
    if (!type.empty() && type[0] == 'A') return WithinCharacterSet(elementId, value);
  }
  return true;
}

}  // namespace tolvex::engine
