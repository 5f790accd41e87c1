#pragma once
// The guideline tree view: builds the tree of a loaded guideline, shows the
// context menu of the node under the mouse and routes its commands to that
// node, shows a node's hover popup, prints the guideline, opens its layout
// window, runs the code generators of the Tools menu and answers whether any
// node carries a change.
#include <QPoint>
#include <memory>

#include "editor/Korvantide/TypeSefTreeView.h"
#include "editor/dialogs/PlugIns.h"

class QMenu;

namespace tolvex::korvantide {

class CHoverPopup;
class CKorvantideFrame;

// The hover timer's id and delay.
inline constexpr int32_t kHoverTimerId = 1;
inline constexpr uint32_t kHoverDelayMs = 2000;

class CKorvantideView : public CTypeSefTreeView {
 public:
  explicit CKorvantideView(QWidget* parent);
  ~CKorvantideView() override;

  // Empties the tree and builds it from the document's engine; true when
  // built, false (reported in the message list) when building failed.
  bool BuildTree();
  bool IsBuilding() const { return building_; }
  bool IsModified() const;
  void ClearModified();

  void OnExpandItem(ui::TreeCtrl& tree, ui::TreeItem item) override;
  void OnCollapseItem(ui::TreeCtrl& tree, ui::TreeItem item) override;
  // Deletes the node objects of the item's subtree and forgets their keys.
  void DeleteSubtreeNodes(ui::TreeItem item);

  int32_t LookupCurrentNode(CTypeSefTreeNode** node) const;
  int32_t LookupCurrentParentNode(CTypeSefTreeNode** node) const;

  // A right click at a point of the tree's viewport.
  void OnRClick(const QPoint& point);
  // Shows the first popup of the menu at the point (global) and runs the
  // command chosen.
  void ShowContextMenu(int32_t menuId, const QPoint& globalPoint);
  // The context menu while it is shown (tests look at it).
  QMenu* GetShownMenu() const { return shownMenu_; }

  void OnMouseMove(const QPoint& point);
  void OnTimer(int32_t id);
  void ShowHoverPopup();
  void CloseHoverPopup();
  QWidget* GetHoverPopup() const;
  ui::TreeItem GetHoveredItem() const { return hovered_; }

  // The whole guideline printed or previewed: a fresh root builds the pages.
  void OnFilePrint();
  void OnFilePrintPreview();
  void OnViewDocumentLayout();

  // The context commands that have handlers.
  void OnEditChangeVersion();
  void OnEditChangeInformation();
  void OnStdsChangeFlags();
  void OnStdItemRemoveOption();
  void OnTextChangeText();
  void OnTextRemoveText();

  // The targets a command of this view visits (view, document, frame, application).
  ui::CommandRoute Route();

  // The frame's generators join the view's map (by name); the frame becomes
  // the progress frame.
  void AttachPlugIns(CKorvantideFrame* frame, const CPlugInList& list);
  const CPlugInRefs& plugIns() const { return plugIns_; }
  // Marks the entry of the command before routing an executed command.
  bool OnCmdMsg(ui::CommandId id, ui::CmdUI* ui) override;
  // Tools: the marked generator run on the guideline's file.
  void OnToolItem(ui::CommandId id);
  void FindSelectedPlugIn(CPlugInEntry** entry) const;
  // Test 1: creates the fixed generator and lets it go.
  void OnTest1();

 private:
  template <typename F>
  void ForEachNode(ui::TreeItem first, F&& f) const;
  // The current node as a node of class T, or null.
  template <class T>
  T* CurrentNodeAs() const;
  // Sets the current item's text again from its node's label.
  void RefreshCurrentLabel();
  void PrintWhole(bool preview);
  void ReportBuildFailure(const std::string& text);

  bool building_ = false;
  ui::TreeItem hovered_ = ui::TVI_NULL;
  QPoint hoverPoint_;
  // A hover timer started before the last one (or a kill) is stale.
  uint64_t hoverTimer_ = 0;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<CHoverPopup> popup_;
  QMenu* shownMenu_ = nullptr;
  CPlugInRefs plugIns_;
};

}  // namespace tolvex::korvantide
