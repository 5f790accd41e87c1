// The one place where the editor's SEF document is put together: its section
// tables in construction order, with the way their data lines are handed
// on, and the matching passes after a load in the order they run.
#include <memory>

#include "editor/SefCore_CODES/oCode.h"
#include "editor/SefCore_COMS/oComposite.h"
#include "editor/SefCore_ELMS/oElement.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_INI/oIni.h"
#include "editor/SefCore_Korvantide/ediStandardExchangeFormat.h"
#include "editor/SefCore_OBJVAR/oObjVar.h"
#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "editor/SefCore_SEMREF/oSemRef.h"
#include "editor/SefCore_SETS/oSetsTable.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_STD/oStd.h"
#include "editor/SefCore_TEXTS/oText.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "editor/SefCore_VER/oVer.h"

namespace tolvex::editor {

namespace {

template <class Table>
std::unique_ptr<CTypeSection> Make(CoSefEngine* engine, CSefDocumentLink* owner) {
  return std::make_unique<Table>(engine, owner);
}

constexpr char kElms[] = ".ELMS";

// A place's value references are linked to their lists and to the place;
// a place in a set, segment or composite is found by its table.
void MatchValueReferences(CTypeSection& table, CTypeParser& record) {
  auto& group = static_cast<CoValRefs&>(record);
  static_cast<CoValRefsTable&>(table).MatchGroup(group);
  CoSefEngine* engine = table.GetEngine();
  if (!group.GetPathPart(kPathSetId).empty()) {
    static_cast<CoTransactionsetTable*>(engine->GetTransactionsetTable())->AttachValueReference(group);
    return;
  }
  if (!group.GetPathPart(kPathSegmentId).empty())
    static_cast<CoSegmentTable*>(engine->GetSegmentTable())->AttachValueRef(group);
  else if (!group.GetPathPart(kPathComposite).empty())
    static_cast<CoCompositeTable*>(engine->GetCompositeTable())->AttachValueRef(group);
}

// Bodies unroll their groups, then link their components to the elements.
void ExpandBody(CTypeSection&, CTypeParser& record) { static_cast<CComposite&>(record).ExpandComponents(); }
void MatchBodyElements(CTypeSection&, CTypeParser& record) { static_cast<CComposite&>(record).MatchElements(); }

// Each .TEXT,SEGS / .TEXT,COMS record goes to its segment / composite.
void MatchSegmentTexts(CTypeSection& table, CTypeParser& record) {
  static_cast<CoSegmentTable*>(table.GetEngine()->GetSegmentTable())->MatchText(static_cast<CoTextObj&>(record));
}
void MatchCompositeTexts(CTypeSection& table, CTypeParser& record) {
  static_cast<CoCompositeTable*>(table.GetEngine()->GetCompositeTable())->MatchText(static_cast<CoTextObj&>(record));
}

// Each .TEXT,ELMS record goes to its element, or to the element's code value.
void MatchElementTexts(CTypeSection& table, CTypeParser& record) {
  if (auto* elements = static_cast<CoElementTable*>(table.GetEngine()->GetElementTable()))
    elements->MatchText(static_cast<CoTextObj&>(record));
}

// A set's references are checked against the segment table.
void MatchSetSegments(CTypeSection&, CTypeParser& record) { static_cast<CoSets&>(record).MatchSegments(); }

// A set's texts go to the set and to its references.
void MatchSetTexts(CTypeSection& table, CTypeParser& record) {
  static_cast<CoTransactionsetTable&>(table).MatchSetTexts(static_cast<CoSets&>(record));
}

// A place's object variables go to the model object at the place.
void MatchObjectVariables(CTypeSection&, CTypeParser& record) { static_cast<CoObjVars&>(record).AttachToPlace(); }

// A semantic reference goes to the model object at its place.
void MatchSemanticReferences(CTypeSection&, CTypeParser& record) { static_cast<CoSemRef&>(record).AttachToSet(); }

// Elements link the code lists of their ids.
void MatchElementCode(CTypeSection&, CTypeParser& record) { static_cast<CoElement&>(record).MatchCode(); }
constexpr char kSegs[] = ".SEGS";
constexpr char kComs[] = ".COMS";
constexpr char kCodes[] = ".CODES";

}  // namespace

const std::vector<SectionRow>& DocumentSections() {
  static const std::vector<SectionRow> rows = {
      {SectionId::kElms, kElms, LineRule::kModel, &Make<CoElementTable>},
      {SectionId::kSegs, kSegs, LineRule::kModel, &Make<CoSegmentTable>},
      {SectionId::kComs, kComs, LineRule::kModel, &Make<CoCompositeTable>},
      {SectionId::kSets, ".SETS", LineRule::kModel, &Make<CoTransactionsetTable>},
      {SectionId::kCodes, kCodes, LineRule::kModel, &Make<CoCodeTable>},
      {SectionId::kObjVars, ".OBJVARS", LineRule::kReference, &Make<CoObjVarsTable>},
      {SectionId::kTextComs, ".TEXT,COMS", LineRule::kText, &Make<CoTextComsTable>},
      {SectionId::kTextElms, ".TEXT,ELMS", LineRule::kText, &Make<CoTextElmsTable>},
      {SectionId::kTextSegs, ".TEXT,SEGS", LineRule::kText, &Make<CoTextSegsTable>},
      {SectionId::kTextSets, ".TEXT,SETS", LineRule::kText, &Make<CoTextSetsTable>},
      {SectionId::kValLists, ".VALLISTS", LineRule::kValList, &Make<CoValListsTable>},
      {SectionId::kValRefs, ".VALREFS", LineRule::kReference, &Make<CoValRefsTable>},
      {SectionId::kSemRefs, ".SEMREFS", LineRule::kReference, &Make<CoSemRefsTable>},
      {SectionId::kPrivates, ".PRIVATE", LineRule::kHeader, &Make<CoPrivatesTable>},
      {SectionId::kVer, ".VER", LineRule::kHeader, &Make<CoVersionSection>},
      {SectionId::kIni, ".INI", LineRule::kIni, &Make<CoIniSection>},
      {SectionId::kStd, ".STD", LineRule::kHeader, &Make<CoStdSection>},
  };
  return rows;
}

const std::vector<MatchingPass>& DocumentMatchingPasses() {
  // The visits come with the record classes of their tables.
  static const std::vector<MatchingPass> passes = {
      {"Expanding composites.", SectionId::kComs, false, &ExpandBody},
      {"Expanding segments.", SectionId::kSegs, false, &ExpandBody},
      {"Matching Codes to Elements.", SectionId::kElms, false, &MatchElementCode},
      {"Matching Segments to Elements.", SectionId::kSegs, false, &MatchBodyElements},
      {"Matching Composites to Elements.", SectionId::kComs, false, &MatchBodyElements},
      {"Matching Segment References to Segments.", SectionId::kSets, false, &MatchSetSegments},
      {"Processing Text: Matching Elements to Texts", SectionId::kTextElms, true, &MatchElementTexts},
      {"Processing Text: Matching Segments to Texts", SectionId::kTextSegs, true, &MatchSegmentTexts},
      {"Processing Text: Matching Composites to Texts", SectionId::kTextComs, true, &MatchCompositeTexts},
      {"Processing Text: Matching Transaction Sets to Texts", SectionId::kSets, true, &MatchSetTexts},
      {"Matching Value Lists to Elements.", SectionId::kValRefs, false, &MatchValueReferences},
      {"Matching Object Variables to elements in transaction sets.", SectionId::kObjVars, false, &MatchObjectVariables},
      {"Matching Semantic References to Elements.", SectionId::kSemRefs, false, &MatchSemanticReferences},
  };
  return passes;
}

void ForgetElementLinks(const CSefDocumentLink& document, const CTypeParser* element) {
  for (SectionId id : {SectionId::kSegs, SectionId::kComs}) {
    CTypeSection* table = document.GetSection(id);
    for (int32_t n = 1; auto* body = table ? static_cast<CComposite*>(table->GetItem(n)) : nullptr; ++n)
      for (int32_t i = 1; CTypeElement* position = body->GetComponentAt(i); ++i) position->ForgetElement(element);
  }
}

std::unique_ptr<CSefDocumentLink> MakeSefDocument(CoSefEngine* engine) {
  return std::make_unique<CediStandardExchangeFormat>(engine);
}

}  // namespace tolvex::editor
