/*
 * Turns .SEGS lines into segment records and ties them to the document's element, composite and
 * text tables. ProcessLine parses and stores one record per line; the matching passes then walk
 * the stored records. MatchElements links positions to elements and gives composite positions
 * their own component copies. MatchTexts hands each text to its owning segment, which passes it on
 * to a position or a composite. Run MatchElements before MatchTexts, because component texts are
 * recognised by looking into the copies it makes.
 */
#include "Tolvex_SEF/model/oSegment.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "Tolvex_SEF/model/oText.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {
// The high bit makes these codes negative when read as int32_t, the sign by which results are
// tested for failure.
constexpr uint32_t kBadPositionKey = 0x80000000u | 12243u;
constexpr uint32_t kSegmentTextNotTaken = 0x80000000u | 12498u;
}  // namespace

// Gives nullptr both when there is no document and when its segment table is of another type.
CoSegmentTable* SegmentTableOf(const CSefDocument* document) {
  CSefDocument* doc = DocumentOf(document);
  return doc ? dynamic_cast<CoSegmentTable*>(doc->GetSegmentTable()) : nullptr;
}

// ---- CoSegComposite ----

CoSegComposite::~CoSegComposite() = default;

// Positions are copied, not shared with the composite's definition, because each copy carries this
// segment and this composite position as its owners.
void CoSegComposite::ExpandComponents() {
  CoCompositeTable* composites = CompositeTableOf(document_);
  CoComposite* composite = composites ? composites->GetComposite(elementId_) : nullptr;
  if (!composite) return;
  CoElementTable* elements = ElementTableOf(document_);
  for (int32_t n = 1; n <= composite->GetElementsCount(); ++n) {
    CoSegEleObj* component = composite->GetElementByOrdinal(IntToString(n));
    if (!component) continue;
    CoElement* element = elements ? elements->GetElement(component->GetElementId()) : nullptr;
    // A missing element does not stop the loop, but its position gets no entry in components_, so
    // GetComponent finds nothing there and GetComponentByNum counts past it.
    if (!element) {
      ReportFrom(document_, 3, kElementNotInTable, {component->GetElementId()});
      continue;
    }
    // A position copied earlier is kept, so a second call adds no duplicates and pointers handed
    // out before stay valid.
    if (components_.count(n)) continue;
    auto copy = std::make_unique<CoSegElement>(GetEngine());
    copy->SetOwner(document_, owner_, this);
    copy->CopyFrom(*component);
    copy->SetElement(element);
    components_[n] = std::move(copy);
  }
}

int32_t CoSegComposite::AddText(CoTextObj* record, int32_t* found) {
  texts_.Add(record, found, true);
  return 0;
}

// Element part 0 means the text names no position and suits any; another number must equal this
// position's ordinal. A text for position 3 leaves position 2 here at once, with *found untouched.
int32_t CoSegComposite::MatchText(CoTextObj* text, int32_t* found) {
  if (!text) return 0;
  const int32_t p = LeadingValue(text->GetElementPart());
  if (p != 0 && p != ordinalNumber_) return 0;
  if (text->IsElementText()) {
    text->DescribeKind(9);
    AddText(text, found);
    // CoSegment::MatchText offers a text without a position to all positions and sets the flag
    // itself afterwards, so this one claims nothing.
    if (p == 0 && found) *found = 0;
    return 0;
  }
  // A component text is not stored here, only acknowledged. With copies 1 and 2, sub-element part
  // 2 sets *found to 1, while 5 leaves it 0 and CoSegmentTable::MatchTexts reports the text.
  if (found) *found = 0;
  const int32_t q = LeadingValue(text->GetSubElementPart());
  auto it = components_.find(q);
  if (q > 0 && it != components_.end() && found) *found = 1;
  return 0;
}

int32_t CoSegComposite::LinkSemanticReference(CoSemRef* /*reference*/) { return 0; }

CoSegElement* CoSegComposite::GetComponent(const std::string& position) const {
  const std::string key = ZeroPad2(position);
  if (key.empty() || !IsAllDigits(key)) return nullptr;
  const int32_t n = LeadingValue(key);
  // Turning the number back into a key refuses texts that read as the same number but are spelt
  // differently after padding.
  if (PositionKey(n) != key) return nullptr;
  auto it = components_.find(n);
  return it == components_.end() ? nullptr : it->second.get();
}

// Counts copies, not position numbers: with copies at positions 1 and 3, n = 2 returns the one at
// position 3.
CoSegElement* CoSegComposite::GetComponentByNum(int32_t n) const {
  if (n < 1) return nullptr;
  for (const auto& e : components_)
    if (--n == 0) return e.second.get();
  return nullptr;
}

// *out is cleared before the key is read, so a failed call leaves no stale pointer. A readable key
// without a component is no error: the result is 0 and *out stays nullptr.
int32_t CoSegComposite::GetElements(const ole::Variant& key, CoSegEleObj** out, std::string* message) {
  if (out) *out = nullptr;
  if (message) message->clear();
  std::string text;
  if (!KeyText(key, text)) {
    CoElement* element = GetElement();
    return WithLastErrorText(
        document_, ReportFrom(document_, 3, kBadPositionKey, {element ? element->GetElementId() : ""}), message);
  }
  if (out) *out = GetComponent(text);
  return 0;
}

// ---- CoSegment ----

int32_t CoSegment::CopyElement(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) {
  // The copy keeps the runtime type of the source; CopyElementForExpansion decides by id instead.
  std::unique_ptr<CoSegEleObj> copy;
  if (dynamic_cast<const CoSegComposite*>(&source))
    copy = std::make_unique<CoSegComposite>(GetEngine());
  else
    copy = std::make_unique<CoSegElement>(GetEngine());
  copy->SetOwner(document_, this);
  copy->CopyFrom(source);
  *out = std::move(copy);
  return 0;
}

// A new position has no id to look up yet, so it starts as a simple one.
int32_t CoSegment::CreateElement(std::unique_ptr<CoSegEleObj>* out) {
  auto ref = std::make_unique<CoSegElement>(GetEngine());
  ref->SetOwner(document_, this);
  *out = std::move(ref);
  return 0;
}

// The source may be a simple position even though its id names a composite, so the type is chosen
// from the composite table. That table must be filled by then: a position made simple here is
// passed over when MatchElements expands composites.
int32_t CoSegment::CopyElementForExpansion(const CoSegEleObj& source, std::unique_ptr<CoSegEleObj>* out) {
  CoCompositeTable* composites = CompositeTableOf(document_);
  std::unique_ptr<CoSegEleObj> copy;
  if (composites && composites->GetComposite(source.GetElementId()))
    copy = std::make_unique<CoSegComposite>(GetEngine());
  else
    copy = std::make_unique<CoSegElement>(GetEngine());
  copy->SetOwner(document_, this);
  copy->CopyFrom(source);
  *out = std::move(copy);
  return 0;
}

int32_t CoSegment::MatchElements() {
  CoElementTable* elements = ElementTableOf(document_);
  int32_t status = 0;
  for (const auto& ref : expanded_) {
    CoElement* element = elements ? elements->GetElement(ref->GetElementId()) : nullptr;
    if (!element) {
      // Later positions do not reset status, so one missing element makes the whole call return a
      // failure, with the last report's result.
      status = ReportFrom(document_, 3, kElementMissing, {ref->GetElementId(), id_});
      continue;
    }
    ref->SetElement(element);
    // Both tests are needed: the element table says the id is a composite, and the cast confirms
    // that this position has room for components.
    if (element->IsComposite())
      if (auto* composite = dynamic_cast<CoSegComposite*>(ref.get())) composite->ExpandComponents();
  }
  return status;
}

CoTextTable* CoSegment::TextTable() const {
  CSefDocument* doc = DocumentOf(document_);
  return doc ? doc->GetTextSegsTable() : nullptr;
}

// A "name or title" text attached to the segment wins over the document's own description.
std::string CoSegment::GetDescription() const {
  if (CoTextObj* t = texts_.Get("name or title", TextTable())) return t->GetText();
  CSefDocument* doc = DocumentOf(document_);
  return doc ? doc->GetSegmentDescription(id_) : std::string();
}

int32_t CoSegment::GetElements(const ole::Variant& key, CoSegEleObj** out, std::string* message) {
  if (out) *out = nullptr;
  if (message) message->clear();
  std::string text;
  if (!KeyText(key, text))
    return WithLastErrorText(document_, ReportFrom(document_, 3, kBadPositionKey, {id_}), message);
  if (out) *out = GetElementByOrdinal(text);
  return 0;
}

// Asks for the runtime type of the position; a number without a position gives 0 as well.
int32_t CoSegment::IsCompositeElement(int32_t n) const {
  return dynamic_cast<CoSegComposite*>(GetElementByOrdinal(IntToString(n))) ? 1 : 0;
}

int32_t CoSegment::MatchText(CoTextObj* text, int32_t* found) {
  if (!text || text->GetOwnerId() != id_) return 0;
  if (text->IsSegmentText()) {
    text->DescribeKind(7);
    return AddText(text, found);
  }
  const int32_t p = LeadingValue(text->GetElementPart());
  if (p > 0) {
    // If the position does not exist, *found keeps the caller's 0 and the text ends up reported.
    if (CoSegEleObj* ref = GetElementByOrdinal(IntToString(p))) ref->MatchText(text, found);
    return 0;
  }
  // Without a position number the text goes to each position, and it counts as taken whatever they
  // answer.
  for (const auto& ref : expanded_) ref->MatchText(text, found);
  if (found) *found = 1;
  return 0;
}

int32_t CoSegment::LinkSemanticReference(CoSemRef* reference, const std::string& compositePart,
                                         const std::string& elementOrdinal) {
  const int32_t a = LeadingValue(compositePart);
  const int32_t b = LeadingValue(elementOrdinal);
  // The composite part is tested first: "3" with "2" goes to position 3 alone, and position 2 is
  // not touched.
  if (a > 0) {
    if (auto* composite = dynamic_cast<CoSegComposite*>(GetElementByOrdinal(IntToString(a))))
      composite->LinkSemanticReference(reference);
  } else if (b > 0) {
    if (CoSegEleObj* ref = GetElementByOrdinal(IntToString(b))) ref->SetSemanticReference(reference);
  } else {
    SetSemanticReference(reference);
  }
  return 0;
}

int32_t CoSegment::LinkValueList(const std::string& compositePart, const std::string& elementOrdinal,
                                 CoValList* /*list*/) {
  const int32_t a = LeadingValue(compositePart);
  GetElementByOrdinal(IntToString(a > 0 ? a : LeadingValue(elementOrdinal)));
  return 0;
}

// ---- CoSegmentTable ----

CoSegmentTable::CoSegmentTable(CsefEngine* engine, CSefDocument* document)
    : CoSectionTable(engine, document, ".SEGS") {}

int32_t CoSegmentTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  try {
    auto segment = std::make_unique<CoSegment>(GetEngine());
    segment->SetLine(doc, line, lineNumber);
    const int32_t result = segment->ParseLine();
    // The segment is still owned here, so a line that fails to parse is discarded without touching
    // the table.
    if (result < 0) return result;
    // The raw pointer is taken before the move empties the unique_ptr, and is used only if the
    // table reports that it kept the segment.
    CoSegment* raw = segment.get();
    int32_t added = 0;
    Add(std::move(segment), &added);
    if (added && doc) doc->KeepSectionLine(GetSectionName(), raw);
    return result;
  } catch (const std::exception& e) {
    // Exceptions end here as a reported result, so one bad line does not unwind the caller reading
    // the section.
    return ReportExceptionFrom(doc, e, __FILE__, __LINE__);
  }
}

void CoSegmentTable::PrepareSegments() {
  // The unchecked cast relies on the table holding CoSegment records only, which is what
  // ProcessLine adds.
  ForEach([](CoObject* record) { static_cast<CoSegment*>(record)->Prepare(); });
}

int32_t CoSegmentTable::MatchElements() {
  LogFormatFrom(Document(), kLogInfo, "CoSegmentTable::MatchElements", __FILE__, __LINE__,
                "Number of Segments in table = %s", IntToString(Count()));
  int32_t status = 0;
  ForEach([&](CoObject* record) { status = static_cast<CoSegment*>(record)->MatchElements(); });
  return status;
}

int32_t CoSegmentTable::MatchTexts(CoTextTable* textTable) {
  if (!textTable) return 0;
  std::vector<CoTextObj*> work = textTable->TextObjectsByNum();
  int32_t status = 0;
  for (CoTextObj* text : work) {
    CoSegment* segment = GetSegment(text->GetOwnerId());
    // Texts whose owner id has no segment are passed over silently; only those refused by an
    // existing segment are reported.
    if (!segment) continue;
    // Must start at 0, since several paths through MatchText return without writing it.
    int32_t found = 0;
    segment->MatchText(text, &found);
    if (!found) status = ReportFrom(Document(), 2, kSegmentTextNotTaken, {text->GetText()});
  }
  return status;
}

CoSegment* CoSegmentTable::GetSegment(const std::string& id) const {
  CoObject* record = nullptr;
  Lookup(id, &record);
  return static_cast<CoSegment*>(record);
}

int32_t CoSegmentTable::LinkSemanticReference(CoSemRef* reference, const std::string& segmentId,
                                              const std::string& compositePart, const std::string& elementOrdinal) {
  if (segmentId.empty()) return 0;
  if (CoSegment* segment = GetSegment(segmentId))
    segment->LinkSemanticReference(reference, compositePart, elementOrdinal);
  return 0;
}

int32_t CoSegmentTable::LinkValueList(const std::string& segmentId, const std::string& compositePart,
                                      const std::string& elementOrdinal, CoValList* list) {
  if (CoSegment* segment = GetSegment(segmentId)) segment->LinkValueList(compositePart, elementOrdinal, list);
  return 0;
}

}  // namespace tolvex::sef
