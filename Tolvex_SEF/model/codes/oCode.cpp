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

int32_t CodeNumberValue(const std::string& digits) {
  int64_t value = 0;
  for (char c : digits) {
    if (!IsDigit(c)) break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

CoCode::CoCode(CsefEngine* engine) : CoObject(engine, "CODE"), budget_(kMaxExpandedCodesPerLine) {}

CoCode::~CoCode() {
  try {
    // Whatever still points here forgets this code list.
    std::vector<CoSegCodeObj*> views;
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

void CoCode::SetElement(CoObject* element) { element_.Set(dynamic_cast<CoElement*>(element)); }

int32_t CoCode::InitForElement(CSefDocument* document, CoObject* element) {
  const int32_t zero = 0;
  SetLine(document, "", &zero);
  SetElement(element);
  elementId_ = element ? element->GetKey() : std::string();
  key_ = elementId_;
  AddNewCodePart();
  return 1;
}

int32_t CoCode::ReportLine(uint32_t code) { return Report(document_, 3, code, {IntToString(lineNumber_), line_}); }

bool CoCode::TakeBudget(int32_t n) {
  if (budget_ >= n) {
    budget_ -= n;
    return true;
  }
  ReportBudgetExceeded();
  return false;
}

void CoCode::ReportBudgetExceeded() {
  if (budgetReported_) return;
  budgetReported_ = true;
  Report(document_, 2, kTooManyCodes, {elementId_, IntToString(kMaxExpandedCodesPerLine)});
}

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

int32_t CoCode::ParseLine() {
  budget_ = kMaxExpandedCodesPerLine;
  budgetReported_ = false;
  const size_t eq = line_.find('=');
  if (eq == std::string::npos) return ReportLine(kNoEqualSign);
  const std::string id = line_.substr(0, eq);
  if (!id.empty()) elementId_ = id;
  AddNewCodePart();
  const std::string body = line_.substr(eq + 1);

  int state = 1;
  std::string token, rangeStart, implementation;
  int32_t status = 0;
  for (size_t i = 0; i <= body.size(); ++i) {
    const bool end = i == body.size();
    const char c = end ? '\0' : body[i];
    switch (state) {
      case 1:
        if (end) return ReportLine(0x40002F59);
        if (c == '%' || c == '[') {
          implementation.clear();
          state = 6;
        } else {
          token.assign(1, c);
          state = 2;
        }
        break;
      case 2:
        if (end) {
          AddCode(token, 0);
        } else if (c == ':') {
          rangeStart = token;
          token.clear();
          state = 4;
        } else if (c == ',') {
          AddCode(token, 0);
          state = 5;
        } else if (c == '|') {
          AddCode(token, 0);
          partitioned_ = 1;
          AddNewCodePart();
          state = 5;
        } else if (c == '%') {
          AddCode(token, 0);
          implementation.clear();
          state = 6;
        } else {
          token += c;
        }
        break;
      case 5:
        if (end) return ReportLine(0x40002F5A);
        token.assign(1, c);
        state = 2;
        break;
      case 4:
        if (end) return ReportLine(0x40002F5B);
        token.assign(1, c);
        state = 26;
        break;
      case 26:
        if (end) {
          AddCodesByRange(rangeStart, token, 0);
        } else if (c == ',') {
          AddCodesByRange(rangeStart, token, 0);
          state = 5;
        } else if (c == '|') {
          AddCodesByRange(rangeStart, token, 0);
          partitioned_ = 1;
          AddNewCodePart();
          state = 5;
        } else if (c == '%') {
          AddCodesByRange(rangeStart, token, 0);
          implementation.clear();
          state = 6;
        } else {
          token += c;
        }
        break;
      case 6:
        if (!end) {
          implementation += c;
          state = 33;
        }
        break;
      case 33:
        if (end) {
          status = ParseCodeBody(implementation);
          if (status < 0) return status;
        } else {
          implementation += c;
        }
        break;
      default: return ReportLine(0x40002F59);
    }
  }
  DropEmptyUses();
  key_ = elementId_;
  return status;
}

int32_t CoCode::ParseCodeBody(const std::string& text) {
  std::string A, B, C, D, E, F, G, H;
  CoCodeImplement* impl = nullptr;
  int32_t counter = 1;
  int state = 7;
  auto startImplementation = [&] {
    impl = AddNewCodeSet();
    C.clear();
    D.clear();
    E.clear();
    F.clear();
  };
  auto setUse = [&] { impl->SetUse(C, D, E, F); };
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const char c = end ? '\0' : text[i];
    if (!end && c == ' ') continue;
    switch (state) {
      case 7:
        if (end || c != '[') return ReportLine(0x40002F5C);
        startImplementation();
        state = 8;
        break;
      case 8:
        if (end) return ReportLine(0x40002F5D);
        if (c == ']') {
          state = 18;
        } else if (c == '(') {
          G.clear();
          state = 12;
        } else if (c == '-') {
          impl->UseAllCodes();
          state = 9;
        } else if (c == '#') {
          state = 10;
        } else if (c == '*') {
          state = 11;
        } else if (c == '{') {
          B.clear();
          state = 16;
        } else {
          A.assign(1, c);
          state = 15;
        }
        break;
      case 9:
        if (end) return ReportLine(0x40002F5E);
        A.assign(1, c);
        state = 27;
        break;
      case 27:
        if (end) return ReportLine(0x40002F5F);
        if (c == ',') {
          impl->RemoveCode(A);
          A.clear();
          state = 9;
        } else if (c == ']') {
          impl->RemoveCode(A);
          A.clear();
          state = 18;
        } else {
          A += c;
        }
        break;
      case 10:
        if (end) return ReportLine(0x40002F61);
        if (!IsDigit(c)) return ReportLine(0x40002F60);
        A.assign(1, c);
        state = 29;
        break;
      case 29:
        if (end) return ReportLine(0x40002F60);
        if (IsDigit(c)) {
          A += c;
        } else if (c == ',') {
          impl->ReferToCodeSet(CodeNumberValue(A));
          A.clear();
          state = 28;
        } else if (c == '|' && partitioned_) {
          counter = 1;
          impl->ReferToAllPartitions(CodeNumberValue(A));
          A.clear();
          state = 30;
        } else {
          return ReportLine(0x40002F62);
        }
        break;
      case 28:
        if (end) return ReportLine(0x40002F66);
        if (c == ',') {
          impl->AddCode(A, 0);
          A.clear();
        } else if (c == ']') {
          impl->AddCode(A, 0);
          A.clear();
          state = 18;
        } else {
          A += c;
        }
        break;
      case 30:
        if (end) return ReportLine(0x40002F63);
        A.assign(1, c);
        state = 31;
        break;
      case 31:
        if (end) return ReportLine(0x40002F64);
        if (c == ',') {
          impl->AddCodeToPart(A, 0, counter);
          A.clear();
          state = 30;
        } else if (c == '|') {
          impl->AddCodeToPart(A, 0, counter);
          ++counter;
          A.clear();
          state = 30;
        } else if (c == ']') {
          impl->AddCodeToPart(A, 0, counter);
          A.clear();
          state = 18;
        } else {
          A += c;
        }
        break;
      case 11:
        if (end) return ReportLine(0x40002F67);
        if (c == ']') {
          impl->UseAllCodes();
          state = 18;
        } else if (c == '{') {
          impl->UseAllCodes();
          B.clear();
          state = 16;
        } else {
          return ReportLine(0x40002F68);
        }
        break;
      case 12:
        if (end) return ReportLine(0x40002F69);
        if (IsDigit(c)) {
          G += c;
        } else if (c == ')') {
          impl->SetOrdinal(G);
          state = 13;
        } else {
          return ReportLine(0x40002F6A);
        }
        break;
      case 13:
        if (end) return ReportLine(0x40002F6B);
        if (c == '-') {
          // ignored here
        } else if (c == '{') {
          B.clear();
          state = 16;
        } else if (c == '|') {
          impl->AddNewCodePart();
          state = 16;
        } else if (c == '*') {
          state = 11;
        } else if (c == ']') {
          A.clear();
          state = 18;
        } else {
          A.assign(1, c);
          state = 15;
        }
        break;
      case 15:
        if (end) return ReportLine(0x40002F6D);
        if (c == ',') {
          impl->AddCode(A, 0);
          A.clear();
          state = 13;
        } else if (c == ']') {
          impl->AddCode(A, 0);
          A.clear();
          state = 18;
        } else if (c == '{') {
          impl->AddCode(A, 0);
          B.clear();
          state = 16;
        } else if (c == '|') {
          impl->AddCode(A, 0);
          impl->AddNewCodePart();
          A.clear();
          state = 13;
        } else if (c == ':') {
          H = A;
          A.clear();
          state = 4;
        } else {
          A += c;
        }
        break;
      case 4:
        if (end) return ReportLine(0x40002F5B);
        A.assign(1, c);
        state = 26;
        break;
      case 26:
        if (end) {
          impl->AddCodesByRange(H, A, 0);
        } else if (c == ',') {
          impl->AddCodesByRange(H, A, 0);
          A.clear();
          state = 13;
        } else if (c == ']') {
          impl->AddCodesByRange(H, A, 0);
          A.clear();
          state = 18;
        } else if (c == '{') {
          impl->AddCodesByRange(H, A, 0);
          B.clear();
          state = 16;
        } else if (c == '|') {
          impl->AddCodesByRange(H, A, 0);
          impl->AddNewCodePart();
          A.clear();
          state = 13;
        } else {
          A += c;
        }
        break;
      case 16:
        if (end) return ReportLine(0x40002F6E);
        if (c == ',') {
          impl->AddCode(B, 1);
          B.clear();
        } else if (c == '|') {
          if (!B.empty()) impl->AddCode(B, 1);
          B.clear();
        } else if (c == '}') {
          if (!B.empty()) impl->AddCode(B, 1);
          state = 17;
        } else {
          B += c;
        }
        break;
      case 17:
        if (end) return ReportLine(0x40002F6F);
        if (c != ']') return ReportLine(0x40002F71);
        state = 18;
        break;
      case 18:
        if (end) break;
        if (c == '+') {
          C.clear();
          state = 19;
        } else if (c == '[') {
          startImplementation();
          state = 8;
        } else {
          return ReportLine(0x40002F71);
        }
        break;
      case 19:
        if (end) return ReportLine(0x40002F72);
        if (IsUseChar(c)) {
          C.assign(1, c);
          state = 21;
        } else if (c == '/') {
          state = 20;
        }
        break;
      case 21:
        if (end) return ReportLine(0x40002F72);
        if (IsUseChar(c)) {
          C += c;
        } else if (c == '/') {
          D.clear();
          state = 22;
        }
        break;
      case 20:
        if (end) return ReportLine(0x40002F73);
        if (c == '/') {
          D.clear();
          state = 22;
        }
        break;
      case 22:
        if (end) return ReportLine(0x40002F74);
        if (c == '/')
          state = 23;
        else
          D += c;
        break;
      case 23:
        if (end) return ReportLine(0x40002F75);
        if (c != '/') {
          E.assign(1, c);
          state = 24;
        }
        break;
      case 24:
      case 32:
        if (end) {
          setUse();
        } else if (IsDigit(c)) {
          (state == 24 ? E : F) += c;
        } else if (c == '+') {
          setUse();
          impl->AddNewUse();
          C.clear();
          D.clear();
          E.clear();
          F.clear();
          state = 19;
        } else if (c == '[') {
          setUse();
          startImplementation();
          state = 8;
        } else if (state == 24 && (c == '-' || c == '/')) {
          F.clear();
          state = 25;
        } else {
          return ReportLine(state == 24 ? 0x40002F76 : 0x40002F78);
        }
        break;
      case 25:
        if (end) return ReportLine(0x40002F77);
        if (IsDigit(c)) {
          F.assign(1, c);
          state = 32;
        }
        break;
      default: return ReportLine(0x40002F5C);
    }
  }
  return 0;
}

// ---- building ----

int32_t CoCode::AddCodePart(std::unique_ptr<CoCodePart> partition) {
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
  if (implementations_.count(number)) {
    LogF(document_, kLogWarning, "CoCode::AddCodeSet", __LINE__, "Duplicate key in code. Key = %s",
         IntToString(number));
    return;
  }
  implementations_.emplace(number, std::move(implementation));
}

int32_t CoCode::AddNewCodePart() {
  auto partition = std::make_unique<CoCodePart>(GetEngine(), this);
  partition->SetNumber(GetPartitionCount() + 1);
  partition->SetContext(document_, element_.Get(), this);
  partition->SetElementId(elementId_);
  CoCodePart* raw = partition.get();
  AddCodePart(std::move(partition));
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
  CoCodeImplement* filed = nullptr;
  GetImplements(number, &filed);
  return filed;
}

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

int32_t CoCode::GetCodeCount() const {
  int32_t count = 0;
  for (const auto& [n, partition] : partitions_) count += partition->GetValueCount();
  return count;
}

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
  if (anyImplementation || body.empty()) body += "%" + implementations;
  out = elementId_ + "=" + body;
  return 0;
}

// ---- links ----

void CoCode::AddView(CoSegCodeObj* view) {
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void CoCode::RemoveView(CoSegCodeObj* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

}  // namespace tolvex::sef
