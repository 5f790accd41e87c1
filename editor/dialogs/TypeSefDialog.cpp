#include "editor/dialogs/TypeSefDialog.h"

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/TypeSefTreeView.h"

namespace tolvex::korvantide {

editor::CoSefEngine* EngineOfView(const CTypeSefTreeView* view) {
  if (!view) return nullptr;
  auto* doc = dynamic_cast<CTypeDocumentPrintObj*>(view->GetDocument());
  return doc ? doc->GetSefEngine() : nullptr;
}

}  // namespace tolvex::korvantide
