/*
 * Turns composite definition lines into records and ties them to elements, context texts and
 * semantic references. ProcessLine builds one CoComposite per line, lets the base class parse it
 * and also enters its id in the element table. The base class calls back into CreateElement while
 * parsing and into CopyElementForExpansion while expanding, so the positions it holds are
 * CoComElement objects. PrepareComposites has to run before MatchElements and MatchTexts, because
 * both walk the expanded positions, which are empty until then.
 */
#include "Tolvex_SEF/model/oComposite.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oText.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {
constexpr uint32_t kComponentTextNotTaken = 0x80000000u | 12500u;
}  // namespace

CoCompositeTable* CompositeTableOf(const CSefDocument* document) {
  CSefDocument* doc = DocumentOf(document);
  return doc ? dynamic_cast<CoCompositeTable*>(doc->GetCompositeTable()) : nullptr;
}

// ---- CoComElement ----

int32_t CoComElement::MatchComponentText(CoTextObj* text, int32_t* found) const {
  if (!text) return 0;
  const int32_t q = LeadingValue(text->GetSubElementPart());
  if ((q == 0 || q == GetPositionNumber()) && found) *found = 1;
  return 0;
}

// ---- CoComposite ----

int32_t CoComposite::CopyElement(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) {
  auto copy = std::make_unique<CoComElement>(GetEngine());
  copy->SetOwner(document_, this);
  copy->CopyFrom(source);
  *out = std::move(copy);
  return 0;
}

int32_t CoComposite::CreateElement(std::unique_ptr<CoSegEleObj>* out) {
  auto ref = std::make_unique<CoComElement>(GetEngine());
  ref->SetOwner(document_, this);
  *out = std::move(ref);
  return 0;
}

// Called by Prepare for each position written out from the groups; a component needs no more than
// the plain copy.
int32_t CoComposite::CopyElementForExpansion(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) {
  return CopyElement(source, out);
}

// A missing element is reported and skipped, so the components after it still get their links; the
// status returned is that of the last such report. Without an element table every component counts
// as missing.
int32_t CoComposite::MatchElements() {
  CoElementTable* elements = ElementTableOf(document_);
  int32_t status = 0;
  for (const auto& ref : expanded_) {
    CoElement* element = elements ? elements->GetElement(ref->GetElementId()) : nullptr;
    if (!element) {
      status = ReportFrom(document_, 3, kElementMissing, {ref->GetElementId(), id_});
      continue;
    }
    ref->SetElement(element);
  }
  return status;
}

CoTextTable* CoComposite::TextTable() const {
  CSefDocument* doc = DocumentOf(document_);
  return doc ? doc->GetTextComsTable() : nullptr;
}

std::string CoComposite::GetDescription() const {
  // The composite's own text goes first; without one, its id is used as an element id, under which
  // ProcessLine also entered it.
  if (CoTextObj* t = texts_.Get("name or title", TextTable())) return t->GetText();
  CSefDocument* doc = DocumentOf(document_);
  return doc ? doc->GetElementDescription(id_) : std::string();
}

int32_t CoComposite::GetElements(const ole::Variant& key, CoSegEleObj** out, std::string* message) {
  if (out) *out = nullptr;
  if (message) message->clear();
  std::string text;
  if (!KeyText(key, text)) return WithLastErrorText(document_, ReportFrom(document_, 3, kKeyNotNumberOrText), message);
  // A usable key that matches no component still returns 0, so callers tell that case by the null
  // left in out.
  if (out) *out = GetElementByOrdinal(text);
  return 0;
}

// Takes this composite's texts out of the shared work list and leaves the others for composites
// visited later. Erasing drops the pointer only; the text itself is not destroyed here.
int32_t CoComposite::MatchText(std::vector<CoTextObj*>& work) {
  int32_t status = 0;
  for (auto it = work.begin(); it != work.end();) {
    CoTextObj* text = *it;
    if (text->GetOwnerId() != id_) {
      ++it;
      continue;
    }
    if (text->IsCompositeText()) {
      text->DescribeKind(13);
      int32_t found = 0;
      AddText(text, &found);
    } else {
      int32_t found = 0;
      // The first component that takes the text ends the search. A text that none takes is
      // reported and still leaves the list.
      for (const auto& ref : expanded_) {
        ref->MatchText(text, &found);
        if (found) break;
      }
      if (!found) status = ReportFrom(document_, 2, kComponentTextNotTaken, {text->GetText()});
    }
    it = work.erase(it);
  }
  return status;
}

// ---- CoCompositeTable ----

CoCompositeTable::CoCompositeTable(CsefEngine* engine, CSefDocument* document)
    : CoSectionTable(engine, document, ".COMS") {}

int32_t CoCompositeTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  return ProcessLine(line, lineNumber, ElementTableOf(Document()));
}

int32_t CoCompositeTable::ProcessLine(const std::string& line, int32_t lineNumber, CoElementTable* elementTable) {
  CSefDocument* doc = Document();
  try {
    auto composite = std::make_unique<CoComposite>(GetEngine());
    composite->SetLine(doc, line, lineNumber);
    const int32_t result = composite->ParseLine();
    if (result < 0) return result;
    // The pointer is taken before the move and used only after added confirms that the table kept
    // the record; a refused record gets no section line and no element entry.
    CoComposite* raw = composite.get();
    int32_t added = 0;
    Add(std::move(composite), &added);
    if (!added) return result;
    if (doc) doc->KeepSectionLine(GetSectionName(), raw);
    if (elementTable) {
      auto entry = std::make_unique<CoElement>(GetEngine());
      entry->SetLine(doc, "", 0, doc ? doc->GetAgencyCode() : std::string());
      entry->MakeCompositeEntry(raw->GetId());
      elementTable->Add(std::move(entry));
    }
    return result;
  } catch (const std::exception& e) {
    return ReportExceptionFrom(doc, e, __FILE__, __LINE__);
  }
}

// Rebuilds the expanded positions, so running it again after the matching passes discards the
// links they set on the old copies.
void CoCompositeTable::PrepareComposites() {
  ForEach([](CoObject* record) { static_cast<CoComposite*>(record)->Prepare(); });
}

int32_t CoCompositeTable::MatchElements() {
  LogFormatFrom(Document(), kLogInfo, "CoCompositeTable::MatchElements", __FILE__, __LINE__,
                "Number of Composites in table = %s", IntToString(Count()));
  int32_t status = 0;
  ForEach([&](CoObject* record) { status = static_cast<CoComposite*>(record)->MatchElements(); });
  return status;
}

int32_t CoCompositeTable::MatchTexts(CoTextTable* textTable) {
  if (!textTable) return 0;
  // A copy of the table's list, passed to the composites in turn: each removes the texts it
  // handled, while the text table keeps its contents.
  std::vector<CoTextObj*> work = textTable->TextObjectsByNum();
  int32_t status = 0;
  ForEach([&](CoObject* record) {
    const int32_t r = static_cast<CoComposite*>(record)->MatchText(work);
    if (r < 0) status = r;
  });
  return status;
}

CoComposite* CoCompositeTable::GetComposite(const std::string& id) const {
  CoObject* record = nullptr;
  Lookup(id, &record);
  return static_cast<CoComposite*>(record);
}

int32_t CoCompositeTable::GetCompositeElements(const ole::Variant& key, CoComposite** out, std::string* message) {
  if (out) *out = nullptr;
  if (message) message->clear();
  std::string text;
  if (!KeyText(key, text))
    return WithLastErrorText(Document(), ReportFrom(Document(), 3, kKeyNotNumberOrText), message);
  if (out) *out = GetComposite(text);
  return 0;
}

int32_t CoCompositeTable::LinkSemanticReference(CoSemRef* reference, const std::string& compositePart,
                                                const std::string& elementOrdinal) {
  CoComposite* composite = GetComposite(compositePart);
  if (!composite) return 0;
  // The parts "C001" and "02" give n = 2 and so the second component; an empty ordinal or "0"
  // means the composite itself. An unknown composite or component is passed over without a report.
  const int32_t n = LeadingValue(elementOrdinal);
  if (n >= 1) {
    if (CoSegEleObj* ref = composite->GetElementByOrdinal(IntToString(n))) ref->SetSemanticReference(reference);
  } else {
    composite->SetSemanticReference(reference);
  }
  return 0;
}

int32_t CoCompositeTable::LinkValueList(const std::string& compositePart, CoValList* /*list*/) {
  GetComposite(compositePart);
  return 0;
}

}  // namespace tolvex::sef
