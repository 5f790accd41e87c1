#include "Tolvex_SEF/automation/sefAutoBase.h"

#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "platform/module/module.h"

namespace tolvex::sef {

void RaiseLastError(const CInternalObject* model) {
  // The document's host knows the last message of the document's engine (or
  // of whatever stands in for it); else the engine itself.
  const CSefDocument* document = nullptr;
  if (auto* record = dynamic_cast<const CoObject*>(model))
    document = record->GetDocument();
  else if (auto* table = dynamic_cast<const CoObjectTable*>(model))
    document = table->GetDocument();
  if (CSefHost* host = document ? DocumentHost(document) : nullptr) host->ThrowLastError();
  if (CsefEngine* engine = model ? model->GetEngine() : nullptr) engine->RaiseLastError();
  throw ole::DispatchException(0, std::string(), 0);
}

ole::DispatchException UnexpectedFailure() { return ole::ModuleStringException(ThisModule(), kUnexpectedFailure); }

}  // namespace tolvex::sef
