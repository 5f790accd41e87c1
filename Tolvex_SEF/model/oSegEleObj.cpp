/*
 * Models one element position of a segment or composite definition, and the masks that vary such
 * positions. A position starts from parsed values or a copy, keeps a base requirement and mark
 * beside the current ones, and can fall back to that base after changes. Lengths and description
 * come from the position first and from the linked element otherwise. Texts are offered through
 * MatchText, which keeps element-level texts here and passes code-level ones to the code views
 * through hooks shared by all positions. Whether the owner is a segment or a composite decides
 * which text table is used.
 */
#include "Tolvex_SEF/model/oSegEleObj.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/oDefinition.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oText.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {
// Both hooks are null until SetCodeViewHooks is called, so the callers below test them before use.
CodeViewHooks g_codeViewHooks;
constexpr uint32_t kUnknownUserRequirement = 0x80000000u | 12452u;
constexpr uint32_t kUnknownRequirement = 0x80000000u | 12453u;
}  // namespace

void SetCodeViewHooks(const CodeViewHooks& hooks) { g_codeViewHooks = hooks; }
const CodeViewHooks& GetCodeViewHooks() { return g_codeViewHooks; }

const TextKind kPositionTextKinds[5] = {
    {"semantic note", "1"}, {"comment", "2"}, {"level 1 note", "3"}, {"level 2 note", "4"}, {"name or title", "5"}};

// The null result matters to callers: FormatLine then writes no mark, SetUserRequirement reports
// the value as unknown, and GetUserRequirementDesc falls back to "USED".
const char* RequirementWord(const std::string& mark) {
  if (mark == ".") return "NOT USED";
  if (mark == "$") return "RECOMMENDED";
  if (mark == "-") return "NOT RECOMMENDED";
  if (mark == "!") return "MUST USE";
  if (mark == "&") return "DEPENDENT";
  return nullptr;
}

// ---- CoSegEleObj ----

CoSegEleObj::CoSegEleObj(CsefEngine* engine) : CoObject(engine, "") {}

CoSegEleObj::~CoSegEleObj() = default;

void CoSegEleObj::SetOwner(CSefDocument* document, CComposite* owner) {
  document_ = document;
  // With a null document the agency code set earlier stays in place.
  if (document) agencyCode_ = document->GetAgencyCode();
  owner_ = owner;
}

void CoSegEleObj::SetOwner(CSefDocument* document, CComposite* owner, CoSegComposite* ownerComposite) {
  SetOwner(document, owner);
  ownerComposite_ = ownerComposite;
}

void CoSegEleObj::Initialize(const std::string& elementId, const std::string& position, const std::string& requirement,
                             const std::string& mark, int32_t repeatCount, int32_t groupRepeat, int32_t groupDepth,
                             const std::string& ordinalText, int32_t ordinalNumber, int32_t minimum, int32_t maximum) {
  elementId_ = elementId;
  position_ = position;
  key_ = position;
  // The base copies are what ResetMask later restores, so they are set together with the current
  // values.
  requirement_ = baseRequirement_ = requirement;
  userRequirement_ = baseUserRequirement_ = mark;
  repeatCount_ = repeatCount;
  groupRepeat_ = groupRepeat;
  groupDepth_ = groupDepth;
  ordinalText_ = ordinalText;
  SetOrdinalNumber(ordinalNumber);
  minimumLength_ = minimum;
  maximumLength_ = maximum;
}

void CoSegEleObj::CopyFrom(const CoSegEleObj& source) {
  elementId_ = source.elementId_;
  position_ = source.position_;
  // The key follows the source's position rather than its key_, as in Initialize, so a key that
  // was changed separately isn't carried over.
  key_ = source.position_;
  requirement_ = source.requirement_;
  userRequirement_ = source.userRequirement_;
  repeatCount_ = source.repeatCount_;
  groupRepeat_ = source.groupRepeat_;
  groupDepth_ = source.groupDepth_;
  ordinalNumber_ = source.ordinalNumber_;
  minimumLength_ = source.minimumLength_;
  maximumLength_ = source.maximumLength_;
  element_.Set(source.element_.Get());
  baseRequirement_ = source.baseRequirement_;
  baseUserRequirement_ = source.baseUserRequirement_;
  // The changed flag travels with both the current and the base values, so a copy of a masked
  // position can still be reset.
  changed_ = source.changed_;
  ordinalText_ = source.ordinalText_;
}

int32_t CoSegEleObj::GetPositionNumber() const { return LeadingValue(position_); }

CoElement* CoSegEleObj::GetElement() const { return element_.Get(); }
void CoSegEleObj::SetElement(CoElement* element) { element_.Set(element); }

// With flag 0, mark "!", element 128, lengths 2 and 3, requirement "M" and count 1 give
// "!128;2:3,M,1". With another flag the same position gives "128,M".
int32_t CoSegEleObj::FormatLine(std::string& out, int32_t flag) {
  out.clear();
  if (flag == 0 && RequirementWord(userRequirement_)) out += userRequirement_;
  out += elementId_;
  if (!ordinalText_.empty()) out += "@" + ordinalText_;
  // The colon is written even when one length is missing, so a minimum of 2 alone gives ";2:" and
  // a maximum of 3 alone gives ";:3".
  if (flag == 0 && (minimumLength_ > 0 || maximumLength_ >= 1)) {
    out += ";";
    if (minimumLength_ > 0) out += std::to_string(minimumLength_);
    out += ":";
    if (maximumLength_ > 0) out += std::to_string(maximumLength_);
  }
  // Only a requirement the line parser reads back is written.
  std::string requirement =
      requirement_ == "M" || requirement_ == "C" || requirement_ == "O" || requirement_ == "X" ? requirement_ : "";
  if (flag != 0 && requirement != "M") requirement.clear();
  int32_t repeat = repeatCount_ > 0 ? repeatCount_ : 0;
  if (flag != 0 && repeat == 1) repeat = 0;
  if (!requirement.empty() || repeat > 0) {
    // The comma for the requirement is written even when it is empty, so that a count keeps its
    // place: a count of 5 alone gives ",,5".
    out += "," + requirement;
    if (repeat > 0) out += "," + std::to_string(repeat);
  }
  return 0;
}

void CoSegEleObj::ResetMask() {
  // Without a change the current values are left alone, so ResetMask can be called on any
  // position.
  if (!changed_) return;
  requirement_ = baseRequirement_;
  userRequirement_ = baseUserRequirement_;
  changed_ = 0;
}

std::string CoSegEleObj::GetRequirement() const {
  if (!document_) return "";
  // The default is worked out on reading and not stored, so FormatLine still writes no requirement
  // for such a position.
  if (requirement_.empty()) return document_->GetAgencyCode() == "UN" ? "C" : "O";
  return requirement_;
}

void CoSegEleObj::SetRequirement(const std::string& text) {
  // A mandatory requirement can't be changed here; the call returns before it reports, stores or
  // marks anything.
  if (!requirement_.empty() && requirement_[0] == 'M') return;
  // An unknown text is reported but still stored. FormatLine then leaves it out, as it writes only
  // M, C, O and X.
  if (text != "M" && text != "C" && text != "O" && text != "X") ReportFrom(document_, 2, kUnknownRequirement, {text});
  requirement_ = text;
  changed_ = 1;
  // The owner is flagged as well, so that the definition knows one of its positions differs from
  // its base.
  if (owner_) owner_->SetChangedByMask(1);
}

void CoSegEleObj::SetUserRequirement(const std::string& text) {
  std::string value = TrimBlanksRight(text);
  // "USED" is no mark that RequirementWord knows, so FormatLine writes nothing for it. A value of
  // blanks only ends up here too, because the right side is trimmed first.
  if (value.empty())
    value = "USED";
  else if (!RequirementWord(value))
    ReportFrom(document_, 2, kUnknownUserRequirement, {value});
  userRequirement_ = value;
  changed_ = 1;
  if (owner_) owner_->SetChangedByMask(1);
}

std::string CoSegEleObj::GetUserRequirementDesc() const {
  const char* word = RequirementWord(userRequirement_);
  return word ? word : "USED";
}

// A stored 0 means no count was given and reads as "1", while FormatLine leaves it out.
std::string CoSegEleObj::GetCountDesc() const { return repeatCount_ == 0 ? "1" : std::to_string(repeatCount_); }

void CoSegEleObj::SetCountDesc(const std::string& text) {
  // One character other than a digit or "+" rejects the whole text and keeps the old count.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '+')) return;
  repeatCount_ = LeadingValue(text);
}

int32_t CoSegEleObj::GetMinimumLength() const {
  if (minimumLength_ > 0) return minimumLength_;
  if (CoElement* e = GetElement()) return e->GetMinimumLength();
  return minimumLength_;
}

void CoSegEleObj::SetMinimumLength(int32_t n) {
  CoElement* e = GetElement();
  // A length equal to the element's is stored as 0, meaning "take the element's". If the element's
  // minimum is 2, setting 2 stores 0 and GetMinimumLength still returns 2; setting 3 stores 3.
  minimumLength_ = e && e->GetMinimumLength() == n ? 0 : n;
}

int32_t CoSegEleObj::GetMaximumLength() const {
  if (maximumLength_ > 0) return maximumLength_;
  if (CoElement* e = GetElement()) return e->GetMaximumLength();
  return maximumLength_;
}

void CoSegEleObj::SetMaximumLength(int32_t n) {
  CoElement* e = GetElement();
  // As with the minimum, 0 stands for the element's own maximum, so FormatLine writes a maximum
  // only where the position has its own.
  maximumLength_ = e && e->GetMaximumLength() == n ? 0 : n;
}

std::string CoSegEleObj::GetDescription() const {
  // A "name or title" text of the position wins over the element's description.
  if (CoTextObj* t = texts_.Get("name or title", TextTable())) return t->GetText();
  if (CoElement* e = GetElement()) return e->GetDescription();
  return "";
}

std::string CoSegEleObj::GetDataType() const {
  CoElement* e = GetElement();
  return e ? e->GetDataType() : std::string();
}

// ---- texts ----

bool CoSegEleObj::OwnerIsSegment() const { return owner_ && owner_->GetKind() == ".SEGS"; }

CoTextTable* CoSegEleObj::TextTable() const {
  CSefDocument* doc = DocumentOf(document_);
  if (!doc) return nullptr;
  if (OwnerIsSegment()) return doc->GetTextSegsTable();
  return doc->GetTextComsTable();
}

int32_t CoSegEleObj::AddText(CoTextObj* record, int32_t* found) {
  texts_.Add(record, found);
  return 0;
}

std::string CoSegEleObj::GetText(const std::string& kind) const { return GetTextOfKind(texts_, TextTable(), kind); }

std::string CoSegEleObj::MakeTextKey(const std::string& kind) const {
  const char* number = TextKindNumber(kind, kPositionTextKinds, 5);
  if (!number || !owner_) return "";
  // For owner "N1", position 3 and the kind "comment" the key is "N1~3,2". The number comes from
  // the virtual TextPositionNumber, so a derived class can file its texts under another one.
  return owner_->GetId() + "~" + std::to_string(TextPositionNumber()) + "," + number;
}

void CoSegEleObj::SetText(const std::string& kind, const std::string& text) {
  SetTextOfKind(texts_, TextTable(), kind, ToLower(kind), MakeTextKey(kind), text);
}

int32_t CoSegEleObj::RemoveText(const std::string& kind) {
  return RemoveTextOfKind(texts_, TextTable(), document_, kind, MakeTextKey(kind));
}

CoTextObj* CoSegEleObj::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, TextTable()); }
int32_t CoSegEleObj::GetTextCount() const { return texts_.Count(TextTable()); }

int32_t CoSegEleObj::MakeCodeViews(int32_t partition, const std::string& code, CInternalObject** partView,
                                   CInternalObject** valueView) {
  // Without the hook the view pointers are left as the caller set them, which is why MatchText
  // starts them at null.
  if (!g_codeViewHooks.makeCodeViews) return 0;
  return g_codeViewHooks.makeCodeViews(this, partition, code, partView, valueView);
}

int32_t CoSegEleObj::MatchText(CoTextObj* text, int32_t* found) {
  if (!text) return 0;
  const int32_t p = LeadingValue(text->GetElementPart());
  // A text without an element number (0) passes for any position; otherwise the number must equal
  // this one's.
  if (p != 0 && p != GetPositionNumber()) return 0;
  const bool segment = OwnerIsSegment();
  if (text->IsElementText()) {
    text->DescribeKind(segment ? 8 : 14);
    int32_t took = 0;
    AddText(text, &took);
    if (took && found) *found = 1;
    if (took && !segment) text->SetSubElementText();
    // A text meant for no single position is reported as not found even when it was added here, so
    // a caller that goes by found can offer it to further positions.
    if (p == 0 && found) *found = 0;
    return 0;
  }
  if (text->GetLevel() == CoTextObj::kCode) {
    const CodeViewHooks& hooks = g_codeViewHooks;
    if (!hooks.makeCodeViews || !hooks.matchText) {
      // Code texts belong to the code model; without one they are left alone.
      if (found) *found = 1;
      return 0;
    }
    CInternalObject* partView = nullptr;
    CInternalObject* valueView = nullptr;
    MakeCodeViews(LeadingValue(text->GetExtraPart1()), text->GetCodePart(), &partView, &valueView);
    // The views are read from codeViews_, where the hook stores them, and not from the two
    // pointers. If it made none, the text stays unmatched.
    if (!codeViews_) return 0;
    text->DescribeKind(segment ? 11 : 17);
    int32_t took = 0;
    const int32_t result = hooks.matchText(codeViews_.get(), text, &took);
    if (took) {
      if (found) *found = 1;
      if (segment)
        text->SetCodeInElementText();
      else
        text->SetCodeInSubElementText();
    }
    return result;
  }
  return 0;
}

// ---- masks ----

int32_t CoSegMask::FormatLine(std::string& out, int32_t /*flag*/) {
  out.clear();
  // An entry with the mark "," writes nothing, even if it has a requirement or lengths.
  if (mark_ == ",") return 0;
  out += mark_;
  const bool lengths = minimumLength_ > 0 || maximumLength_ > 0;
  if (!requirement_.empty() || lengths) {
    out += requirement_;
    // Mark "@", requirement "M", lengths 2 and 5 and composite mask 3 give "@M[2:5]*3". A minimum
    // alone gives "[2]", a maximum alone "[:5]".
    if (lengths) {
      out += "[";
      if (minimumLength_ > 0) out += std::to_string(minimumLength_);
      if (maximumLength_ > 0) out += ":" + std::to_string(maximumLength_);
      out += "]";
    }
  }
  if (compositeMask_ > 0) out += "*" + std::to_string(compositeMask_);
  return 0;
}

std::string CoSegMask::GetUserRequirementDesc() const {
  if (mark_.empty()) return "USED";
  switch (mark_[0]) {
    case '+': return "USED";
    case '#':
    case ',': return "NOT USED";
    case '@': return "MUST USE";
    case '$': return "RECOMMENDED";
    case '-': return "NOT RECOMMENDED";
    case '&': return "DEPENDENT";
    // This mark defers to the definition: the position with this entry's element number as ordinal
    // supplies the word. The result is empty when the owner, the definition or the position is
    // missing.
    case '.': {
      CComposite* definition = owner_ ? owner_->GetOwner() : nullptr;
      CoSegEleObj* ref = definition ? definition->GetElementByOrdinal(std::to_string(elementNumber_)) : nullptr;
      return ref ? ref->GetUserRequirementDesc() : std::string();
    }
    default: return "<UNKNOWN>" + std::string(1, mark_[0]) + "<UNKNOWN>";
  }
}

CoSegMasks::CoSegMasks(CsefEngine* engine, CComposite* owner) : CoObject(engine, ""), owner_(owner) {}

CoSegMasks::~CoSegMasks() = default;

CoSegMask* CoSegMasks::AddMask(int32_t elementNumber, const std::string& mark) {
  auto entry = std::make_unique<CoSegMask>(GetEngine());
  entry->SetOwner(this);
  entry->SetElementNumber(elementNumber);
  entry->SetMark(mark);
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

CoSegMask* CoSegMasks::GetMask(int32_t n) const {
  // Numbers start at 1, and one out of range gives null, so callers must test the result.
  if (n < 1 || n > GetCount()) return nullptr;
  return entries_[static_cast<size_t>(n) - 1].get();
}

int32_t CoSegMasks::FormatLine(std::string& out, int32_t flag) {
  out.clear();
  std::string text;
  for (const auto& entry : entries_) {
    // The buffer can be reused because each entry clears it before writing.
    entry->FormatLine(text, flag);
    out += text;
  }
  return 0;
}

}  // namespace tolvex::sef
