// The one place where the engine is put together: the session an engine
// opens, its guideline cache, the security of a start-up, of written groups
// and sets and of read sections, the step table object a session hands out,
// and the maker of every automation class. The areas declare the slots they
// need; this file alone fills them and includes them all. The application
// object calls WireEngine when the library is loaded.
#include <memory>

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/automation/InterchangeOperations.h"
#include "Tolvex/automation/SefTables.h"
#include "Tolvex/automation/ediCollections.h"
#include "Tolvex/automation/ediCompositeElement.h"
#include "Tolvex/automation/ediDataElement.h"
#include "Tolvex/automation/ediDataSegment.h"
#include "Tolvex/automation/ediFunctionalGroup.h"
#include "Tolvex/automation/ediInterchange.h"
#include "Tolvex/automation/ediLoop.h"
#include "Tolvex/automation/ediLoops.h"
#include "Tolvex/automation/ediTransactionset.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/InternalInterchanges.h"
#include "Tolvex/frame/Manager.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/frame/ediErrors.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/read/TranslateText.h"
#include "Tolvex/security/SecuredSection.h"
#include "Tolvex/security/Security.h"
#include "Tolvex/security/SecurityManager.h"
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine {

namespace {

template <class C>
ole::ComPtr<ole::Dispatch> Make() {
  return ole::ComPtr<ole::Dispatch>(ole::MakeObject<C>());
}

struct ClassMakerRow {
  const char* className;
  ClassMaker maker;
};
// The classes with objects of their own, in ProgID order (the collections
// of elements and segments have none).
const ClassMakerRow kClassMakers[] = {
    {"CediAssignedLoopInstance", &Make<CediAssignedLoopInstance>},
    {"CediCompositeElement", &Make<CediCompositeElement>},
    {"CediDataElement", &Make<CediDataElement>},
    {"CediDataSegment", &Make<CediDataSegment>},
    {"CediEngine", &Make<CediEngine>},
    {"CediError", &Make<CediError>},
    {"CediErrors", &Make<CediErrors>},
    {"CediFunctionalGroup", &Make<CediFunctionalGroup>},
    {"CediFunctionalGroups", &Make<CediFunctionalGroups>},
    {"CediInterchange", &Make<CediInterchange>},
    {"CediLoop", &Make<CediLoop>},
    {"CediLoops", &Make<CediLoops>},
    {"CediTransactionset", &Make<CediTransactionset>},
    {"CediTransactionsets", &Make<CediTransactionsets>},
    {"CSefCodeTable", &Make<CSefCodeTable>},
    {"CSefCompElementTable", &Make<CSefCompElementTable>},
    {"CSefElementTable", &Make<CSefElementTable>},
    {"CSefSegmentTable", &Make<CSefSegmentTable>},
    {"CSefSetsTable", &Make<CSefSetsTable>},
};

}  // namespace

void WireEngine() {
  SetSessionFactory(
      [](CediEngine* engine) -> std::unique_ptr<IInterchangeSession> {
        return std::make_unique<CInternalInterchange>(engine);
      });
  SetEngineGuidesFactory(
      [](CediEngine* engine) -> std::unique_ptr<IEngineGuides> { return std::make_unique<CEngineGuides>(engine); });
  SetSecurityManagerFactory([]() -> std::unique_ptr<ISecurityManager> { return std::make_unique<CSecurityManager>(); });
  // Every group and set written by the engine takes the X12.58 form.
  SetSectionTextFactory(
      [](UnitHost* host) -> std::unique_ptr<CSectionText> { return std::make_unique<CSecurity>(host, 0); });
  // Every secured header the reader meets comes here.
  SetSecuredSectionReader(&ReadSecuredSection);
  SetSetsTableMaker(&interchange::MakeSetsTable);
  for (const ClassMakerRow& row : kClassMakers) RegisterClassMaker(row.className, row.maker);
}

}  // namespace tolvex::engine
