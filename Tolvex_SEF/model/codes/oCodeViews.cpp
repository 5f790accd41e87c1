/*
 * Shows one code list as it applies at one place, a segment element or a set element, and ties the
 * texts of that place to single codes. CoSegCodeObj::MatchText takes a text, finds or builds the
 * partition view and value view it belongs to, and AttachText then files it on the value view.
 * Views are built on demand and hold plain pointers into the code list, so CoSegCodeObj registers
 * with the list through Link and drops its partition views in CodeListGone. Codes and ordinals are
 * read through those pointers on each call.
 */
#include "Tolvex_SEF/model/codes/oCodeViews.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeSupport.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oText.h"
#include "platform/base/text.h"

namespace tolvex::sef {

using namespace codes;

// ---- CoSegCodeValueObj ----

CoSegCodeValueObj::~CoSegCodeValueObj() = default;

// At most one of segmentElement_ and setElement_ is set: each setter clears the other, so a view
// can change sides. Texts already attached stay.
void CoSegCodeValueObj::SetSegmentContext(CInternalObject* segmentElement, CoCodeValue* value, CoTextTable* textTable) {
  segmentElement_ = segmentElement;
  setElement_ = nullptr;
  value_ = value;
  textTable_ = textTable;
}

void CoSegCodeValueObj::SetSetContext(CInternalObject* setElement, CoCodeValue* value, CoTextTable* textTable) {
  setElement_ = setElement;
  segmentElement_ = nullptr;
  value_ = value;
  textTable_ = textTable;
}

int32_t CoSegCodeValueObj::AttachText(CoTextObj* text, int32_t* attached) {
  int32_t dummy = 0;
  if (!attached) attached = &dummy;
  *attached = 0;
  if (!text) return 0;
  // The texts are held by their keys in the table they stand in.
  if (!textTable_) textTable_ = dynamic_cast<CoTextTable*>(text->GetTable());
  texts_.Add(text, attached);
  return 0;
}

std::string CoSegCodeValueObj::GetText(const std::string& kind) const {
  CoTextObj* record = texts_.Get(kind, textTable_);
  return record ? record->GetText() : std::string();
}

// Changes only a text already attached; for a kind without one, the document's client gets a
// message instead. The status is 0 in both cases, so it does not show whether the text changed.
int32_t CoSegCodeValueObj::SetText(const std::string& kind, const std::string& text) {
  if (CoTextObj* record = texts_.Get(kind, textTable_)) {
    record->SetText(text);
    return 0;
  }
  if (auto* document = dynamic_cast<CSefDocument*>(document_))
    document->NotifyClient("A new text of kind \"" + kind + "\" cannot be placed on code " + GetCode() +
                           " here; only texts the code has at this place can be changed.");
  return 0;
}

CoTextObj* CoSegCodeValueObj::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, textTable_); }
int32_t CoSegCodeValueObj::GetTextCount() const { return texts_.Count(textTable_); }

std::string CoSegCodeValueObj::GetElementId() const { return value_ ? value_->GetElementId() : std::string(); }
int32_t CoSegCodeValueObj::GetPartitionNumber() const { return value_ ? value_->GetPartitionNumber() : 0; }
int32_t CoSegCodeValueObj::GetImplementationNumber() const { return value_ ? value_->GetImplementationNumber() : 0; }
std::string CoSegCodeValueObj::GetCode() const { return value_ ? value_->GetCode() : std::string(); }
int32_t CoSegCodeValueObj::GetOrdinal() const { return value_ ? value_->GetOrdinal() : 0; }

// The place in kKinds is the digit, so the order of the list is part of the result: "Set Comment"
// in any letter case gives "2" and "purpose" gives "6". An unknown kind gives an empty text.
std::string CoSegCodeValueObj::GetKindDigit(const std::string& kind) {
  static const char* const kKinds[] = {"set note",     "segment note", "set comment", "name or title",
                                       "level 1 note", "level 2 note", "purpose"};
  const std::string lower = ToLower(kind);
  for (int i = 0; i < 7; ++i)
    if (lower == kKinds[i]) return std::string(1, static_cast<char>('0' + i));
  return std::string();
}

// ---- CoSegCodePartObj ----

CoSegCodePartObj::~CoSegCodePartObj() {
  valuesByCode_.clear();
  valuesByPosition_.clear();
}

void CoSegCodePartObj::SetSegmentContext(CSefDocument* document, CInternalObject* segmentElement,
                                         CoCodePart* partition) {
  document_ = document;
  segmentElement_ = segmentElement;
  setElement_ = nullptr;
  partition_ = partition;
}

void CoSegCodePartObj::SetSetContext(CSefDocument* document, CInternalObject* setElement, CoCodePart* partition) {
  document_ = document;
  setElement_ = setElement;
  segmentElement_ = nullptr;
  partition_ = partition;
}

// The vector owns the view and the map only points to it. A second view for the same code would
// take over the map entry while both keep their positions, so MakeValueView asks FindValue first.
CoSegCodeValueObj* CoSegCodePartObj::AddValue(std::unique_ptr<CoSegCodeValueObj> view) {
  const std::string code = view->GetCode();
  CoSegCodeValueObj* raw = view.get();
  valuesByCode_[code] = raw;
  valuesByPosition_.push_back(std::move(view));
  return raw;
}

CoSegCodeValueObj* CoSegCodePartObj::FindValue(const std::string& code) const {
  auto it = valuesByCode_.find(code);
  return it == valuesByCode_.end() ? nullptr : it->second;
}

CoSegCodeValueObj* CoSegCodePartObj::GetValueByPosition(int32_t n) const {
  return n >= 1 && n <= static_cast<int32_t>(valuesByPosition_.size()) ? valuesByPosition_[n - 1].get() : nullptr;
}

std::string CoSegCodePartObj::GetElementId() const { return partition_ ? partition_->GetElementId() : std::string(); }

int32_t CoSegCodePartObj::MatchText(CoTextObj* text, int32_t* found) {
  int32_t dummy = 0;
  if (!found) found = &dummy;
  *found = 0;
  if (!text) return 0;
  CoSegCodeValueObj* view = FindValue(text->GetCodePart());
  // A known partition may not have a view for this code yet; the owner builds it under this
  // partition's number. If the partition lacks the code, view stays null, found stays 0 and the
  // return is still 0.
  if (!view && owner_) {
    CoSegCodePartObj* part = nullptr;
    owner_->MakeValueView(number_, text->GetCodePart(), &part, &view);
  }
  if (view) view->AttachText(text, found);
  return 0;
}

CoSegCodeValueObj* CoSegCodePartObj::GetValuesUnguarded(const ole::Variant& key) {
  const ole::Variant k = key.Deref();
  // Unlike in CoCodeTable::GetCodes, a number here is a 1-based position and only a text is
  // matched as a code, so 2 and "2" can give different views.
  if (k.vt() == ole::VT_I2) return GetValueByPosition(k.i2());
  if (k.vt() == ole::VT_I4) return GetValueByPosition(k.i4());
  if (k.vt() == ole::VT_BSTR) return FindValue(k.bstr());
  if (Report(document_, 3, kBadKeyType, {GetElementId()}) < 0) ThrowLastError(document_, kBadKeyType);
  return nullptr;
}

CoSegCodeValueObj* CoSegCodePartObj::GetValues(const ole::Variant& key) {
  try {
    return GetValuesUnguarded(key);
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CSefCodePart::GetValues");
    throw UnexpectedError(GetEngine());
  }
}

// ---- CoSegCodeImplementObj ----

std::string CoSegCodeImplementObj::GetElementId() const { return codeSet_ ? codeSet_->GetElementId() : std::string(); }
std::string CoSegCodeImplementObj::GetOrdinal() const { return codeSet_ ? codeSet_->GetOrdinal() : std::string(); }
int32_t CoSegCodeImplementObj::GetUseCount() const { return codeSet_ ? codeSet_->GetUseCount() : 0; }
CoSegCodePartObj* CoSegCodeImplementObj::GetPartition(int32_t n) const {
  auto it = partitions_.find(n);
  return it == partitions_.end() ? nullptr : it->second;
}

// ---- CoSegCodeObj ----

CoSegCodeObj::~CoSegCodeObj() {
  // The list must forget this view before it goes, or it would keep a pointer to a destroyed
  // object.
  if (codeList_) codeList_->RemoveView(this);
  partitionsByPosition_.clear();
  partitionsByNumber_.clear();
}

void CoSegCodeObj::Link(CoCode* codeList) {
  // Linking the same list twice must not register the view twice.
  if (codeList_ == codeList) return;
  if (codeList_) codeList_->RemoveView(this);
  codeList_ = codeList;
  if (codeList_) codeList_->AddView(this);
}

void CoSegCodeObj::SetSegmentContext(CSefDocument* document, CInternalObject* segmentElement, CoCode* codeList,
                                     CoTextTable* textTable) {
  document_ = document;
  segmentElement_ = segmentElement;
  setElement_ = nullptr;
  textTable_ = textTable;
  Link(codeList);
}

void CoSegCodeObj::SetSetContext(CSefDocument* document, CInternalObject* setElement, CoCode* codeList,
                                 CoTextTable* textTable) {
  document_ = document;
  setElement_ = setElement;
  segmentElement_ = nullptr;
  textTable_ = textTable;
  Link(codeList);
}

// The caller's slot owns the view. Once filled it is returned as it is and the other arguments are
// ignored; while the list is missing or has no partitions the slot stays empty, so a later call
// can still fill it.
CoSegCodeObj* CoSegCodeObj::ForPosition(std::unique_ptr<CoSegCodeObj>& slot, CsefEngine* engine, CSefDocument* document,
                                        CInternalObject* position, bool setContext, CoCode* codeList,
                                        CoTextTable* textTable) {
  if (slot) return slot.get();
  if (!codeList || codeList->GetPartitionCount() < 1) return nullptr;
  slot = std::make_unique<CoSegCodeObj>(engine);
  if (setContext)
    slot->SetSetContext(document, position, codeList, textTable);
  else
    slot->SetSegmentContext(document, position, codeList, textTable);
  return slot.get();
}

void CoSegCodeObj::CodeListGone(CoCode* codeList) {
  if (codeList != codeList_) return;
  // With codeList_ null the destructor makes no RemoveView call, and MakeValueView returns before
  // touching the list. The partition views go too, as they point into it.
  codeList_ = nullptr;
  partitionsByPosition_.clear();
  partitionsByNumber_.clear();
}

CoSegCodePartObj* CoSegCodeObj::AddPartition(std::unique_ptr<CoSegCodePartObj> view) {
  CoSegCodePartObj* raw = view.get();
  view->SetOwner(this);
  const int32_t number = view->GetNumber();
  auto it = partitionsByNumber_.find(number);
  if (it != partitionsByNumber_.end()) {
    // The entry by number is replaced; the old view leaves both lists.
    std::erase(partitionsByPosition_, it->second.get());
    // Assigning destroys the old view, so its position entry has to be erased first. The new one
    // goes to the end: with partitions 1 and 2, replacing 1 gives the order 2, 1.
    it->second = std::move(view);
  } else {
    partitionsByNumber_.emplace(number, std::move(view));
  }
  partitionsByPosition_.push_back(raw);
  return raw;
}

CoSegCodePartObj* CoSegCodeObj::GetPartition(int32_t n) const {
  auto it = partitionsByNumber_.find(n);
  return it == partitionsByNumber_.end() ? nullptr : it->second.get();
}

int32_t CoSegCodeObj::GetPartition(int32_t n, CoSegCodePartObj** out) const {
  if (out) *out = GetPartition(n);
  return 0;
}

// Position follows the order in which views were added, not the partition number: if the first
// matched text belongs to partition 3, position 1 is partition 3.
CoSegCodePartObj* CoSegCodeObj::GetPartitionByPosition(int32_t n) const {
  return n >= 1 && n <= static_cast<int32_t>(partitionsByPosition_.size()) ? partitionsByPosition_[n - 1] : nullptr;
}

std::string CoSegCodeObj::GetElementId() const { return codeList_ ? codeList_->GetElementId() : std::string(); }

int32_t CoSegCodeObj::MakeValueView(int32_t n, const std::string& code, CoSegCodePartObj** part,
                                    CoSegCodeValueObj** value) {
  if (part) *part = nullptr;
  if (value) *value = nullptr;
  if (!codeList_) return 0;
  // A missing partition is not appended to the code list: it would be empty
  // and match nothing.
  CoCodePart* partition = codeList_->GetPartition(n);
  CoCodeValue* found = nullptr;
  if (partition) {
    for (int32_t ordinal = 1; ordinal <= partition->GetValueCount(); ++ordinal) {
      CoCodeValue* candidate = nullptr;
      partition->GetValueByOrdinal(ordinal, &candidate);
      if (candidate && candidate->GetCode() == code) {
        found = candidate;
        break;
      }
    }
  }
  if (!found) {
    // Only a set context reports here; the status is 0 in both contexts, so callers judge by the
    // null view.
    if (IsSetContext()) Report(document_, 2, kSetCodeMissing, {code, codeList_->GetElementId()});
    return 0;
  }
  // Views are made only after the code was found in the list, so a failed match leaves no empty
  // partition view behind.
  CoSegCodePartObj* partView = GetPartition(n);
  if (!partView) {
    auto view = std::make_unique<CoSegCodePartObj>(GetEngine());
    if (IsSetContext())
      view->SetSetContext(document_, setElement_, partition);
    else
      view->SetSegmentContext(document_, segmentElement_, partition);
    // AddPartition files the view under this number, so it has to be set first.
    view->SetNumber(n);
    partView = AddPartition(std::move(view));
  }
  // One view per code: a second text for the code finds the first view.
  if (CoSegCodeValueObj* existing = partView->FindValue(code)) {
    if (part) *part = partView;
    if (value) *value = existing;
    return 0;
  }
  auto valueView = std::make_unique<CoSegCodeValueObj>(GetEngine());
  if (IsSetContext())
    valueView->SetSetContext(setElement_, found, textTable_);
  else
    valueView->SetSegmentContext(segmentElement_, found, textTable_);
  // The value view's context setters take no document, and SetText needs it to send its message to
  // the client.
  valueView->SetDocument(document_);
  CoSegCodeValueObj* made = partView->AddValue(std::move(valueView));
  if (part) *part = partView;
  if (value) *value = made;
  return 0;
}

int32_t CoSegCodeObj::MatchText(CoTextObj* text, int32_t* found) {
  int32_t dummy = 0;
  if (!found) found = &dummy;
  *found = 0;
  if (!text) return 0;
  int32_t status = 0;
  if (CodeNumberValue(text->GetExtraPart2()) >= 1) return 0;  // no implementation views
  const std::string& partitionText = text->GetExtraPart1();
  const int32_t number = CodeNumberValue(partitionText);
  // Only a partition text in plain decimal form takes this short way: "2" does, while "02" would
  // not equal "2" and goes through MakeValueView.
  CoSegCodePartObj* partView = IntToString(number) == partitionText ? GetPartition(number) : nullptr;
  if (partView) return partView->MatchText(text, found);
  CoSegCodePartObj* part = nullptr;
  CoSegCodeValueObj* view = nullptr;
  MakeValueView(number, text->GetCodePart(), &part, &view);
  if (view) {
    view->AttachText(text, found);
  } else {
    // found is still 0 here; the report carries the text's content, and its status becomes the
    // result.
    status = Report(document_, 2, IsSetContext() ? kSetTextUnmatched : kSegmentTextUnmatched, {text->GetText()});
  }
  return status;
}

}  // namespace tolvex::sef
