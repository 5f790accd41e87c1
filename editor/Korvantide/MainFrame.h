#pragma once
// The editor's main window: an MDI frame with menu 128 and its title.
#include "platform/ui/frames.h"

namespace tolvex::korvantide {

class CMainFrame : public ui::MDIFrameWnd {
 public:
  CMainFrame();
  // Cascades the windows when two or more documents are open.
  static void CascadeIfSeveral();
  // Closes every document of the templates whose first document is not a
  // guideline (the layout and text windows).
  static void CloseNonGuidelineDocuments();

 protected:
  void OnClose() override;
};

}  // namespace tolvex::korvantide
