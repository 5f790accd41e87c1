// The document makes these tables for their sections and runs their passes.
#include "Tolvex_SEF/document/SefSectionTable.h"
#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"
#include "Tolvex_SEF/model/oComposite.h"
#include "Tolvex_SEF/model/oElement.h"
#include "Tolvex_SEF/model/sets/oObjVar.h"
#include "Tolvex_SEF/model/oSegment.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "Tolvex_SEF/model/sets/oSetsTable.h"
#include "Tolvex_SEF/model/sets/oValRef.h"

namespace tolvex::sef {

namespace {

// Gives the tables one creation signature: each instance is a plain function whose address the
// registry can take, returning the table as its base class.
template <class Table>
std::unique_ptr<CoSectionTable> Make(CsefEngine* engine, CediStandardExchangeFormat* document) {
  return std::make_unique<Table>(engine, document);
}

// The value matters less than its initializer, which registers everything during static
// initialization; this object file must therefore be linked into the program. The && chain runs
// from left to right and stops at the first registration that returns false.
const bool registered =
    RegisterSectionTable(".SETS", &Make<CoTransactionsetTable>) &&
    RegisterSectionTable(".OBJVARS", &Make<CoObjVarsTable>) &&
    RegisterSectionTable(".VALREFS", &Make<CoValRefsTable>) &&
    RegisterSectionTable(".SEMREFS", &Make<CoSemRefsTable>) &&
    RegisterMatchingPass(MatchingStep::kSegmentReferencesToSegments,
                         [](CediStandardExchangeFormat& d) {
                           // A document without this table skips the pass.
                           if (CoTransactionsetTable* sets = TransactionsetTableOf(&d))
                             sets->MatchSegments(SegmentTableOf(&d), CompositeTableOf(&d), ElementTableOf(&d));
                         }) &&
    RegisterMatchingPass(MatchingStep::kSetsToTexts,
                         [](CediStandardExchangeFormat& d) {
                           // Texts below the reference level need the element positions that
                           // MatchSegments builds.
                           if (CoTransactionsetTable* sets = TransactionsetTableOf(&d))
                             sets->MatchTexts(d.GetTextSetsTable());
                         }) &&
    RegisterMatchingPass(MatchingStep::kValueListsToElements,
                         [](CediStandardExchangeFormat& d) {
                           // The cast gives null for an absent table or one of another type, and
                           // the pass then does nothing.
                           if (auto* refs = dynamic_cast<CoValRefsTable*>(d.GetValRefsTable())) refs->MatchElements();
                         }) &&
    RegisterMatchingPass(MatchingStep::kSemanticReferencesToElements, [](CediStandardExchangeFormat& d) {
      if (auto* refs = dynamic_cast<CoSemRefsTable*>(d.GetSemRefsTable())) refs->MatchSemRefs();
    });

}  // namespace

}  // namespace tolvex::sef
