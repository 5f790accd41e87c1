#pragma once
// Opens the modal dialog that edits a node; the dialog commits through the
// node on a change.
#include <cstdint>

#include "editor/Korvantide/TypeSefTreeView.h"

namespace tolvex::korvantide {

template <class Dialog, class Node>
int32_t EditInDialog(Node* node) {
  CTypeSefTreeView* view = node->GetView();
  Dialog dialog(view, view ? view->widget() : nullptr);
  dialog.SetNode(node);
  dialog.DoModal();
  return 0;
}

}  // namespace tolvex::korvantide
