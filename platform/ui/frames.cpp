/*
 * Provides the main window, child windows, bars and splitter of a multi-document program on top of
 * Qt's QMainWindow and QMdiArea. AddChild puts a child frame into a sub-window, and each change of
 * the active sub-window leads to UpdateMenuBar, which refreshes the title, the child's tool bar
 * and, when it differs, the menu. Commands from the menus and tool bars run through the
 * Application. Closing a child first lets its document object, then detaches the views and may
 * leave the document's removal to DeferDelete.
 */
#include "platform/ui/frames.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>

#include "platform/ui/app.h"
#include "platform/ui/document.h"

namespace tolvex::ui {
namespace {

const char* IndicatorText(uint32_t id) {
  switch (id) {
    case ID_INDICATOR_CAPS: return "CAP";
    case ID_INDICATOR_NUM: return "NUM";
    case ID_INDICATOR_SCRL: return "SCRL";
    default: return "";
  }
}

}  // namespace

StatusBar::StatusBar(QMainWindow* frame) : bar_(frame->statusBar()) {}

// May be called again: the old labels are deleted first. A pane's index is the position of its id
// in ids, separators included.
void StatusBar::SetIndicators(std::span<const uint32_t> ids) {
  for (QLabel* l : panes_) delete l;
  panes_.clear();
  for (uint32_t id : ids) {
    auto* label = new QLabel(QString::fromLatin1(IndicatorText(id)), bar_);
    if (id == ID_SEPARATOR) {
      // The stretch of 1 lets a separator pane take the free width, while indicators keep their
      // natural size.
      bar_->addWidget(label, 1);
    } else {
      label->setEnabled(false);
      // Permanent widgets stay at the right end and are not covered by the status bar's temporary
      // messages.
      bar_->addPermanentWidget(label);
    }
    panes_.push_back(label);
  }
}

std::string StatusBar::GetPaneText(size_t index) const {
  return index < panes_.size() ? panes_[index]->text().toStdString() : std::string();
}

void StatusBar::SetPaneText(size_t index, const std::string& text) {
  if (index < panes_.size()) panes_[index]->setText(QString::fromStdString(text));
}

QRect StatusBar::GetItemRect(size_t index) const { return index < panes_.size() ? panes_[index]->geometry() : QRect(); }

ProgressCtrl::ProgressCtrl(QWidget* parent, const QRect& rect) : bar_(new QProgressBar(parent)) {
  bar_->setGeometry(rect);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->show();
}

ProgressCtrl::~ProgressCtrl() { delete bar_; }

// Also moves the position back to low, so a new range starts from its beginning.
void ProgressCtrl::SetRange(int32_t low, int32_t high) {
  bar_->setRange(low, high);
  bar_->setValue(low);
}

void ProgressCtrl::StepIt() {
  // With a range of 0 to 100, a step of 30 from 90 gives 120, which wraps to 20. Landing exactly
  // on 100 does not wrap.
  int32_t next = bar_->value() + step_;
  // The control wraps to its start past the end, as the framework's does.
  if (next > bar_->maximum()) next = bar_->minimum() + (next - bar_->maximum());
  bar_->setValue(next);
}

int32_t ProgressCtrl::GetPos() const { return bar_->value(); }

// The grid is one horizontal splitter that holds a vertical splitter for each column. Panes and
// sizes are stored row by row: with 3 columns, row 1, column 2 is index 1 * 3 + 2 = 5.
StaticSplitter::StaticSplitter(QWidget* parent, int rows, int cols)
    : rows_(rows),
      cols_(cols),
      columns_(new QSplitter(Qt::Horizontal, parent)),
      panes_(static_cast<size_t>(rows * cols), nullptr),
      sizes_(static_cast<size_t>(rows * cols)) {
  for (int c = 0; c < cols; ++c) {
    auto* column = new QSplitter(Qt::Vertical, columns_);
    column->setChildrenCollapsible(true);
    rowSplitters_.push_back(column);
  }
}

// Row and column must lie inside the grid; unlike GetPane, nothing checks them here. Fill a column
// from the top down: insertWidget appends when the row is past the end, so setting row 2 and then
// row 1 would leave the two swapped.
void StaticSplitter::SetPane(int row, int col, QWidget* pane, QSize size) {
  const auto i = static_cast<size_t>(row * cols_ + col);
  panes_[i] = pane;
  sizes_[i] = size;
  rowSplitters_[static_cast<size_t>(col)]->insertWidget(row, pane);
}

QWidget* StaticSplitter::GetPane(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return nullptr;
  return panes_[static_cast<size_t>(row * cols_ + col)];
}

QWidget* StaticSplitter::widget() const { return columns_; }

// Heights come from every pane, but a column's width is taken from its row 0 pane alone. QSplitter
// treats the numbers as proportions when they don't add up to the space it has.
void StaticSplitter::ApplySizes() {
  QList<int> widths;
  for (int c = 0; c < cols_; ++c) {
    QList<int> heights;
    for (int r = 0; r < rows_; ++r) heights.push_back(sizes_[static_cast<size_t>(r * cols_ + c)].height());
    rowSplitters_[static_cast<size_t>(c)]->setSizes(heights);
    widths.push_back(sizes_[static_cast<size_t>(c)].width());
  }
  columns_->setSizes(widths);
}

FrameWnd::FrameWnd(QWidget* parent) : QMainWindow(parent) {}

Document* FrameWnd::GetActiveDocument() const { return activeView_ ? activeView_->GetDocument() : nullptr; }

namespace {
QStyle::StandardPixmap PixmapOf(ToolIcon icon) {
  switch (icon) {
    case ToolIcon::kNew: return QStyle::SP_FileIcon;
    case ToolIcon::kOpen: return QStyle::SP_DialogOpenButton;
    case ToolIcon::kSave: return QStyle::SP_DialogSaveButton;
    case ToolIcon::kCut: return QStyle::SP_TrashIcon;
    case ToolIcon::kCopy: return QStyle::SP_FileDialogNewFolder;
    case ToolIcon::kPaste: return QStyle::SP_FileDialogContentsView;
    case ToolIcon::kPrint: return QStyle::SP_DriveFDIcon;
    case ToolIcon::kAbout: return QStyle::SP_MessageBoxQuestion;
  }
  return QStyle::SP_CustomBase;
}
}  // namespace

QToolBar* FrameWnd::CreateToolBar(uint32_t windowId, std::span<const ToolButtonSpec> buttons) {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QString::number(windowId));
  toolBar_->setMovable(true);
  for (const ToolButtonSpec& b : buttons) {
    // Id 0 marks a separator. It gets no command, and UpdateToolBar skips actions whose id is 0.
    if (b.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = toolBar_->addAction(style()->standardIcon(PixmapOf(b.icon)), QString::fromUtf8(b.tip));
    SetActionCommand(action, b.id);
    // Captures the id by value because the specs belong to the caller, and looks the Application
    // up at each click.
    QObject::connect(action, &QAction::triggered, this, [id = b.id] {
      if (Application* app = Application::Instance()) app->RunCommand(id);
    });
  }
  addToolBar(Qt::TopToolBarArea, toolBar_);
  // isHidden reports the bar's own state; isVisible would also be false while the whole window is
  // not shown.
  OnCommand(ID_VIEW_TOOLBAR, [this] { toolBar_->setVisible(toolBar_->isHidden()); });
  OnUpdate(ID_VIEW_TOOLBAR, [this](CmdUI* ui) { ui->SetCheck(toolBar_->isHidden() ? 0 : 1); });
  return toolBar_;
}

// Asks the route about each button through a fresh CmdUI and copies back only the enabled state.
// Needs CreateToolBar first, otherwise it does nothing.
void FrameWnd::UpdateToolBar(const CommandRoute& route) {
  if (!toolBar_) return;
  for (QAction* action : toolBar_->actions()) {
    const CommandId id = ActionCommand(action);
    if (id == 0) continue;
    CmdUI ui(id);
    RouteUpdate(route, ui);
    action->setEnabled(ui.enabled());
  }
}

StatusBar* FrameWnd::CreateStatusBar(std::span<const uint32_t> indicators) {
  statusBar_ = std::make_unique<StatusBar>(this);
  statusBar_->SetIndicators(indicators);
  return statusBar_.get();
}

MDIChildWnd::MDIChildWnd(Document* document, DocTemplate* docTemplate) : document_(document), template_(docTemplate) {}

// Views leave their document themselves (a frame may go after its views).
MDIChildWnd::~MDIChildWnd() = default;

namespace {
// The Close item of a sub-window's system menu, or null.
QAction* SystemClose(QMdiSubWindow* sub) {
  QMenu* menu = sub ? sub->systemMenu() : nullptr;
  if (!menu) return nullptr;
  for (QAction* action : menu->actions()) {
    // The ampersand marks the mnemonic, so "&Close" is compared as "Close". Either the shortcut or
    // the text is enough.
    if (action->shortcut() == QKeySequence(QKeySequence::Close) || action->text().remove('&') == "Close") return action;
  }
  return nullptr;
}
}  // namespace

// Has an effect only after AddChild, which sets the sub-window whose menu is edited.
void MDIChildWnd::RemoveSystemMenuClose() {
  if (QAction* close = SystemClose(subWindow_)) subWindow_->systemMenu()->removeAction(close);
}

bool MDIChildWnd::HasSystemMenuClose() const { return SystemClose(subWindow_) != nullptr; }

void MDIChildWnd::AddView(View* view) {
  views_.push_back(view);
  if (document_) document_->AddView(view);
  // The first view added becomes the active one; later ones do not replace it.
  if (!activeView_) activeView_ = view;
}

void MDIChildWnd::ActivateFrame(bool maximised) {
  if (!subWindow_) return;
  if (maximised) {
    subWindow_->showMaximized();
  } else {
    subWindow_->show();
  }
  if (mdiFrame_) mdiFrame_->mdiArea()->setActiveSubWindow(subWindow_);
}

void MDIChildWnd::CloseWithoutAsking() {
  // Makes closeEvent skip CanCloseFrame. It must be set before close, which runs that handler at
  // once.
  closing_ = true;
  if (subWindow_) {
    subWindow_->close();
  } else {
    close();
  }
}

void MDIChildWnd::closeEvent(QCloseEvent* event) {
  if (!closing_ && document_ && !document_->CanCloseFrame(this)) {
    event->ignore();
    return;
  }
  event->accept();
  DispatchScope scope;
  // Kept in a local because document_ is cleared below, before the document is needed again.
  Document* doc = document_;
  for (View* v : views_) {
    // The links are cut while both sides still exist, so the views can be destroyed later without
    // reaching for the document.
    if (v->GetDocument()) v->GetDocument()->RemoveView(v);
  }
  views_.clear();
  document_ = nullptr;
  activeView_ = nullptr;
  // The document goes with its last frame, after the command or notice
  // that closed it (which may be the document's own).
  if (doc && doc->frames().size() <= 1 && doc->GetDocTemplate()) {
    // The template is read now, while the document is sure to exist; the deferred call hands over
    // only the pointer for RemoveDocument to look up.
    DocTemplate* owner = doc->GetDocTemplate();
    DeferDelete([owner, doc] { owner->RemoveDocument(doc); });
  }
}

MDIFrameWnd::MDIFrameWnd(QWidget* parent) : FrameWnd(parent), area_(new QMdiArea(this)) {
  setCentralWidget(area_);
  // The window commands of an MDI frame.
  OnCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
  OnCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(); });
  OnCommand(ID_WINDOW_ARRANGE, [this] { area_->tileSubWindows(); });
  // The signal's argument is ignored, since UpdateMenuBar works out the active child itself and
  // copes with there being none.
  QObject::connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { UpdateMenuBar(); });
}

MDIFrameWnd::~MDIFrameWnd() = default;

void MDIFrameWnd::SetDefaultMenu(std::vector<MenuSpec> menu) {
  defaultMenu_ = std::move(menu);
  // The new menu sits at the same address as the old one, so without this reset UpdateMenuBar
  // would take it for the menu already shown.
  shownMenu_ = nullptr;
  UpdateMenuBar();
}

void MDIFrameWnd::AddChild(MDIChildWnd* child) {
  child->mdiFrame_ = this;
  child->subWindow_ = area_->addSubWindow(child);
  // Closing destroys the sub-window together with the child inside it, so pointers to the child
  // must not be kept past that.
  child->subWindow_->setAttribute(Qt::WA_DeleteOnClose);
  if (child->document()) child->setWindowTitle(QString::fromStdString(child->document()->GetTitle()));
}

MDIChildWnd* MDIFrameWnd::MDIGetActive() const {
  QMdiSubWindow* sub = area_->activeSubWindow();
  if (!sub) {
    // Qt reports no active sub-window while the focus is in another window. The end of the
    // activation history is the one used last, so commands still find their child.
    const auto list = area_->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!list.isEmpty()) sub = list.back();
  }
  return sub ? dynamic_cast<MDIChildWnd*>(sub->widget()) : nullptr;
}

std::vector<MDIChildWnd*> MDIFrameWnd::children() const {
  std::vector<MDIChildWnd*> out;
  // Creation order keeps the result independent of which child is active.
  for (QMdiSubWindow* sub : area_->subWindowList(QMdiArea::CreationOrder)) {
    if (auto* c = dynamic_cast<MDIChildWnd*>(sub->widget())) out.push_back(c);
  }
  return out;
}

void MDIFrameWnd::MDICascade() { area_->cascadeSubWindows(); }

void MDIFrameWnd::MDITile() { area_->tileSubWindows(); }

View* MDIFrameWnd::GetActiveView() const {
  MDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

Document* MDIFrameWnd::GetActiveDocument() const {
  MDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveDocument() : nullptr;
}

void MDIFrameWnd::SetAppTitle(const std::string& title) {
  appTitle_ = title;
  UpdateFrameTitle();
}

void MDIFrameWnd::UpdateFrameTitle() {
  MDIChildWnd* child = MDIGetActive();
  std::string title = appTitle_;
  if (child && child->document()) title += " - " + child->document()->GetTitle();
  // With the title "App" and a document "a.txt" this shows "App - a.txt"; an unchanged title is
  // not set again.
  if (windowTitle().toStdString() != title) setWindowTitle(QString::fromStdString(title));
}

void MDIFrameWnd::UpdateMenuBar() {
  MDIChildWnd* child = MDIGetActive();
  UpdateFrameTitle();
  if (Application* app = Application::Instance(); child && app) child->UpdateToolBar(app->Route());
  const std::vector<MenuSpec>* menu = &defaultMenu_;
  if (child && child->docTemplate() && !child->docTemplate()->menu().empty()) menu = &child->docTemplate()->menu();
  // Menus are told apart by address. Two children of one template share a menu, so switching
  // between them rebuilds nothing, while the title and tool bar above are refreshed each time.
  if (menu == shownMenu_) return;
  shownMenu_ = menu;
  Application* app = Application::Instance();
  BuildMenuBar(
      menuBar(), *menu,
      [app](CommandId id) {
        if (app) app->RunCommand(id);
      },
      [app] { return app ? app->Route() : CommandRoute{}; });
}

void MDIFrameWnd::DrawMenuBar() {
  // A menu edited in place keeps its address, so the remembered pointer has to be dropped to force
  // a rebuild.
  shownMenu_ = nullptr;
  UpdateMenuBar();
}

void MDIFrameWnd::closeEvent(QCloseEvent* event) {
  // OnClose returns no result, so the outcome is read from the sub-windows that are left.
  OnClose();
  // A child that refused to close keeps the main window open.
  if (!area_->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  event->accept();
}

void MDIFrameWnd::OnClose() {
  // The active child is asked first, as the framework does.
  if (MDIChildWnd* active = MDIGetActive()) {
    // A refusal by the active child ends the whole attempt, so the other children are not asked.
    if (active->subWindow() && !active->subWindow()->close()) return;
  }
  area_->closeAllSubWindows();
}

}  // namespace tolvex::ui
