/*
 * Sets up the main window's title, menu and accelerators and works on the application's open
 * documents: cascading their windows, or closing those that are not guidelines. Without an
 * application instance both do nothing. On close, the other documents go before the base class
 * runs its own close.
 */
#include "editor/Korvantide/MainFrame.h"

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideMenus.h"
#include "platform/ui/app.h"
#include "platform/ui/document.h"

namespace tolvex::korvantide {

CMainFrame::CMainFrame() {
  SetAppTitle(kAppTitle);
  SetDefaultMenu(MainMenu());
  AddMenuAccelerators(this);
}

void CMainFrame::CascadeIfSeveral() {
  ui::Application* app = ui::Application::Instance();
  if (!app || app->documents().size() < 2) return;
  if (auto* main = dynamic_cast<ui::MDIFrameWnd*>(app->mainWnd())) main->MDICascade();
}

void CMainFrame::CloseNonGuidelineDocuments() {
  ui::Application* app = ui::Application::Instance();
  if (!app) return;
  for (auto& t : app->templates()) {
    ui::Document* first = t->GetDocument(0);
    // The first document stands for its whole template; a template without documents is left
    // alone.
    if (first && !dynamic_cast<CKorvantideDoc*>(first)) t->CloseAllDocuments();
  }
}

void CMainFrame::OnClose() {
  // Layout and text windows close first.
  CloseNonGuidelineDocuments();
  MDIFrameWnd::OnClose();
}

}  // namespace tolvex::korvantide
