// The document makes these tables for their sections and runs their passes.
#include "Tolvex_SEF/SefSectionTable.h"
#include "Tolvex_SEF/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/oComposite.h"
#include "Tolvex_SEF/oElement.h"
#include "Tolvex_SEF/oObjVar.h"
#include "Tolvex_SEF/oSegment.h"
#include "Tolvex_SEF/oSemRef.h"
#include "Tolvex_SEF/oSetsTable.h"
#include "Tolvex_SEF/oValRef.h"

namespace tolvex::sef {

namespace {

// One function is generated per table class, all with the same signature, so the address of each
// can be registered as the maker of its section.
template <class Table>
std::unique_ptr<CoSectionTable> Make(CsefEngine* engine, CediStandardExchangeFormat* document) {
  return std::make_unique<Table>(engine, document);
}

// The initializer does the work: it runs during static initialization, before the document code
// can ask for a table. The && chain runs from top to bottom and stops at the first call that
// returns false, leaving the later sections and passes unregistered.
const bool registered =
    RegisterSectionTable(".SETS", &Make<CoTransactionsetTable>) &&
    RegisterSectionTable(".OBJVARS", &Make<CoObjVarsTable>) &&
    RegisterSectionTable(".VALREFS", &Make<CoValRefsTable>) &&
    RegisterSectionTable(".SEMREFS", &Make<CoSemRefsTable>) &&
    RegisterMatchingPass(MatchingStep::kSegmentReferencesToSegments,
                         [](CediStandardExchangeFormat& d) {
                           // A document without a .SETS table skips the pass.
                           if (CoTransactionsetTable* sets = TransactionsetTableOf(&d))
                             sets->MatchSegments(SegmentTableOf(&d), CompositeTableOf(&d), ElementTableOf(&d));
                         }) &&
    RegisterMatchingPass(MatchingStep::kSetsToTexts,
                         [](CediStandardExchangeFormat& d) {
                           if (CoTransactionsetTable* sets = TransactionsetTableOf(&d))
                             sets->MatchTexts(d.GetTextSetsTable());
                         }) &&
    RegisterMatchingPass(MatchingStep::kValueListsToElements,
                         [](CediStandardExchangeFormat& d) {
                           // A path that names a set leads to element positions, which
                           // MatchSegments builds, so this pass counts on the segment pass having
                           // run. The cast also covers a missing table, since dynamic_cast of a
                           // null pointer gives null.
                           if (auto* refs = dynamic_cast<CoValRefsTable*>(d.GetValRefsTable())) refs->MatchElements();
                         }) &&
    RegisterMatchingPass(MatchingStep::kSemanticReferencesToElements, [](CediStandardExchangeFormat& d) {
      if (auto* refs = dynamic_cast<CoSemRefsTable*>(d.GetSemRefsTable())) refs->MatchSemRefs();
    });

}  // namespace

}  // namespace tolvex::sef
