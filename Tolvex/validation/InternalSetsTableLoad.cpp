// Loading a step table through the guideline manager (kept apart so that
// the table's walk does not need the manager's code).
#include <exception>

#include "Tolvex/ImpGuideMgr/ImpGuideManager.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/validation/InternalSetsTable.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

uint32_t CInternalSetsTable::LoadTransactionsetTable(CImpGuideManager& manager, GuideUser* user,
                                                     const std::string& agency, const std::string& version,
                                                     const std::string& setId, CImpGuideObject** guide) {
  const char* method = "CInternalSetsTable::LoadTransactionsetTable";
  return Guarded(method, [&]() -> uint32_t {
    TOLVEX_LOG2(kLogInfo, 0, method, "Reloading Transactionset table = %s", setId);
    std::string id = setId;
    while (!id.empty() && id.back() == ' ') id.pop_back();
    if (uint32_t rc = manager.FindTransactionset(id, agency, version, user, guide); rc != 0) return rc;
    if (steps_ && steps_->setId == id && steps_->source == *guide) {
      // The steps of this set were read from this guideline before: no
      // need to ask the guideline for the set again.
      TOLVEX_LOG2(kLogInfo, 0, method, "Transactionset %s loaded from SEF", setId);
      if (user) user->GuideLink().SelectFromGuideObject(*guide);
      return LoadSet(SefObject(), id, *guide);
    }
    SefObject table;
    if (uint32_t rc = (*guide)->GetDispTransactionsets(&table); rc != 0) return rc;
    SefObject set = SefTableDriver(table).GetByKey(id);
    TOLVEX_LOG2(kLogInfo, 0, method, "Transactionset %s loaded from SEF", setId);
    if (user) user->GuideLink().SelectFromGuideObject(*guide);
    return LoadSet(set, id, *guide);
  });
}

void CInternalSetsTable::LoadTransactionSet(CImpGuideManager& manager, GuideUser* user, const std::string& agency,
                                            const std::string& version, const std::string& setId) {
  CImpGuideObject* guide = user ? user->GuideLink().GetCurrentGuideObject() : nullptr;
  if (LoadTransactionsetTable(manager, user, agency, version, setId, &guide) == 0) return;
  uint32_t code = 0;
  std::string text;
  if (context_) context_->LastError(code, text);
  throw ole::DispatchException(code, text);
}

}  // namespace tolvex::engine
