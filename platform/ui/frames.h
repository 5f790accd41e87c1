#pragma once
// Frame windows: the main MDI frame over QMdiArea, its child frames, the
// status bar with panes and a progress control, and static splitters.
#include <QMainWindow>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/commands.h"

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QSplitter;
class QStatusBar;
class QToolBar;

namespace tolvex::ui {

class Document;
class DocTemplate;
class MDIFrameWnd;
class View;

// Status bar pane ids of the indicators.
inline constexpr uint32_t ID_SEPARATOR = 0;
inline constexpr uint32_t ID_INDICATOR_CAPS = 59137;
inline constexpr uint32_t ID_INDICATOR_NUM = 59138;
inline constexpr uint32_t ID_INDICATOR_SCRL = 59139;

class StatusBar {
 public:
  explicit StatusBar(QMainWindow* frame);
  // One pane per id; ID_SEPARATOR is the stretching message pane.
  void SetIndicators(std::span<const uint32_t> ids);
  size_t GetCount() const { return panes_.size(); }
  std::string GetPaneText(size_t index) const;
  void SetPaneText(size_t index, const std::string& text);
  QRect GetItemRect(size_t index) const;
  QStatusBar* widget() const { return bar_; }

 private:
  QStatusBar* bar_;
  std::vector<QLabel*> panes_;
};

// A progress control (range, step, position).
class ProgressCtrl {
 public:
  explicit ProgressCtrl(QWidget* parent, const QRect& rect);
  ~ProgressCtrl();
  ProgressCtrl(const ProgressCtrl&) = delete;
  ProgressCtrl& operator=(const ProgressCtrl&) = delete;
  void SetRange(int32_t low, int32_t high);
  void SetStep(int32_t step) { step_ = step; }
  void StepIt();
  int32_t GetPos() const;
  QProgressBar* widget() const { return bar_; }

 private:
  QProgressBar* bar_;
  int32_t step_ = 10;
};

// A fixed grid of panes (rows by columns) with movable bars.
class StaticSplitter {
 public:
  StaticSplitter(QWidget* parent, int rows, int cols);
  // Puts the pane's window at (row, col) with its initial size.
  void SetPane(int row, int col, QWidget* pane, QSize size);
  QWidget* GetPane(int row, int col) const;
  QWidget* widget() const;
  // Applies the initial sizes once every pane is set.
  void ApplySizes();

 private:
  int rows_;
  int cols_;
  QSplitter* columns_;
  std::vector<QSplitter*> rowSplitters_;
  std::vector<QWidget*> panes_;
  std::vector<QSize> sizes_;
};

// The pictures of toolbar buttons.
enum class ToolIcon { kNew, kOpen, kSave, kCut, kCopy, kPaste, kPrint, kAbout };

// One toolbar button (id 0: a gap).
struct ToolButtonSpec {
  CommandId id;
  ToolIcon icon;
  const char* tip;
};

class FrameWnd : public QMainWindow, public CmdTarget {
 public:
  explicit FrameWnd(QWidget* parent = nullptr);
  virtual View* GetActiveView() const { return activeView_; }
  void SetActiveView(View* view) { activeView_ = view; }
  virtual Document* GetActiveDocument() const;
  StatusBar* statusBarPanes() const { return statusBar_.get(); }
  // Creates the status bar with its panes.
  StatusBar* CreateStatusBar(std::span<const uint32_t> indicators);
  // Creates the toolbar (docked at the top, movable): each button runs its
  // command; View Toolbar shows and hides it.
  QToolBar* CreateToolBar(uint32_t windowId, std::span<const ToolButtonSpec> buttons);
  QToolBar* toolBar() const { return toolBar_; }
  // The update pass over the buttons (as over a menu).
  void UpdateToolBar(const CommandRoute& route);

 protected:
  View* activeView_ = nullptr;
  std::unique_ptr<StatusBar> statusBar_;
  QToolBar* toolBar_ = nullptr;
};

class MDIChildWnd : public FrameWnd {
 public:
  MDIChildWnd(Document* document, DocTemplate* docTemplate);
  ~MDIChildWnd() override;

  Document* document() const { return document_; }
  DocTemplate* docTemplate() const { return template_; }
  Document* GetActiveDocument() const override { return document_; }
  QMdiSubWindow* subWindow() const { return subWindow_; }
  MDIFrameWnd* mdiFrame() const { return mdiFrame_; }

  // The panes; called once after construction, before the frame is shown.
  virtual bool OnCreateClient() { return true; }
  // Shows and activates the frame (maximised when asked).
  virtual void ActivateFrame(bool maximised = false);
  // Adds a view window of the document to the frame's bookkeeping.
  void AddView(View* view);
  const std::vector<View*>& frameViews() const { return views_; }
  // Closes without asking the document (program end, a failed open).
  void CloseWithoutAsking();
  // Takes the Close item out of the frame's system menu.
  void RemoveSystemMenuClose();
  // Whether the system menu still has its Close item.
  bool HasSystemMenuClose() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class MDIFrameWnd;
  Document* document_;
  DocTemplate* template_;
  MDIFrameWnd* mdiFrame_ = nullptr;
  QMdiSubWindow* subWindow_ = nullptr;
  std::vector<View*> views_;
  bool closing_ = false;
};

class MDIFrameWnd : public FrameWnd {
 public:
  explicit MDIFrameWnd(QWidget* parent = nullptr);
  ~MDIFrameWnd() override;

  // The menu shown while no child is active; children of a template with a
  // menu show that one while they are active.
  void SetDefaultMenu(std::vector<MenuSpec> menu);
  void AddChild(MDIChildWnd* child);
  MDIChildWnd* MDIGetActive() const;
  std::vector<MDIChildWnd*> children() const;
  void MDICascade();
  void MDITile();
  QMdiArea* mdiArea() const { return area_; }
  View* GetActiveView() const override;
  Document* GetActiveDocument() const override;
  // Rebuilds the menu bar for the active child.
  void UpdateMenuBar();
  // Builds the shown menu again (after its table was edited).
  void DrawMenuBar();
  // The caption: the application's title, then " - " and the active
  // child's document title while one is active.
  void SetAppTitle(const std::string& title);
  void UpdateFrameTitle();

 protected:
  void closeEvent(QCloseEvent* event) override;
  virtual void OnClose();

 private:
  QMdiArea* area_;
  std::string appTitle_;
  std::vector<MenuSpec> defaultMenu_;
  const std::vector<MenuSpec>* shownMenu_ = nullptr;
};

}  // namespace tolvex::ui
