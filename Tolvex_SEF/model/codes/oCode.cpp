/*
 * Reads, holds and writes one code list line of the form id=codes%implementations. ParseLine files
 * the codes before "%" into numbered partitions, then hands the rest to ParseCodeBody, which
 * builds numbered implementations on top of that base list. The partitions have to come first,
 * because the "*" and "-" forms of an implementation start from the base codes. Both kinds are
 * numbered from 1 without gaps, and the loops over numbers stop at the first one missing. Range
 * expansion draws on one budget per line, while FormatLine uses a separate budget to turn the
 * structure back into text.
 */
#include "Tolvex_SEF/model/codes/oCode.h"

#include <algorithm>
#include <climits>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/codes/oCodeRange.h"
#include "Tolvex_SEF/model/codes/oCodeSupport.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oText.h"

namespace tolvex::sef {

using namespace codes;

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUseChar(char c) { return IsDigit(c) || CoObject::IsCapitalLetter(c); }
}  // namespace

// Reads leading digits and stops at the first other character: "12a" gives 12 and "" gives 0. The
// limit is tested after each digit, so the 64-bit value cannot overflow however long the text is,
// and large numbers end up as INT32_MAX.
int32_t CodeNumberValue(const std::string& digits) {
  int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

// The budget starts full here as well as in ParseLine, because a list set up by InitForElement has
// ranges to expand without a line having been parsed.
CoCode::CoCode(CsefEngine* engine) : CoObject(engine, "CODE"), budget_(kMaxExpandedCodesPerLine) {}

CoCode::~CoCode() {
  try {
    // Whatever still points here forgets this code list.
    std::vector<CoSegCodeObj*> views;
    // The views are moved to a local vector first, so a RemoveView call made while they are being
    // told works on the empty member and cannot upset this loop.
    views.swap(views_);
    for (CoSegCodeObj* view : views) view->CodeListGone(this);
    if (CoElement* element = element_.Get())
      if (element->GetCode() == this) element->SetCodeList(nullptr);
    implementations_.clear();
    partitions_.clear();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CoCode::~CoCode");
  }
}

// An object that is not a CoElement becomes a null link through the cast.
void CoCode::SetElement(CoObject* element) { element_.Set(dynamic_cast<CoElement*>(element)); }

// Sets up a code list for an element without a line from the document: empty text, line number 0
// and the element's key as id. The id has to be set before AddNewCodePart, which copies it into
// the partition. A null element leaves the id and key empty.
int32_t CoCode::InitForElement(CSefDocument* document, CoObject* element) {
  const int32_t zero = 0;
  SetLine(document, "", &zero);
  SetElement(element);
  elementId_ = element ? element->GetKey() : std::string();
  key_ = elementId_;
  AddNewCodePart();
  return 1;
}

// The status of the report becomes the result of ParseLine, so a negative one ends the reading of
// the line at that point.
int32_t CoCode::ReportLine(uint32_t code) { return Report(document_, 3, code, {IntToString(lineNumber_), line_}); }

// Takes all of n or nothing. With 3 left and 5 asked for, the 3 stay available, the overrun is
// reported and the answer is false.
bool CoCode::TakeBudget(int32_t n) {
  if (budget_ >= n) {
    budget_ -= n;
    return true;
  }
  ReportBudgetExceeded();
  return false;
}

// Reports once for each parsed line, since only ParseLine resets the flag. Otherwise a line with
// many ranges would repeat the same message.
void CoCode::ReportBudgetExceeded() {
  if (budgetReported_) return;
  budgetReported_ = true;
  Report(document_, 2, kTooManyCodes, {elementId_, IntToString(kMaxExpandedCodesPerLine)});
}

// Expands a range by calling add for its codes, counting them against the line's budget. A bad
// range is reported with severity 2 and the result is still 1, so the caller goes on with the rest
// of the line.
int32_t CoCode::ExpandRange(const std::string& from, const std::string& to,
                            const std::function<void(const std::string&)>& add) {
  switch (ExpandCodeRange(from, to, &budget_, add)) {
    case CodeRangeResult::kLengthsDiffer: Report(document_, 2, kRangeLengthsDiffer, {from, to}); break;
    case CodeRangeResult::kNoEnd: Report(document_, 2, kRangeNoEnd, {from, to}); break;
    case CodeRangeResult::kLimit: ReportBudgetExceeded(); break;
    case CodeRangeResult::kComplete: break;
  }
  return 1;
}

// ---- reading ----

namespace {
// States of a code list line after its "=": codes, ranges, partitions, then
// the implementations after "%".
enum class LineState {
  kStart,                // after "="
  kInCode,               // inside a code
  kAfterSeparator,       // after "," or "|"
  kRangeEndStart,        // after ":" of a range
  kInRangeEnd,           // inside the code that ends a range
  kImplementationStart,  // after "%"
  kInImplementation,     // the rest of the line, parsed by ParseCodeBody
};

// States of the implementations "[...]+use+use[...]...".
enum class BodyState {
  kExpectOpen,         // an implementation begins with "["
  kAfterOpen,          // the first character after "["
  kExcludedCodeStart,  // after "-": the codes left out of the base list
  kInExcludedCode,
  kAfterHash,  // "#n": a reference to another implementation
  kInReferenceNumber,
  kInReferencedCode,    // codes after "#n,"
  kPartitionCodeStart,  // "#n|": codes per partition
  kInPartitionCode,
  kAfterStar,  // "*": every code of the base list
  kInOrdinal,  // "(n)"
  kBetweenItems,
  kInCode,
  kRangeEndStart,  // after ":" of a range
  kInRangeEnd,
  kInAddedCodes,     // "{...}": codes added to the base list
  kAfterAddedCodes,  // after "}"
  kAfterClose,       // after "]": "+" for a use or "[" for the next one
  kUseStart,         // after "+": the transaction set id or "/"
  kInUseSet,
  kAfterUseSlash,  // "+/" without a transaction set id
  kInUseSegment,   // the segment's position between "/" and "//"
  kUseElementStart,
  kInUseElement,
  kUseComponentStart,  // after "-" or "/" following the element position
  kInUseComponent,
};
}  // namespace

// Walks the text after "=" one character at a time. For "100=A,B:D|X%[A]", partition 1 gets A and
// the range B to D, partition 2 gets X, and "[A]" goes to ParseCodeBody. An error returns at once,
// before key_ is set, and what was built so far stays in the object.
int32_t CoCode::ParseLine() {
  budget_ = kMaxExpandedCodesPerLine;
  budgetReported_ = false;
  const size_t eq = line_.find('=');
  if (eq == std::string::npos) return ReportLine(kNoEqualSign);
  const std::string id = line_.substr(0, eq);
  // A line that starts with "=" keeps the id the object already had.
  if (!id.empty()) elementId_ = id;
  // Partition 1 exists even when no code follows, as in "100=%". It has to come after the id is
  // set, because the partition copies it.
  AddNewCodePart();
  const std::string body = line_.substr(eq + 1);

  LineState state = LineState::kStart;
  std::string token, rangeStart, implementation;
  int32_t status = 0;
  // Runs one step past the last character, so that each state can finish its pending token or
  // refuse a line that stops too early.
  for (size_t i = 0; i <= body.size(); ++i) {
    const bool end = i == body.size();
    const char c = end ? '\0' : body[i];
    switch (state) {
      case LineState::kStart:
        if (end) return ReportLine(kLineEndsAfterEqualSign);
        if (c == '%' || c == '[') {
          implementation.clear();
          state = LineState::kImplementationStart;
        } else {
          token.assign(1, c);
          state = LineState::kInCode;
        }
        break;
      case LineState::kInCode:
        if (end) {
          AddCode(token, 0);
        } else if (c == ':') {
          rangeStart = token;
          token.clear();
          state = LineState::kRangeEndStart;
        } else if (c == ',') {
          AddCode(token, 0);
          state = LineState::kAfterSeparator;
        } else if (c == '|') {
          AddCode(token, 0);
          // Records that the line itself contains "|". ParseCodeBody accepts "#n|" only then, and
          // FormatLine uses it to decide whether trailing empty partitions are kept.
          partitioned_ = 1;
          AddNewCodePart();
          state = LineState::kAfterSeparator;
        } else if (c == '%') {
          AddCode(token, 0);
          implementation.clear();
          state = LineState::kImplementationStart;
        } else {
          token += c;
        }
        break;
      case LineState::kAfterSeparator:
        if (end) return ReportLine(kLineEndsAfterSeparator);
        // The first character after a separator is taken as it is, even if it is a separator
        // itself: "A,:" gives the codes "A" and ":".
        token.assign(1, c);
        state = LineState::kInCode;
        break;
      case LineState::kRangeEndStart:
        if (end) return ReportLine(kLineEndsAfterColon);
        token.assign(1, c);
        state = LineState::kInRangeEnd;
        break;
      case LineState::kInRangeEnd:
        if (end) {
          // Codes of the range go to the current partition, so this has to happen before a "|"
          // opens the next one.
          AddCodesByRange(rangeStart, token, 0);
        } else if (c == ',') {
          AddCodesByRange(rangeStart, token, 0);
          state = LineState::kAfterSeparator;
        } else if (c == '|') {
          AddCodesByRange(rangeStart, token, 0);
          partitioned_ = 1;
          AddNewCodePart();
          state = LineState::kAfterSeparator;
        } else if (c == '%') {
          AddCodesByRange(rangeStart, token, 0);
          implementation.clear();
          state = LineState::kImplementationStart;
        } else {
          token += c;
        }
        break;
      case LineState::kImplementationStart:
        // A line that ends right after "%" is accepted and has no implementations. FormatLine
        // depends on this when it writes an empty list as "100=%".
        if (!end) {
          implementation += c;
          state = LineState::kInImplementation;
        }
        break;
      case LineState::kInImplementation:
        if (end) {
          status = ParseCodeBody(implementation);
          if (status < 0) return status;
        } else {
          implementation += c;
        }
        break;
    }
  }
  // Runs only after the whole line was read, when no implementation can still be given a use.
  DropEmptyUses();
  key_ = elementId_;
  return status;
}

// Reads one or more implementations and their uses. "[A,B]+850/2//3" adds A and B to a new
// implementation, then sets its use to set id "850", segment position "2", element "3" and no
// component. The return value is 0, or the status of the report for the first character or line
// end that does not fit the state.
int32_t CoCode::ParseCodeBody(const std::string& text) {
  // The code or range end being read, a code added in braces, the start of a
  // range, an ordinal, and the four parts of a use: set id, segment
  // position, element and component position.
  std::string code, added, rangeStart, ordinal;
  std::string useSet, useSegment, useElement, useComponent;
  // Null only in kExpectOpen. The one way out of that state without an error calls
  // startImplementation, so the other states can use impl without a check.
  CoCodeImplement* impl = nullptr;
  int32_t partition = 1;
  BodyState state = BodyState::kExpectOpen;
  auto clearUse = [&] {
    useSet.clear();
    useSegment.clear();
    useElement.clear();
    useComponent.clear();
  };
  // The use parts are cleared along with the new implementation, so that nothing from the previous
  // one's use carries over.
  auto startImplementation = [&] {
    impl = AddNewCodeSet();
    clearUse();
  };
  auto setUse = [&] { impl->SetUse(useSet, useSegment, useElement, useComponent); };
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? '\0' : text[i];
    // Spaces are skipped in every state, so "[A, B]" reads like "[A,B]". The base list before "%"
    // has no such rule and keeps them.
    if (!end && c == ' ') continue;
    switch (state) {
      case BodyState::kExpectOpen:
        if (end || c != '[') return ReportLine(kImplementationWithoutBracket);
        startImplementation();
        state = BodyState::kAfterOpen;
        break;
      case BodyState::kAfterOpen:
        if (end) return ReportLine(kLineEndsAfterBracket);
        if (c == ']') {
          state = BodyState::kAfterClose;
        } else if (c == '(') {
          ordinal.clear();
          state = BodyState::kInOrdinal;
        } else if (c == '-') {
          // Exclusion works by taking the whole base list and then removing codes, so this call
          // has to come before the first RemoveCode. With base codes A, B and C, "[-A,C]" leaves
          // B.
          impl->UseAllCodes();
          state = BodyState::kExcludedCodeStart;
        } else if (c == '#') {
          state = BodyState::kAfterHash;
        } else if (c == '*') {
          state = BodyState::kAfterStar;
        } else if (c == '{') {
          added.clear();
          state = BodyState::kInAddedCodes;
        } else {
          code.assign(1, c);
          state = BodyState::kInCode;
        }
        break;
      case BodyState::kExcludedCodeStart:
        if (end) return ReportLine(kLineEndsAfterMinus);
        code.assign(1, c);
        state = BodyState::kInExcludedCode;
        break;
      case BodyState::kInExcludedCode:
        if (end) return ReportLine(kLineEndsInExcludedCode);
        if (c == ',') {
          impl->RemoveCode(code);
          code.clear();
          state = BodyState::kExcludedCodeStart;
        } else if (c == ']') {
          impl->RemoveCode(code);
          code.clear();
          state = BodyState::kAfterClose;
        } else {
          code += c;
        }
        break;
      case BodyState::kAfterHash:
        if (end) return ReportLine(kLineEndsAfterHash);
        // The reference needs at least one digit, and after the number only "," or, in a
        // partitioned list, "|" is accepted. "[#2]" is therefore refused.
        if (!IsDigit(c)) return ReportLine(kBadReferenceNumber);
        code.assign(1, c);
        state = BodyState::kInReferenceNumber;
        break;
      case BodyState::kInReferenceNumber:
        if (end) return ReportLine(kBadReferenceNumber);
        if (IsDigit(c)) {
          code += c;
        } else if (c == ',') {
          // The reference is set first and the codes that follow are added to this implementation
          // one by one: "[#2,A,B]" refers to 2 and adds A and B.
          impl->ReferToCodeSet(CodeNumberValue(code));
          code.clear();
          state = BodyState::kInReferencedCode;
        } else if (c == '|' && partitioned_) {
          // Codes are given per partition from here on, counting from 1 and moving up at each "|".
          // "[#2|A,B|C]" puts A and B in partition 1 and C in partition 2.
          partition = 1;
          impl->ReferToAllPartitions(CodeNumberValue(code));
          code.clear();
          state = BodyState::kPartitionCodeStart;
        } else {
          return ReportLine(kBadAfterReference);
        }
        break;
      case BodyState::kInReferencedCode:
        if (end) return ReportLine(kLineEndsAfterReferenceComma);
        if (c == ',') {
          impl->AddCode(code, 0);
          code.clear();
        } else if (c == ']') {
          impl->AddCode(code, 0);
          code.clear();
          state = BodyState::kAfterClose;
        } else {
          code += c;
        }
        break;
      case BodyState::kPartitionCodeStart:
        if (end) return ReportLine(kLineEndsAtPartition);
        code.assign(1, c);
        state = BodyState::kInPartitionCode;
        break;
      case BodyState::kInPartitionCode:
        if (end) return ReportLine(kLineEndsInPartitionCode);
        if (c == ',') {
          impl->AddCodeToPart(code, 0, partition);
          code.clear();
          state = BodyState::kPartitionCodeStart;
        } else if (c == '|') {
          impl->AddCodeToPart(code, 0, partition);
          ++partition;
          code.clear();
          state = BodyState::kPartitionCodeStart;
        } else if (c == ']') {
          impl->AddCodeToPart(code, 0, partition);
          code.clear();
          state = BodyState::kAfterClose;
        } else {
          code += c;
        }
        break;
      case BodyState::kAfterStar:
        if (end) return ReportLine(kLineEndsAfterStar);
        if (c == ']') {
          // The base codes are taken only once "]" or "{" confirms the star, so any other
          // character refuses the line before they are copied.
          impl->UseAllCodes();
          state = BodyState::kAfterClose;
        } else if (c == '{') {
          impl->UseAllCodes();
          added.clear();
          state = BodyState::kInAddedCodes;
        } else {
          return ReportLine(kBadAfterStar);
        }
        break;
      case BodyState::kInOrdinal:
        if (end) return ReportLine(kLineEndsAfterParenthesis);
        if (IsDigit(c)) {
          ordinal += c;
        } else if (c == ')') {
          // Reading goes on in kBetweenItems, where "*", "{" or a code may follow the ordinal. "#"
          // and a second "(" have a special meaning only right after "[", and here they would
          // begin a code.
          impl->SetOrdinal(ordinal);
          state = BodyState::kBetweenItems;
        } else {
          return ReportLine(kBadAfterParenthesis);
        }
        break;
      case BodyState::kBetweenItems:
        if (end) return ReportLine(kLineEndsBetweenItems);
        if (c == '-') {
          // ignored here
        } else if (c == '{') {
          added.clear();
          state = BodyState::kInAddedCodes;
        } else if (c == '|') {
          impl->AddNewCodePart();
          state = BodyState::kInAddedCodes;
        } else if (c == '*') {
          state = BodyState::kAfterStar;
        } else if (c == ']') {
          // Closing is allowed straight after a comma, so "[A,]" holds just A.
          code.clear();
          state = BodyState::kAfterClose;
        } else {
          code.assign(1, c);
          state = BodyState::kInCode;
        }
        break;
      case BodyState::kInCode:
        if (end) return ReportLine(kLineEndsInCode);
        if (c == ',') {
          impl->AddCode(code, 0);
          code.clear();
          state = BodyState::kBetweenItems;
        } else if (c == ']') {
          impl->AddCode(code, 0);
          code.clear();
          state = BodyState::kAfterClose;
        } else if (c == '{') {
          // The pending code is filed with flag 0 before the brace opens; the codes inside the
          // braces get flag 1. In "[A{X}]" A counts as a base code and X as an added one.
          impl->AddCode(code, 0);
          added.clear();
          state = BodyState::kInAddedCodes;
        } else if (c == '|') {
          impl->AddCode(code, 0);
          impl->AddNewCodePart();
          code.clear();
          state = BodyState::kBetweenItems;
        } else if (c == ':') {
          // What was read so far is the start of a range and is not added by itself;
          // AddCodesByRange receives both ends once the second is complete.
          rangeStart = code;
          code.clear();
          state = BodyState::kRangeEndStart;
        } else {
          code += c;
        }
        break;
      case BodyState::kRangeEndStart:
        if (end) return ReportLine(kLineEndsAfterColon);
        code.assign(1, c);
        state = BodyState::kInRangeEnd;
        break;
      case BodyState::kInRangeEnd:
        if (end) {
          impl->AddCodesByRange(rangeStart, code, 0);
        } else if (c == ',') {
          impl->AddCodesByRange(rangeStart, code, 0);
          code.clear();
          state = BodyState::kBetweenItems;
        } else if (c == ']') {
          impl->AddCodesByRange(rangeStart, code, 0);
          code.clear();
          state = BodyState::kAfterClose;
        } else if (c == '{') {
          impl->AddCodesByRange(rangeStart, code, 0);
          added.clear();
          state = BodyState::kInAddedCodes;
        } else if (c == '|') {
          impl->AddCodesByRange(rangeStart, code, 0);
          impl->AddNewCodePart();
          code.clear();
          state = BodyState::kBetweenItems;
        } else {
          code += c;
        }
        break;
      case BodyState::kInAddedCodes:
        if (end) return ReportLine(kLineEndsInBraces);
        if (c == ',') {
          impl->AddCode(added, 1);
          added.clear();
        } else if (c == '|') {
          if (!added.empty()) impl->AddCode(added, 1);
          added.clear();
        } else if (c == '}') {
          // The test for an empty text lets "{}" add nothing and "{X,}" add only X.
          if (!added.empty()) impl->AddCode(added, 1);
          state = BodyState::kAfterAddedCodes;
        } else {
          added += c;
        }
        break;
      case BodyState::kAfterAddedCodes:
        if (end) return ReportLine(kLineEndsAfterBrace);
        if (c != ']') return ReportLine(kBadAfterClose);
        state = BodyState::kAfterClose;
        break;
      case BodyState::kAfterClose:
        // A line may end here: an implementation without any "+" is complete.
        if (end) break;
        if (c == '+') {
          useSet.clear();
          state = BodyState::kUseStart;
        } else if (c == '[') {
          startImplementation();
          state = BodyState::kAfterOpen;
        } else {
          return ReportLine(kBadAfterClose);
        }
        break;
      case BodyState::kUseStart:
        if (end) return ReportLine(kLineEndsInUseSet);
        if (IsUseChar(c)) {
          useSet.assign(1, c);
          state = BodyState::kInUseSet;
        } else if (c == '/') {
          // useSet was cleared at the "+", so this use has no set id. A second "/" is then needed
          // before the segment position: "+//2//3" gives segment "2" and element "3".
          state = BodyState::kAfterUseSlash;
        }
        break;
      case BodyState::kInUseSet:
        if (end) return ReportLine(kLineEndsInUseSet);
        if (IsUseChar(c)) {
          useSet += c;
        } else if (c == '/') {
          useSegment.clear();
          state = BodyState::kInUseSegment;
        }
        break;
      case BodyState::kAfterUseSlash:
        if (end) return ReportLine(kLineEndsAfterUseSlash);
        if (c == '/') {
          useSegment.clear();
          state = BodyState::kInUseSegment;
        }
        break;
      case BodyState::kInUseSegment:
        if (end) return ReportLine(kLineEndsInUseSegment);
        if (c == '/')
          state = BodyState::kUseElementStart;
        else
          useSegment += c;
        break;
      case BodyState::kUseElementStart:
        if (end) return ReportLine(kLineEndsInUse);
        // The first "/" of the "//" ended the segment position in the state before, and the second
        // is passed over here.
        if (c != '/') {
          useElement.assign(1, c);
          state = BodyState::kInUseElement;
        }
        break;
      case BodyState::kInUseElement:
      case BodyState::kInUseComponent: {
        // Element and component share this code, and the flag picks the text that receives digits.
        // "3-2" gives element "3" and component "2"; a further "-" or "/" inside the component is
        // refused.
        const bool inElement = state == BodyState::kInUseElement;
        if (end) {
          setUse();
        } else if (IsDigit(c)) {
          (inElement ? useElement : useComponent) += c;
        } else if (c == '+') {
          // Order matters: the parts read so far belong to the current use and must be stored
          // before AddNewUse opens the next. Clearing them afterwards keeps a use without a
          // component from inheriting the last one.
          setUse();
          impl->AddNewUse();
          clearUse();
          state = BodyState::kUseStart;
        } else if (c == '[') {
          // The last use is stored while impl still points at its implementation;
          // startImplementation then replaces impl and clears the parts.
          setUse();
          startImplementation();
          state = BodyState::kAfterOpen;
        } else if (inElement && (c == '-' || c == '/')) {
          useComponent.clear();
          state = BodyState::kUseComponentStart;
        } else {
          return ReportLine(inElement ? kBadInUseElement : kBadInUseComponent);
        }
        break;
      }
      case BodyState::kUseComponentStart:
        if (end) return ReportLine(kLineEndsAfterUseRange);
        if (IsDigit(c)) {
          useComponent.assign(1, c);
          state = BodyState::kInUseComponent;
        }
        break;
    }
  }
  return 0;
}

// ---- building ----

int32_t CoCode::AddCodePart(std::unique_ptr<CoCodePart> partition) {
  // Takes ownership of the partition. If its number is already filed, the earlier one stays and
  // the new one is destroyed, yet the result is 1 in both cases, so callers cannot tell them apart
  // by it.
  const int32_t number = partition->GetNumber();
  if (partitions_.count(number)) {
    LogF(document_, kLogInfo, "CoCode::AddCodePart", __LINE__, "Duplicate key in SEF code. Key = %s",
         IntToString(number));
    return 1;
  }
  partitions_.emplace(number, std::move(partition));
  return 1;
}

void CoCode::AddCodeSet(std::unique_ptr<CoCodeImplement> implementation) {
  const int32_t number = implementation->GetNumber();
  // As with partitions, the first holder of a number stays and a later one is dropped with a log
  // line.
  if (implementations_.count(number)) {
    LogF(document_, kLogWarning, "CoCode::AddCodeSet", __LINE__, "Duplicate key in code. Key = %s",
         IntToString(number));
    return;
  }
  implementations_.emplace(number, std::move(implementation));
}

int32_t CoCode::AddNewCodePart() {
  auto partition = std::make_unique<CoCodePart>(GetEngine(), this);
  // Counting on from the present size keeps the numbers without gaps, which the loops that stop at
  // the first missing number need.
  partition->SetNumber(GetPartitionCount() + 1);
  partition->SetContext(document_, element_.Get(), this);
  partition->SetElementId(elementId_);
  CoCodePart* raw = partition.get();
  AddCodePart(std::move(partition));
  // The new partition becomes the target of the AddCode calls that follow.
  currentPartition_ = GetPartition(raw->GetNumber());
  return 1;
}

CoCodeImplement* CoCode::AddNewCodeSet() {
  auto implementation = std::make_unique<CoCodeImplement>(GetEngine());
  implementation->SetElementId(elementId_);
  implementation->Init(document_, element_.Get(), this);
  const int32_t number = GetImplementationCount() + 1;
  implementation->SetNumber(number);
  AddCodeSet(std::move(implementation));
  // AddCodeSet has taken ownership by now, so the pointer is looked up by number. This returns the
  // implementation that is really filed.
  CoCodeImplement* filed = nullptr;
  GetImplements(number, &filed);
  return filed;
}

// Adds a code to the current partition of the base list, making one if there is none.
// Implementation number 0 marks the value as belonging to the base list, as implementations are
// numbered from 1.
int32_t CoCode::AddCode(const std::string& code, int32_t added) {
  if (!currentPartition_) AddNewCodePart();
  auto value = std::make_unique<CoCodeValue>(GetEngine());
  value->SetElementId(elementId_);
  value->SetPartitionNumber(currentPartition_->GetNumber());
  value->SetImplementationNumber(0);
  value->SetCode(code);
  value->SetAdded(added);
  currentPartition_->AddValue(code, std::move(value));
  return 1;
}

int32_t CoCode::AddCodesByRange(const std::string& from, const std::string& to, int32_t added) {
  return ExpandRange(from, to, [&](const std::string& code) { AddCode(code, added); });
}

// ---- lookups ----

int32_t CoCode::GetImplements(int32_t n, CoCodeImplement** out) const {
  auto it = implementations_.find(n);
  if (out) *out = it == implementations_.end() ? nullptr : it->second.get();
  return 0;
}

int32_t CoCode::GetPartitions(int16_t n, CoCodePart** out) const {
  if (out) *out = GetPartition(n);
  return 0;
}

CoCodePart* CoCode::GetPartition(int32_t n) const {
  auto it = partitions_.find(n);
  return it == partitions_.end() ? nullptr : it->second.get();
}

// Appends a single partition when n is missing. With one partition present, asking for 2 makes
// number 2. This also moves the current partition, so a later AddCode on the base list goes there.
CoCodePart* CoCode::GetCodePartOrAppend(int32_t n) {
  if (CoCodePart* partition = GetPartition(n)) return partition;
  AddNewCodePart();
  return currentPartition_;
}

CoCodePart* CoCode::GetCodeSetPart(int32_t partition, int32_t implementation) const {
  CoCodeImplement* impl = nullptr;
  GetImplements(implementation, &impl);
  return impl ? impl->GetPartition(partition) : nullptr;
}

int32_t CoCode::GetCodeSetPartCount(int32_t implementation) const {
  CoCodeImplement* impl = nullptr;
  GetImplements(implementation, &impl);
  return impl ? impl->GetPartitionCount() : 0;
}

// Searches the base list only; IsCodeInCodeSets below does the same for the implementations.
int32_t CoCode::IsCodeInCodeParts(const std::string& code) const {
  for (const auto& [n, partition] : partitions_)
    if (partition->ContainsCode(code)) return 1;
  return 0;
}

int32_t CoCode::IsCodeInCodeSets(const std::string& code) const {
  for (const auto& [n, impl] : implementations_)
    if (impl->IsCodeInPartitions(code)) return 1;
  return 0;
}

// Sums the partitions, so a code held by two of them counts twice. Codes of implementations are
// not included.
int32_t CoCode::GetCodeCount() const {
  int32_t count = 0;
  for (const auto& [n, partition] : partitions_) count += partition->GetValueCount();
  return count;
}

// Passes a text to the implementation or partition its extra parts name. Texts of other levels, a
// null text or an unknown number give status 0 with found left at 0, and found itself may be null.
int32_t CoCode::MatchText(CoTextObj* text, int32_t* found) {
  int32_t dummy = 0;
  if (!found) found = &dummy;
  *found = 0;
  if (!text) return 0;
  const CoTextObj::Level level = text->GetLevel();
  if (level != CoTextObj::kCode && level != CoTextObj::kCodeInElement && level != CoTextObj::kCodeInSubElement)
    return 0;
  const int32_t implementation = CodeNumberValue(text->GetExtraPart2());
  const int32_t partitionNumber = CodeNumberValue(text->GetExtraPart1());
  int32_t status = 0;
  // The implementation number wins over the partition number. Extra parts "2" and "" lead to
  // partition 2, while "2" and "1" lead to implementation 1, and if that does not exist the
  // partition is not tried.
  if (implementation >= 1) {
    CoCodeImplement* impl = nullptr;
    GetImplements(implementation, &impl);
    if (impl) status = impl->MatchText(text, found);
  } else if (partitionNumber >= 1) {
    if (CoCodePart* partition = GetPartition(partitionNumber)) status = partition->MatchText(text, found);
  }
  return status;
}

void CoCode::DropEmptyUses() {
  for (int32_t n = 1;; ++n) {
    CoCodeImplement* impl = nullptr;
    GetImplements(n, &impl);
    if (!impl) break;
    impl->DropEmptyUses();
  }
}

// ---- writing ----

int32_t CoCode::FormatLine(std::string& out, int32_t /*flag*/) {
  // One budget covers the partitions and then the implementations. It is local, so writing a line
  // leaves the budget used for reading untouched.
  int32_t budget = kMaxExpandedCodesPerLine;
  std::vector<std::string> texts;
  for (int32_t n = 1;; ++n) {
    CoCodePart* partition = GetPartition(n);
    if (!partition) break;
    texts.push_back(partition->FormatCodeListText(&budget));
  }
  // Without "|" in its line a code list's later partitions are empty ones
  // that implementations appended; they are made again when read.
  if (!partitioned_)
    while (texts.size() > 1 && texts.back().empty()) texts.pop_back();
  // An empty partition among others is written as a range that adds
  // nothing ("1:0"), so the partitions keep their numbers; a code list whose
  // one partition is empty is written "%" ("100=" is refused).
  std::string body;
  if (texts.size() > 1)
    for (size_t i = 0; i < texts.size(); ++i) {
      // Partitions "A", "" and "B" become "A|1:0|B". Leaving the middle one blank would not work,
      // because ParseLine takes the character after "|" as the start of a code.
      if (i) body += '|';
      body += texts[i].empty() ? kEmptyPartitionText : texts[i];
    }
  else if (!texts.empty())
    body = texts[0];
  bool anyImplementation = false;
  std::string implementations;
  for (int32_t n = 1;; ++n) {
    CoCodeImplement* impl = nullptr;
    GetImplements(n, &impl);
    if (!impl) break;
    anyImplementation = true;
    implementations += impl->FormatText(&budget);
  }
  // The "%" is written whenever implementations follow or there is nothing before it. A list with
  // neither codes nor implementations becomes "100=%", which ParseLine accepts.
  if (anyImplementation || body.empty()) body += "%" + implementations;
  out = elementId_ + "=" + body;
  return 0;
}

// ---- links ----

void CoCode::AddView(CoSegCodeObj* view) {
  // Null and repeated views are ignored, so each view is told at most once when the list goes
  // away. The pointers are not owned, and a view that is destroyed earlier has to be taken out
  // with RemoveView.
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CoCode::RemoveView(CoSegCodeObj* view) {
  // Removing a view that was not added changes nothing.
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

}  // namespace tolvex::sef
