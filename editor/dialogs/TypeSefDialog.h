#pragma once
// The bases of the editor's dialogs, sheets and pages: each keeps the tree
// view the command came from and hands out the engine of its document.
#include <string>

#include "platform/ui/dialog.h"

namespace tolvex::editor {
class CoSefEngine;
}

namespace tolvex::korvantide {

class CTypeSefTreeView;

// A label nothing refers to.
inline constexpr int32_t IDC_STATIC = -1;
// What a dialog says when its node's commit failed.
inline constexpr const char* kFailedToUpdate = "Failed to update.";

// The engine of a view's document (null without one).
editor::CoSefEngine* EngineOfView(const CTypeSefTreeView* view);

class CTypeSefDialog : public ui::Dialog {
 public:
  CTypeSefDialog(const ui::DialogSpec& form, CTypeSefTreeView* view, QWidget* parent = nullptr)
      : Dialog(form, parent), view_(view) {}
  editor::CoSefEngine* GetSefEngine() const { return EngineOfView(view_); }
  CTypeSefTreeView* view() const { return view_; }

 protected:
  // Closes with OK after a commit that succeeded; after a failed one says
  // "Failed to update." and stays open with the user's input.
  void EndAfterCommit(int32_t commitResult);

 private:
  CTypeSefTreeView* view_;
};

class CTypeSefPropertySheet : public ui::PropertySheet {
 public:
  CTypeSefPropertySheet(CTypeSefTreeView* view, const std::string& caption, QWidget* parent = nullptr,
                        int32_t firstPage = 0)
      : PropertySheet(caption, parent, firstPage), view_(view) {}
  editor::CoSefEngine* GetSefEngine() const { return EngineOfView(view_); }
  CTypeSefTreeView* view() const { return view_; }

 private:
  CTypeSefTreeView* view_;
};

// Embedded by the property pages.
class CTypeSefViewLink {
 public:
  void SetView(CTypeSefTreeView* view) { view_ = view; }
  editor::CoSefEngine* GetSefEngine() const { return EngineOfView(view_); }

 private:
  CTypeSefTreeView* view_ = nullptr;
};

}  // namespace tolvex::korvantide
