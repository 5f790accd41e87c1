#pragma once
// The guideline window: status bar with progress, a static splitter with the
// tree and the message lists (four panes when smoke testing is enabled), the
// code generators of the Tools menu.
#include <memory>

#include "editor/Korvantide/TypeMDIChildProgress.h"
#include "editor/dialogs/PlugIns.h"

namespace tolvex::korvantide {

class CKorvantideDoc;
class CKorvantideView;
class CSefTreeDetail;
class CSefTreeDetail2;
class CSefTreeDetail3;

class CKorvantideFrame : public CTypeMDIChildProgress {
 public:
  CKorvantideFrame(CKorvantideDoc* document, ui::DocTemplate* docTemplate);
  ~CKorvantideFrame() override;

  bool OnCreateClient() override;
  void ActivateFrame(bool maximised = true) override;

  ui::StaticSplitter* splitter() const { return splitter_.get(); }
  CKorvantideView* treeView() const { return tree_.get(); }
  CSefTreeDetail* messageList() const { return messages_.get(); }
  bool fourPanes() const { return smokeTesting_ != 0; }

  // The settings value EnableSmokeTestingForKorvantide (0 when absent).
  static uint32_t IsSmokeTestingEnabled();
  // The smoke-test flag, then one entry per usable generator sub-key.
  void LoadPlugInList();
  // Adjusts the Tools and Test popups of the shared guideline menu to the
  // list and the flag, and redraws the menu bar.
  void UpdatePlugInMenus();
  const CPlugInList& plugIns() const { return plugIns_; }

 private:
  // The document while the frame shows one (cleared when the frame closes).
  CKorvantideDoc* guideline() const;
  uint32_t smokeTesting_ = 0;
  // Before the views: they keep pointers to the entries.
  CPlugInList plugIns_;
  std::unique_ptr<ui::StaticSplitter> splitter_;
  std::unique_ptr<CKorvantideView> tree_;
  std::unique_ptr<CSefTreeDetail> messages_;
  std::unique_ptr<CSefTreeDetail2> second_;
  std::unique_ptr<CSefTreeDetail3> third_;
};

}  // namespace tolvex::korvantide
