/*
 * Reads lines that tie an ordinal path to a value list id, and later links the lists to the places
 * named. Parsing only stores the path parts and the id, because the link needs the other tables of
 * the document. MatchElements then looks up each list by its id and calls Link, which picks the
 * target table from the path parts that are filled.
 */
#include "Tolvex_SEF/model/sets/oValRef.h"

#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/oValList.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "platform/base/text.h"

namespace tolvex::sef {

int32_t CoValRef::ParseLine() {
  // Old parts, id and key are cleared before reading, and the key is set only after a successful
  // read, so a failed line does not keep the key of an earlier one.
  parts_ = COrdinalParts();
  valueListId_.clear();
  key_.clear();
  std::string pathText;
  int32_t status = ReadPathLine(*this, line_, lineNumber_, kValRefNoEqualSign, parts_, pathText, valueListId_);
  if (status < 0) return status;
  key_ = pathText;
  return 0;
}

int32_t CoValRef::FormatLine(std::string& out, int32_t /*flag*/) {
  out = parts_.Path() + "=" + valueListId_;
  return 0;
}

int32_t CoValRef::SetOrdinalPath(const std::string& text) { return SetPathParts(*this, text, parts_); }

// The parts are tested from the widest place to the narrowest, and the first filled one decides:
// set, segment, composite, dictionary element. The order matters because a path can fill several:
// with both segmentId and compositePart present, the segment branch runs and passes compositePart
// on as a detail.
int32_t CoValRef::Link(CoValList* list) {
  auto* doc = dynamic_cast<CSefDocument*>(document_);
  if (!doc) return 0;
  if (!parts_.setId.empty()) {
    if (auto* sets = dynamic_cast<CoTransactionsetTable*>(doc->GetTransactionsetTable()))
      return sets->AttachValueList(*this, list);
    return 0;
  }
  if (!parts_.segmentId.empty()) {
    CoSegmentTable* segments = SegmentTableOf(doc);
    return segments ? segments->LinkValueList(parts_.segmentId, parts_.compositePart, parts_.elementOrdinal, list) : 0;
  }
  if (!parts_.compositePart.empty()) {
    CoCompositeTable* composites = CompositeTableOf(doc);
    return composites ? composites->LinkValueList(parts_.compositePart, list) : 0;
  }
  if (!parts_.dictionaryElementId.empty()) {
    CoElementTable* elements = ElementTableOf(doc);
    CoObject* record = nullptr;
    // Without an element table the status is 0 and record stays nullptr, so the case ends in the
    // same missing-element report as an unknown id.
    int32_t status = elements ? elements->Lookup(parts_.dictionaryElementId, &record) : 0;
    if (status < 0) return status;
    auto* element = dynamic_cast<CoElement*>(record);
    if (!element) return SetsReport(document_, GetEngine(), 3, kValRefElementMissing, {parts_.dictionaryElementId});
    if (!element->IsComposite()) {
      element->SetValueList(list);
      return 0;
    }
    // An element id can name a composite; the list then goes through the composite table under
    // that same id instead of onto the element.
    CoCompositeTable* composites = CompositeTableOf(doc);
    return composites ? composites->LinkValueList(parts_.dictionaryElementId, list) : 0;
  }
  return 0;
}

int32_t CoValRefsTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return ProcessRecordLine(std::make_unique<CoValRef>(GetEngine()), line, lineNumber,
                           doc ? doc->GetAgencyCode() : std::string());
}

int32_t CoValRefsTable::GetValRef(const std::string& path, CoValRef** out) const {
  CoObject* record = nullptr;
  Lookup(path, &record);
  if (out) *out = static_cast<CoValRef*>(record);
  return 0;
}

CoValRef* CoValRefsTable::GetValRefByNum(int32_t n) const {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  return static_cast<CoValRef*>(record);
}

int32_t CoValRefsTable::MatchElements() {
  SetsLog(Document(), "CoValRefsTable::MatchElements", __FILE__, __LINE__,
          Format("Number of ValRefs in table = %d", Count()));
  CSefDocument* doc = Document();
  CoValListsTable* lists = doc ? doc->GetValListsTable() : nullptr;
  if (!lists) return 0;
  ForEach([&](CoObject* record) {
    auto* reference = static_cast<CoValRef*>(record);
    // A reference whose list id is unknown is passed over without a report. The status of Link is
    // not kept, so a failed link does not stop the references after it.
    if (CoValList* list = lists->GetValList(reference->GetValue())) reference->Link(list);
  });
  return 0;
}

}  // namespace tolvex::sef
