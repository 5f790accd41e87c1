#pragma once
// The guideline window: status bar with progress, a static splitter with the
// tree and the message lists (four panes when smoke testing is enabled).
#include <memory>

#include "editor/Korvantide/TypeMDIChildProgress.h"

namespace tolvex::korvantide {

class CKorvantideDoc;
class CKorvantideView;
class CSefTreeDetail;
class CSefTreeDetail2;
class CSefTreeDetail3;

class CKorvantideFrame : public CTypeMDIChildProgress {
 public:
  CKorvantideFrame(CKorvantideDoc* document, ui::DocTemplate* docTemplate, bool smokeTesting);
  ~CKorvantideFrame() override;

  bool OnCreateClient() override;
  void ActivateFrame(bool maximised = true) override;

  ui::StaticSplitter* splitter() const { return splitter_.get(); }
  CKorvantideView* treeView() const { return tree_.get(); }
  CSefTreeDetail* messageList() const { return messages_.get(); }
  bool fourPanes() const { return smokeTesting_; }

 private:
  // The document while the frame shows one (cleared when the frame closes).
  CKorvantideDoc* guideline() const;
  bool smokeTesting_;
  std::unique_ptr<ui::StaticSplitter> splitter_;
  std::unique_ptr<CKorvantideView> tree_;
  std::unique_ptr<CSefTreeDetail> messages_;
  std::unique_ptr<CSefTreeDetail2> second_;
  std::unique_ptr<CSefTreeDetail3> third_;
};

}  // namespace tolvex::korvantide
