/*
 * Gives one element position of a segment reference its effective values, texts and code views.
 * Init must come first, since it sets the document and parents; InitFromReference then copies the
 * definition's values and lays the mask entry over them. Element id, data type and the base
 * description are not copied but read through the element reference on each call. Text records
 * come in through AttachText or SetText and are found again by kind, while the text keys are built
 * from the set id, the reference's ordinal and the position numbers.
 */
#include "Tolvex_SEF/model/sets/oSetsElementObj.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/codes/oCode.h"
#include "Tolvex_SEF/model/codes/oCodeViews.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegEleObj.h"
#include "Tolvex_SEF/model/oText.h"
#include "Tolvex_SEF/model/sets/oSets.h"
#include "Tolvex_SEF/model/sets/oSetsSegment.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"

namespace tolvex::sef {

namespace {

// User requirement marks of an element position and their words.
struct MarkWords {
  const char* mark;
  const char* words;
};
// "." is absent because it means "inherit" and is handled before this table is searched. "!" is
// absent too: it belongs to the segment definition's marks and is resolved by RequirementWord.
constexpr MarkWords kPositionMarks[] = {
    {"#", "NOT USED"}, {"$", "RECOMMENDED"}, {"-", "NOT RECOMMENDED"},
    {"@", "MUST USE"}, {"&", "DEPENDENT"},   {"+", "USED"},
};

}  // namespace

// The kind number must agree with the derived class (0 for CoSetsSegElement, 1 for
// CoSetsComposite), because callers test it before they static_cast a position.
CoSetsElementObj::CoSetsElementObj(CsefEngine* engine, int32_t kind) : CoObject(engine, ""), kindNumber_(kind) {}

CoSetsElementObj::~CoSetsElementObj() = default;

void CoSetsElementObj::Init(CSefDocument* document, CoSetsSegment* parent) { Init(document, parent, nullptr); }

void CoSetsElementObj::Init(CSefDocument* document, CoSetsSegment* parent, CoSetsComposite* parentComposite) {
  document_ = document;
  parentSegment_ = parent;
  parentComposite_ = parentComposite;
  // The agency code is a copy taken at this moment; GetRequirement later uses it to choose between
  // "C" and "O".
  if (parent) agencyCode_ = parent->GetAgencyCode();
}

// With a null reference the lengths, requirement and ordinal keep their present values and the
// composite mask becomes 0. A mask entry overrides a value when its own is positive or non-empty:
// a reference with lengths 2 and 30 under a mask with 0 and 10 gives 2 and 10.
void CoSetsElementObj::InitFromReference(CoSegEleObj* reference, CoSegMask* mask) {
  elementReference_ = reference;
  compositeMask_ = 0;
  if (!reference) return;
  minimumLength_ = reference->GetMinimumLength();
  maximumLength_ = reference->GetMaximumLength();
  elementPosition_ = reference->GetPositionKey();
  requirement_ = reference->GetRequirementField();
  ordinalNumber_ = reference->GetOrdinalNumber();
  userRequirementMark_ = reference->GetUserRequirement();
  // A repeat field of 0 is stored as 1. The mask has no say in the repeat count.
  repeatCount_ = reference->GetRepeatCountField() == 0 ? 1 : reference->GetRepeatCountField();
  if (!mask) return;
  if (mask->GetMinimumLength() > 0) minimumLength_ = mask->GetMinimumLength();
  if (mask->GetMaximumLength() > 0) maximumLength_ = mask->GetMaximumLength();
  if (!mask->GetRequirement().empty()) requirement_ = mask->GetRequirement();
  if (!mask->GetMark().empty()) userRequirementMark_ = mask->GetMark();
  // Taken over without a test, so 0 means that no mask applies to the components.
  // CoSetsComposite::MatchComponents reads it, hence this method has to run before that one.
  compositeMask_ = mask->GetCompositeMask();
}

CoElement* CoSetsElementObj::GetElement() const {
  return elementReference_ ? elementReference_->GetElement() : nullptr;
}

std::string CoSetsElementObj::GetElementId() const {
  return elementReference_ ? elementReference_->GetElementId() : std::string();
}

std::string CoSetsElementObj::GetDataType() const {
  return elementReference_ ? elementReference_->GetDataType() : std::string();
}

std::string CoSetsElementObj::GetDescription() const {
  return elementReference_ ? elementReference_->GetDescription() : std::string();
}

std::string CoSetsElementObj::GetRequirement() const {
  if (!requirement_.empty() || !document_) return requirement_;
  return agencyCode_ == "UN" ? "C" : "O";
}

std::string CoSetsElementObj::GetUserRequirement() const {
  // An inherited mark takes its words from the definition, or "USED" when there is no element
  // reference.
  if (userRequirementMark_ == ".")
    return elementReference_ ? elementReference_->GetUserRequirementDesc() : std::string("USED");
  for (const auto& m : kPositionMarks)
    if (userRequirementMark_ == m.mark) return m.words;
  // A mark taken over from the segment definition keeps the definition's
  // meaning ("!" must use).
  if (const char* words = RequirementWord(userRequirementMark_)) return words;
  // A mark that neither lookup knows reads as "USED" and is not shown as unknown.
  return "USED";
}

// Words are looked up in the position table alone, so "MUST USE" stores "@" even where the mark
// taken from the definition was "!".
int32_t CoSetsElementObj::SetUserRequirement(const std::string& words) {
  if (words == "INHERIT") {
    userRequirementMark_ = ".";
    return 0;
  }
  for (const auto& m : kPositionMarks)
    if (words == m.words) {
      userRequirementMark_ = m.mark;
      return 0;
    }
  return SetsReport(document_, GetEngine(), 2, kSetsUnknownUserRequirement, {words});
}

int32_t CoSetsElementObj::MakeCodeViews(int32_t partition, const std::string& code, CoSegCodePartObj** partView,
                                        CoSegCodeValueObj** valueView) {
  // The outputs are cleared before anything can fail, so each early return leaves them null.
  if (partView) *partView = nullptr;
  if (valueView) *valueView = nullptr;
  CoElement* element = GetElement();
  CoCode* codeList = element ? dynamic_cast<CoCode*>(element->GetCode()) : nullptr;
  // codeList_ is passed as the owning pointer itself, so the views that ForPosition puts there
  // belong to this position and outlive the call.
  CoSegCodeObj* views = CoSegCodeObj::ForPosition(codeList_, GetEngine(), document_, this, true, codeList, TextTable());
  if (!views) return 0;
  CoSegCodePartObj* part = nullptr;
  CoSegCodeValueObj* value = nullptr;
  views->MakeValueView(partition, code, &part, &value);
  // The high bit makes the returned status negative, the form that callers test for. partView
  // stays null in this case, even if a part was found.
  if (!value) {
    // The views report the code that the partition lacks.
    return static_cast<int32_t>(0x80000000u | MessageNumber(kSetsCodeNotInList));
  }
  if (partView) *partView = part;
  if (valueView) *valueView = value;
  return 0;
}

// ---- texts ----

CoTextTable* CoSetsElementObj::TextTable() const {
  auto* doc = dynamic_cast<CSefDocument*>(document_);
  return doc ? doc->GetTextSetsTable() : nullptr;
}

int32_t CoSetsElementObj::AddText(CoTextObj* record) {
  int32_t found = 0;
  texts_.Add(record, &found);
  return found;
}

std::string CoSetsElementObj::GetText(const std::string& kind) const {
  CoTextObj* record = texts_.Get(kind, TextTable());
  // A missing record and an empty text give the same result; CoSetsSegElement::GetDescription
  // relies on this to fall back to the reference's description.
  return record ? record->GetText() : std::string();
}

CoTextObj* CoSetsElementObj::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, TextTable()); }

int32_t CoSetsElementObj::GetTextCount() const { return texts_.Count(TextTable()); }

int32_t CoSetsElementObj::SetText(const std::string& kind, const std::string& text) {
  // MakeTextKey and TextRow are virtual, so this one body serves simple positions, components and
  // composites.
  return SetSetsText(document_, texts_, kind, text, MakeTextKey(kind), TextRow());
}

std::string CoSetsElementObj::KeyStart() const {
  if (!parentSegment_) return std::string();
  // Set "850" with reference ordinal 5 gives "850~5".
  return parentSegment_->GetTransactionSetId() + "~" + std::to_string(parentSegment_->GetOrdinal());
}

// ---- simple positions and components ----

CoSetsSegElement::CoSetsSegElement(CsefEngine* engine) : CoSetsElementObj(engine, 0) {}
CoSetsSegElement::~CoSetsSegElement() = default;

std::string CoSetsSegElement::GetDescription() const {
  std::string text = GetText("name or title");
  return text.empty() ? CoSetsElementObj::GetDescription() : text;
}

// Position 4 of reference 5 in set "850" gives "850~5~4,2" for "name or title"; component 2 of
// composite 3 gives "850~5~3~2,1" for "level 2 note". An unknown kind gives an empty key, with
// which SetSetsText creates no record.
std::string CoSetsSegElement::MakeTextKey(const std::string& kind) const {
  const char* digit = TextKindNumber(kind, kSetPositionTextKinds, std::size(kSetPositionTextKinds));
  if (!digit) return std::string();
  std::string key = KeyStart() + "~";
  if (parentComposite_) key += std::to_string(parentComposite_->GetOrdinalNumber()) + "~";
  return key + std::to_string(ordinalNumber_) + "," + digit;
}

// taken is written as 1 when the record is attached and as -1 when the code views have reported
// it. Otherwise it is left alone, so the caller must set it beforehand.
int32_t CoSetsSegElement::AttachText(CoTextObj* record, bool component, int32_t* taken) {
  const std::string& part = component ? record->GetSubElementPart() : record->GetElementPart();
  if (SetsAtoi(part) != ordinalNumber_) return 0;
  const bool elementLevel = component ? record->IsSubElementText() != 0 : record->IsElementText() != 0;
  if (elementLevel) {
    int32_t status = record->DescribeKind(component ? 4 : 2);
    if (component) record->SetSubElementText();
    AddText(record);
    *taken = 1;
    return status < 0 ? status : 0;
  }
  // From here on the record can be a code text; any other level is left for someone else to take.
  if (record->GetLevel() != CoTextObj::kCode) return 0;
  if (!codeList_) {
    CoElement* element = GetElement();
    CoCode* codeList = element ? dynamic_cast<CoCode*>(element->GetCode()) : nullptr;
    CoSegCodeObj::ForPosition(codeList_, GetEngine(), document_, this, true, codeList, TextTable());
  }
  // Without code views the record is neither taken nor reported.
  if (!codeList_) return 0;
  int32_t status = record->DescribeKind(component ? 6 : 5);
  int32_t found = 0;
  int32_t r = codeList_->MatchText(record, &found);
  if (found) {
    if (component)
      record->SetCodeInSubElementText();
    else
      record->SetCodeInElementText();
    *taken = 1;
  } else if (r < 0) {
    // The views have reported the text that they could not place.
    *taken = -1;
    return r;
  }
  // A negative status from DescribeKind is passed on even when the record was taken, so callers
  // must look at both results.
  return status < 0 ? status : 0;
}

CoSetsComposite::CoSetsComposite(CsefEngine* engine) : CoSetsElementObj(engine, 1) {}
CoSetsComposite::~CoSetsComposite() { components_.clear(); }

std::string CoSetsComposite::MakeTextKey(const std::string& kind) const {
  const char* digit = TextKindNumber(kind, kSetPositionTextKinds, std::size(kSetPositionTextKinds));
  if (!digit) return std::string();
  // No component number follows: composite 3 of reference 5 in set "850" gives "850~5~3,0" for
  // "level 1 note".
  return KeyStart() + "~" + std::to_string(ordinalNumber_) + "," + digit;
}

CoSetsSegElement* CoSetsComposite::GetElementByPosition(int32_t n) const {
  // Keys are component numbers from 1 and may have gaps where MatchComponents left a component
  // out, so GetCount is not an upper bound for n.
  auto it = components_.find(n);
  return it == components_.end() ? nullptr : it->second.get();
}

// The map's ascending keys give the order. The pointers are borrowed and end with the next
// MatchComponents, which clears the map.
std::vector<CoSetsSegElement*> CoSetsComposite::GetComponents() const {
  std::vector<CoSetsSegElement*> out;
  out.reserve(components_.size());
  for (const auto& e : components_) out.push_back(e.second.get());
  return out;
}

}  // namespace tolvex::sef
