#include "editor/Korvantide/KorvantideFrame.h"

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideMenus.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/Korvantide/SefTreeDetail.h"

namespace tolvex::korvantide {

CKorvantideFrame::CKorvantideFrame(CKorvantideDoc* document, ui::DocTemplate* docTemplate, bool smokeTesting)
    : CTypeMDIChildProgress(document, docTemplate), smokeTesting_(smokeTesting) {}

CKorvantideFrame::~CKorvantideFrame() {
  if (CKorvantideDoc* doc = guideline(); doc && doc->GetFrame() == this) doc->SetFrame(nullptr);
}

CKorvantideDoc* CKorvantideFrame::guideline() const { return dynamic_cast<CKorvantideDoc*>(document()); }

bool CKorvantideFrame::OnCreateClient() {
  CKorvantideDoc* doc = guideline();
  const QSize client = size();
  const int w = client.width();
  const int h = client.height();
  if (!smokeTesting_) {
    splitter_ = std::make_unique<ui::StaticSplitter>(this, 2, 1);
    tree_ = std::make_unique<CKorvantideView>(splitter_->widget());
    messages_ = std::make_unique<CSefTreeDetail>(splitter_->widget(), doc);
    splitter_->SetPane(0, 0, tree_->widget(), QSize(w, h));
    splitter_->SetPane(1, 0, messages_->widget(), QSize(w, 0));
  } else {
    splitter_ = std::make_unique<ui::StaticSplitter>(this, 2, 2);
    tree_ = std::make_unique<CKorvantideView>(splitter_->widget());
    messages_ = std::make_unique<CSefTreeDetail>(splitter_->widget(), doc);
    second_ = std::make_unique<CSefTreeDetail2>(splitter_->widget(), doc);
    third_ = std::make_unique<CSefTreeDetail3>(splitter_->widget(), doc);
    splitter_->SetPane(0, 0, tree_->widget(), QSize(w / 3, h - h / 3));
    splitter_->SetPane(1, 0, messages_->widget(), QSize(w / 3, h / 3));
    splitter_->SetPane(0, 1, second_->widget(), QSize(w / 3, h - h / 3));
    splitter_->SetPane(1, 1, third_->widget(), QSize(w / 3, h / 3));
  }
  splitter_->ApplySizes();
  setCentralWidget(splitter_->widget());
  CreateToolBar(kToolBarId, GuidelineToolBar());
  AddView(tree_.get());
  // Pagination reports into this frame's status bar.
  tree_->SetProgressFrame(this);
  AddView(messages_.get());
  if (second_) AddView(second_.get());
  if (third_) AddView(third_.get());
  SetActiveView(tree_.get());
  return true;
}

void CKorvantideFrame::ActivateFrame(bool) {
  MDIChildWnd::ActivateFrame(true);
  if (CKorvantideDoc* doc = guideline()) doc->SetFrame(this);
}

}  // namespace tolvex::korvantide
