/*
 * Finds the engine behind a tree view, and closes a dialog once its node's commit succeeds.
 */
#include "editor/dialogs/TypeSefDialog.h"

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/TypeSefTreeView.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {

editor::CoSefEngine* EngineOfView(const CTypeSefTreeView* view) {
  if (!view) return nullptr;
  // A document of another class gives null, just as a missing view or document does.
  auto* doc = dynamic_cast<CTypeDocumentPrintObj*>(view->GetDocument());
  return doc ? doc->GetSefEngine() : nullptr;
}

void CTypeSefDialog::EndAfterCommit(int32_t commitResult) {
  if (commitResult < 0) {
    ui::AfxMessageBox(kFailedToUpdate, ui::MB_OK, this);
    return;
  }
  EndDialog(ui::IDOK);
}

}  // namespace tolvex::korvantide
