// The one place where the SEF engine is put together: the section tables the
// document makes, the matching passes it runs after a load (in their order),
// the document an engine makes and the facades the engine hands out by class
// name. The engine, the document and the model declare what they need; this
// file alone includes every folder.
#include <memory>
#include <string>

#include "Tolvex_SEF/automation/sefAutoTable.h"
#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/document/sefDocument.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/codes/oCodeTable.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/model/sets/oValRef.h"

namespace tolvex::sef {

namespace {

template <class Table>
std::unique_ptr<CoSectionTable> Make(CsefEngine* engine, CSefDocument* document) {
  return std::make_unique<Table>(engine, document);
}

// Sections read by a table class of their own. The four .TEXT sections and
// .VALLISTS are tables of the document itself; any other section's lines are
// kept as read.
struct SectionTableRow {
  const char* keyword;
  SectionTableMaker maker;
};
const SectionTableRow kSectionTables[] = {
    {".ELMS", &Make<CoElementTable>},        {".SEGS", &Make<CoSegmentTable>},    {".COMS", &Make<CoCompositeTable>},
    {".SETS", &Make<CoTransactionsetTable>}, {".CODES", &Make<CoCodeTable>},      {".OBJVARS", &Make<CoObjVarsTable>},
    {".VALREFS", &Make<CoValRefsTable>},     {".SEMREFS", &Make<CoSemRefsTable>},
};

// The matching passes after a load, in the order they run.
struct MatchingPassRow {
  MatchingStep step;
  MatchingPass pass;
};
const MatchingPassRow kMatchingPasses[] = {
    {MatchingStep::kPrepareComposites,
     [](CSefDocument& d) {
       if (CoCompositeTable* composites = CompositeTableOf(&d)) composites->PrepareComposites();
     }},
    {MatchingStep::kPrepareSegments,
     [](CSefDocument& d) {
       if (CoSegmentTable* segments = SegmentTableOf(&d)) segments->PrepareSegments();
     }},
    {MatchingStep::kCodesToElements,
     [](CSefDocument& d) {
       if (CoElementTable* elements = ElementTableOf(&d)) elements->MatchCodes(d.GetCodeTable());
     }},
    {MatchingStep::kSegmentsToElements,
     [](CSefDocument& d) {
       if (CoSegmentTable* segments = SegmentTableOf(&d)) segments->MatchElements();
     }},
    {MatchingStep::kCompositesToElements,
     [](CSefDocument& d) {
       if (CoCompositeTable* composites = CompositeTableOf(&d)) composites->MatchElements();
     }},
    {MatchingStep::kSegmentReferencesToSegments,
     [](CSefDocument& d) {
       if (CoTransactionsetTable* sets = TransactionsetTableOf(&d))
         sets->MatchSegments(SegmentTableOf(&d), CompositeTableOf(&d), ElementTableOf(&d));
     }},
    {MatchingStep::kElementsToTexts,
     [](CSefDocument& d) {
       if (CoElementTable* elements = ElementTableOf(&d)) elements->MatchTexts(d.GetTextElmsTable());
     }},
    {MatchingStep::kSegmentsToTexts,
     [](CSefDocument& d) {
       if (CoSegmentTable* segments = SegmentTableOf(&d)) segments->MatchTexts(d.GetTextSegsTable());
     }},
    {MatchingStep::kCompositesToTexts,
     [](CSefDocument& d) {
       if (CoCompositeTable* composites = CompositeTableOf(&d)) composites->MatchTexts(d.GetTextComsTable());
     }},
    {MatchingStep::kSetsToTexts,
     [](CSefDocument& d) {
       if (CoTransactionsetTable* sets = TransactionsetTableOf(&d)) sets->MatchTexts(d.GetTextSetsTable());
     }},
    {MatchingStep::kValueListsToElements,
     [](CSefDocument& d) {
       if (auto* refs = dynamic_cast<CoValRefsTable*>(d.GetValRefsTable())) refs->MatchElements();
     }},
    {MatchingStep::kSemanticReferencesToElements,
     [](CSefDocument& d) {
       if (auto* refs = dynamic_cast<CoSemRefsTable*>(d.GetSemRefsTable())) refs->MatchSemRefs();
     }},
};

}  // namespace

SectionTableMaker FindSectionTable(const std::string& keyword) {
  for (const SectionTableRow& row : kSectionTables)
    if (keyword == row.keyword) return row.maker;
  return nullptr;
}

MatchingPass FindMatchingPass(MatchingStep step) {
  for (const MatchingPassRow& row : kMatchingPasses)
    if (row.step == step) return row.pass;
  return nullptr;
}

std::unique_ptr<CSefDocument> MakeDefaultSefDocument(CsefEngine* engine) {
  return std::make_unique<CediStandardExchangeFormat>(engine);
}

ole::ComPtr<ole::Dispatch> MakeFacade(const std::string& className, CsefEngine* engine, CInternalObject* model) {
  if (!model) return nullptr;
  const SefFacadeClass* c = FindSefFacadeClass(className);
  return c && c->maker ? c->maker(engine, model) : nullptr;
}

}  // namespace tolvex::sef
