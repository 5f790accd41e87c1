/*
 * Shows the guideline as a tree, and turns mouse and menu input into actions on the node behind
 * the current item. BuildTree creates the root and expands it; further children are built as items
 * expand and dropped again when owned nodes collapse. Pointer moves and right clicks set the
 * current item, on which the editing commands then act. Nodes can vanish while a popup or timer is
 * pending, so the hover code keeps tree items and looks the node up each time. The view also
 * starts the code generators, print jobs and the layout window.
 */
#include "editor/Korvantide/KorvantideView.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>
#include <exception>

#include "editor/Korvantide/ContextMenus.h"
#include "editor/Korvantide/KorvantideApp.h"
#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideFrame.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/SefTreeDetail.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/dialogs/SrcMakerOptions.h"
#include "editor/tree/NodeIni.h"
#include "editor/tree/NodeRoot.h"
#include "editor/tree/NodeTextItems.h"
#include "editor/tree/NodeVersion.h"
#include "editor/tree/TypeSefTreeNode.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"
#include "platform/ui/dc.h"
#include "platform/ui/document.h"
#include "platform/ui/frames.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {

// The hover window: a child of the tree that its node paints.
class CHoverPopup : public QWidget {
 public:
  // Keeps the item rather than the node, so a node removed meanwhile is found missing instead of
  // being used after its deletion.
  CHoverPopup(CKorvantideView* view, ui::TreeItem item, QWidget* parent) : QWidget(parent), view_(view), item_(item) {
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::black, QColor(Qt::white)));
  }
  // The node of the item, null once it is gone.
  CTypeSefTreeNode* Node() const {
    CTypeSefTreeNode* node = nullptr;
    view_->LookupNode(item_, &node);
    return node;
  }
  // Measures on a one-pixel image, because Qt lets a painter work on a widget only during its
  // paint event and the size is needed before the popup is shown.
  void SizeToNode() {
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    ui::PainterDC dc(&painter, kScreenPixelsPerInch, ui::Size{1, 1});
    ui::Size size;
    if (CTypeSefTreeNode* node = Node()) node->SizePopup(dc, size);
    resize(size.cx, size.cy);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    ui::PainterDC dc(&painter, kScreenPixelsPerInch, ui::Size{width(), height()});
    if (CTypeSefTreeNode* node = Node()) node->PaintPopup(dc, ui::Rect{0, 0, width(), height()});
  }

 private:
  CKorvantideView* view_;
  ui::TreeItem item_;
};

namespace {

// The viewport's mouse moves and right clicks for the view.
class ViewportFilter : public QObject {
 public:
  ViewportFilter(CKorvantideView* view, QObject* parent) : QObject(parent), view_(view) {}
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false leaves the event to the tree, which still does its own mouse handling.
    if (event->type() == QEvent::MouseMove) view_->OnMouseMove(static_cast<QMouseEvent*>(event)->pos());
    return false;
  }

 private:
  CKorvantideView* view_;
};

const ui::CommandEntry<CKorvantideView> kCommands[] = {
    {ui::ID_FILE_PRINT, &CKorvantideView::OnFilePrint},
    {ui::ID_FILE_PRINT_PREVIEW, &CKorvantideView::OnFilePrintPreview},
    {ID_DOCUMENT_LAYOUT, &CKorvantideView::OnViewDocumentLayout},
    {ID_EDIT_CHANGE_VERSION, &CKorvantideView::OnEditChangeVersion},
    {ID_EDIT_CHANGE_INFORMATION, &CKorvantideView::OnEditChangeInformation},
    {ID_STDS_CHANGE_FLAGS, &CKorvantideView::OnStdsChangeFlags},
    {ID_STD_ITEM_REMOVE_OPTION, &CKorvantideView::OnStdItemRemoveOption},
    {ID_TEXT_CHANGE_TEXT, &CKorvantideView::OnTextChangeText},
    {ID_TEXT_REMOVE_TEXT, &CKorvantideView::OnTextRemoveText},
    {ID_TEST_1, &CKorvantideView::OnTest1},
};
// One handler serves the whole id range; OnCmdMsg has by then marked the entry whose id was
// chosen.
const ui::CommandRangeEntry<CKorvantideView> kRanges[] = {
    {ID_TOOL_ITEM_FIRST, ID_TOOL_ITEM_LAST, &CKorvantideView::OnToolItem},
};

constexpr const char* kLayoutTitle = "%s [LAYOUT]";
constexpr const char* kNoSefFile = "Standard Exchange Format file not specified.";

}  // namespace

CKorvantideView::CKorvantideView(QWidget* parent) : CTypeSefTreeView(parent), alive_(std::make_shared<bool>(true)) {
  BindCommands<CKorvantideView>(this, kCommands);
  BindRanges<CKorvantideView>(this, kRanges);
  QTreeView* tree = GetTreeCtrl().widget();
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area Qt reports this position in viewport coordinates, the same as the mouse
  // moves, so both can go to HitTest unchanged. With the tree as context object the connection
  // ends with it.
  QObject::connect(tree, &QWidget::customContextMenuRequested, tree, [this](const QPoint& p) { OnRClick(p); });
  // Without tracking, Qt reports moves only while a button is held, and hovering would go
  // unnoticed.
  tree->setMouseTracking(true);
  tree->viewport()->setMouseTracking(true);
  tree->viewport()->installEventFilter(new ViewportFilter(this, tree));
}

CKorvantideView::~CKorvantideView() {
  // The popup looks its node up through this view, so it goes before the nodes do.
  popup_.reset();
  DeleteAllNodes();
}

// Returns true only when the whole build ran. A caught exception becomes a severe line in the
// message list, and the tree is made ready again either way.
bool CKorvantideView::BuildTree() {
  building_ = true;
  SetTreeNotReady(true);
  CloseHoverPopup();
  bool built = false;
  try {
    DeleteAllNodes();
    GetTreeCtrl().DeleteAllItems();
    auto* root = new CNodeRoot(this, this);
    root->SetText(GetDocument() ? GetDocument()->GetPathName() : std::string());
    root->UpdateHasChildren();
    InsertRootNode(CTreeItemRef{ui::TVI_NULL, this}, root->GetLabel(), root, kKindRoot, true);
    // OnExpandItem ignores expansions while the tree is not ready, so the flag has to be cleared
    // before the root is expanded.
    SetTreeNotReady(false);
    root->ExpandItem();
    // The first set of the .SETS directory at the top, else the root.
    ui::TreeCtrl& tree = GetTreeCtrl();
    ui::TreeItem top = root->GetItem();
    // Only the first child of kind kKindSets counts. It must be expanded before its first set can
    // be fetched; if it has none, the root stays at the top.
    for (ui::TreeItem i = tree.GetChildItem(root->GetItem()); i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i)) {
      CTypeSefTreeNode* node = nullptr;
      LookupNode(i, &node);
      if (!node || node->GetKind() != kKindSets) continue;
      node->ExpandItem();
      const ui::TreeItem first = tree.GetChildItem(i);
      if (first != ui::TVI_NULL) {
        Expand(first);
        top = first;
      }
      break;
    }
    tree.widget()->scrollTo(tree.model()->IndexOf(top), QAbstractItemView::PositionAtTop);
    built = true;
  } catch (const ole::OleException& e) {
    // Passing through uint32_t prevents sign extension where long has 64 bits: 0x80004005 prints
    // as 80004005, not as ffffffff80004005.
    ReportBuildFailure(Format("OLE Exception. SCODE: %08lx.", static_cast<long>(static_cast<uint32_t>(e.scode()))));
  } catch (const ole::DispatchException& e) {
    ReportBuildFailure(Format("General Exception. Description: \"%s\".", e.description()));
  } catch (const std::exception&) {
    ReportBuildFailure("Unknown General Exception.");
  }
  GetTreeCtrl().widget()->viewport()->update();
  // Needed for a build that failed before the flag was cleared above; otherwise later expansions
  // would be ignored.
  SetTreeNotReady(false);
  building_ = false;
  return built;
}

void CKorvantideView::ReportBuildFailure(const std::string& text) {
  auto* doc = dynamic_cast<CKorvantideDoc*>(GetDocument());
  // Without a guideline document or a message list the text is dropped.
  if (doc && doc->GetMessageList()) doc->GetMessageList()->AddMessage(kSevere, text);
}

// Visits each node before its children, then moves on to the next sibling. An item without a node
// is skipped, but its children are still visited. The sibling is read after the callback, so the
// callback must not remove items.
template <typename F>
void CKorvantideView::ForEachNode(ui::TreeItem first, F&& f) const {
  const ui::TreeCtrl& tree = const_cast<CKorvantideView*>(this)->GetTreeCtrl();
  for (ui::TreeItem i = first; i != ui::TVI_NULL; i = tree.GetNextSiblingItem(i)) {
    CTypeSefTreeNode* node = nullptr;
    LookupNode(i, &node);
    if (node) f(*node);
    ForEachNode(tree.GetChildItem(i), f);
  }
}

bool CKorvantideView::IsModified() const {
  // A removed node takes its mark along; the document keeps its own.
  bool modified = GetDocument() && GetDocument()->IsModified();
  // The walk goes through the whole tree even after a modified node is found.
  ForEachNode(const_cast<CKorvantideView*>(this)->GetTreeCtrl().GetRootItem(),
              [&](CTypeSefTreeNode& n) { modified = modified || n.IsModified(); });
  return modified;
}

// Clears both the nodes and the document, since a mark left on either would keep IsModified true.
void CKorvantideView::ClearModified() {
  ForEachNode(GetTreeCtrl().GetRootItem(), [](CTypeSefTreeNode& n) { n.ClearModified(); });
  if (GetDocument()) GetDocument()->SetModifiedFlag(false);
}

// The node builds its children here, on demand, and the item is then scrolled into view.
void CKorvantideView::OnExpandItem(ui::TreeCtrl&, ui::TreeItem item) {
  if (IsTreeNotReady()) return;
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  if (!node) return;
  node->Expand();
  EnsureVisible(item);
}

void CKorvantideView::OnCollapseItem(ui::TreeCtrl& tree, ui::TreeItem item) {
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  // Nodes that are not owned keep their children through a collapse.
  if (!node || !node->IsOwned()) return;
  // The popup may belong to one of the nodes about to be dropped.
  CloseHoverPopup();
  node->ResetChildren();
  // DeleteSubtreeNodes removes nodes but leaves the tree items, so stepping to the next sibling
  // still works.
  for (ui::TreeItem child = tree.GetChildItem(item); child != ui::TVI_NULL; child = tree.GetNextSiblingItem(child)) {
    DeleteSubtreeNodes(child);
  }
  // The child items go; the next expansion builds them again.
  tree.Expand(item, ui::TVE_COLLAPSERESET);
}

void CKorvantideView::DeleteSubtreeNodes(ui::TreeItem item) {
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  if (node) {
    // The link is cut at once because the deletion is deferred; a lookup in between must not find
    // the node. A node held by a layout is unlinked here but not deleted.
    ForgetNode(item);
    if (!node->IsLayoutHeld()) ui::DeferDelete([node] { delete node; });
  }
  ui::TreeCtrl& tree = GetTreeCtrl();
  for (ui::TreeItem child = tree.GetChildItem(item); child != ui::TVI_NULL; child = tree.GetNextSiblingItem(child)) {
    DeleteSubtreeNodes(child);
  }
}

// The result is 0 even when nothing is found, so callers have to test the pointer.
int32_t CKorvantideView::LookupCurrentNode(CTypeSefTreeNode** node) const {
  *node = nullptr;
  if (GetCurrentItem() != ui::TVI_NULL) LookupNode(GetCurrentItem(), node);
  return 0;
}

int32_t CKorvantideView::LookupCurrentParentNode(CTypeSefTreeNode** node) const {
  *node = nullptr;
  const ui::TreeItem parent = const_cast<CKorvantideView*>(this)->GetTreeCtrl().GetParentItem(GetCurrentItem());
  if (parent != ui::TVI_NULL) LookupNode(parent, node);
  return 0;
}

// Lists the command targets from the narrowest to the widest: view, document, frame, application.
ui::CommandRoute CKorvantideView::Route() {
  ui::CommandRoute route{this};
  ui::Document* doc = GetDocument();
  route.push_back(doc);
  if (auto* guideline = dynamic_cast<CKorvantideDoc*>(doc)) route.push_back(guideline->GetFrame());
  route.push_back(ui::Application::Instance());
  return route;
}

// ---- context menu ----

void CKorvantideView::OnRClick(const QPoint& point) {
  const ui::TreeItem item = GetTreeCtrl().HitTest(point);
  // Makes the clicked item current, so the command chosen from the menu acts on it.
  SetCurrentItem(item);
  CTypeSefTreeNode* node = nullptr;
  if (item != ui::TVI_NULL) LookupNode(item, &node);
  if (!node || node->GetMenu() == kNoMenu) return;
  CloseHoverPopup();
  ShowContextMenu(node->GetMenu(), GetTreeCtrl().widget()->viewport()->mapToGlobal(point));
}

void CKorvantideView::ShowContextMenu(int32_t menuId, const QPoint& globalPoint) {
  const ui::MenuSpec* popup = ContextMenu(menuId);
  if (!popup) return;
  QMenu menu(GetTreeCtrl().widget());
  // The chosen command is routed after the menu closed.
  ui::FillPopup(
      &menu, popup->items, [](ui::CommandId) {}, [this] { return Route(); });
  // Points to a local object, so it is set only while the menu is open and cleared as soon as exec
  // returns.
  shownMenu_ = &menu;
  QAction* chosen = menu.exec(globalPoint);
  shownMenu_ = nullptr;
  const ui::CommandId id = ui::ActionCommand(chosen);
  if (id != 0 && chosen->isEnabled()) ui::RouteCommand(Route(), id);
}

// ---- the commands ----

template <class T>
T* CKorvantideView::CurrentNodeAs() const {
  // A dynamic_cast of null gives null, so callers need one test for both no current node and a
  // node of another type.
  CTypeSefTreeNode* node = nullptr;
  LookupCurrentNode(&node);
  return dynamic_cast<T*>(node);
}

// Edits change the node only; this copies its new label into the tree item.
void CKorvantideView::RefreshCurrentLabel() {
  CTypeSefTreeNode* node = nullptr;
  LookupCurrentNode(&node);
  if (node) GetTreeCtrl().SetItemText(GetCurrentItem(), node->GetLabel());
}

void CKorvantideView::OnEditChangeVersion() {
  auto* node = CurrentNodeAs<CNodeVersion>();
  if (!node) return;
  node->ChangeVersion();
  RefreshCurrentLabel();
}

void CKorvantideView::OnEditChangeInformation() {
  auto* node = CurrentNodeAs<CNodeIniItem>();
  if (!node) return;
  node->ChangeInformation();
  RefreshCurrentLabel();
}

void CKorvantideView::OnStdsChangeFlags() {
  if (auto* node = CurrentNodeAs<CNodeStds>()) node->ChangeFlags();
}

void CKorvantideView::OnStdItemRemoveOption() {
  auto* option = CurrentNodeAs<CNodeStdItem>();
  CTypeSefTreeNode* parent = nullptr;
  // The parent is fetched before the removal, which may take the current item away.
  LookupCurrentParentNode(&parent);
  auto* stds = dynamic_cast<CNodeStds*>(parent);
  if (!option || !stds) return;
  bool removed = false;
  // A negative result is a failure, and removed stays false when no option was taken out; in both
  // cases the directory is left alone.
  if (stds->RemoveOption(option, removed) < 0 || !removed) return;
  // With two flags set, removing one leaves a count of 1 and the directory stays; removing the
  // last gives 0 and it goes.
  if (stds->CountEnabledFlags() != 0) return;
  // No flag left: the directory goes too; the root keeps the change.
  CTypeSefTreeNode* root = nullptr;
  // Fetched before the delete, because stds must not be used afterwards.
  GetRootNode(&root);
  DeleteNode(stds->GetItem());
  if (root) root->SetModified();
}

void CKorvantideView::OnTextChangeText() {
  auto* node = CurrentNodeAs<CTypeSefTextItemNode>();
  if (!node) return;
  node->ChangeText();
  RefreshCurrentLabel();
}

void CKorvantideView::OnTextRemoveText() {
  auto* node = CurrentNodeAs<CTypeSefTextItemNode>();
  if (!node || !node->GetOwner()) return;
  bool removed = false;
  // The owner carries out the removal; whether it happened makes no difference here.
  node->GetOwner()->RemoveText(node, removed);
}

// ---- code generators ----

void CKorvantideView::AttachPlugIns(CKorvantideFrame* frame, const CPlugInList& list) {
  // Only pointers are kept, and the frame owns the entries. Repeating this at each activation
  // updates known names but does not drop names missing from the list.
  for (const auto& [name, entry] : list) plugIns_[name] = entry.get();
  SetProgressFrame(frame);
}

bool CKorvantideView::OnCmdMsg(ui::CommandId id, ui::CmdUI* ui) {
  // A null ui means a real command rather than a state query. Only then are the marks renewed, so
  // that update passes do not disturb the choice OnToolItem is about to read.
  if (!ui) {
    for (auto& [name, entry] : plugIns_) entry->selected = entry->commandId == id ? 1 : 0;
  }
  return CTypeSefTreeView::OnCmdMsg(id, ui);
}

// Leaves *entry untouched when no entry is marked, so the caller must set it to null first.
void CKorvantideView::FindSelectedPlugIn(CPlugInEntry** entry) const {
  for (const auto& [name, e] : plugIns_) {
    if (e->selected) {
      *entry = e;
      return;
    }
  }
}

// The id is not needed, because the chosen generator is found by its mark. A saved path is
// required, as the generator is given the file's path and not the tree.
void CKorvantideView::OnToolItem(ui::CommandId) {
  const std::string path = GetDocument() ? GetDocument()->GetPathName() : std::string();
  QWidget* owner = widget();
  if (path.empty()) {
    ui::AfxMessageBox(kNoSefFile, ui::MB_OK, owner);
    return;
  }
  CPlugInEntry* entry = nullptr;
  FindSelectedPlugIn(&entry);
  if (!entry) return;
  // Freed when the command ends, after the output is shown.
  CSrcMakerOptionList options;
  std::string output;
  try {
    output = RunSourceCodeMaker(*entry, path, GetProgressFrame(), options, owner);
  } catch (const ole::OleException& e) {
    ReportAutomationError(e, owner);
    return;
  } catch (const ole::DispatchException& e) {
    ReportAutomationError(e, owner);
    return;
  }
  // A run that names no output, or a file that does not exist, ends here without a message.
  if (output.empty() || !editor::FileExists(output)) return;
  auto* app = dynamic_cast<CKorvantideApp*>(ui::Application::Instance());
  if (!app) return;
  app->OpenTextEditDocument(output);
  app->CascadeIfSeveral();
}

// Only checks that the generator can be created; it is released without calling any of its
// methods.
void CKorvantideView::OnTest1() {
  ole::DispatchDriver maker;
  maker.CreateDispatch(kSmokeTestProgId);
  maker.ReleaseDispatch();
}

// ---- printing and the layout window ----

void CKorvantideView::PrintWhole(bool preview) {
  // The job's root is its own and goes when the job ends.
  auto* root = new CNodeRoot(this, this);
  CTypeSefPrintItem* job = root;
  // The job is registered with the view and then the document; if the document refuses it, the
  // view's pointer is cleared and the root is deleted here, as no job will run to do it.
  SetPrintJobObject(job);
  CTypeDocumentPrintObj* doc = GetPrintDocument();
  if (!doc || !doc->SetPrintObject(job, true)) {
    SetPrintJobObject(nullptr);
    delete root;
    return;
  }
  if (preview) {
    // The base class is named explicitly, since this class's own override leads back here and
    // would recurse without end.
    CTypeSefViewer::OnFilePrintPreview();
  } else {
    CTypeSefViewer::OnFilePrint();
  }
  // A cancelled job never reached its end, which deletes the job's objects.
  if (GetPrintJobObject() == job) {
    // The document's map holds plain pointers, so it is emptied before the root is deleted. The
    // test above only compares the address, because a finished job has already deleted its
    // objects.
    doc->ClearPrintObjects();
    SetPrintJobObject(nullptr);
    delete root;
  }
}

void CKorvantideView::OnFilePrint() { PrintWhole(false); }

void CKorvantideView::OnFilePrintPreview() { PrintWhole(true); }

void CKorvantideView::OnViewDocumentLayout() {
  auto* app = dynamic_cast<CKorvantideApp*>(ui::Application::Instance());
  ui::DocTemplate* layouts = nullptr;
  if (app) app->GetLayoutTemplate(&layouts);
  if (!layouts) {
    ui::AfxMessageBox("Failed to get document template.");
    return;
  }
  const std::string path = GetDocument() ? GetDocument()->GetPathName() : std::string();
  // Looks for a layout already open on the same path, ignoring case, and stops at the first index
  // without a document.
  for (size_t i = 0; ui::Document* open = layouts->GetDocument(i); ++i) {
    if (EqualsNoCase(open->GetPathName(), path)) {
      // The break makes this activate only the document's first window.
      for (ui::MDIChildWnd* frame : open->frames()) {
        frame->ActivateFrame();
        break;
      }
      return;
    }
  }
  ui::Document* layout = app->OpenLayoutDocument();
  if (!layout) return;
  CTypeSefTreeNode* root = nullptr;
  if (GetRootNode(&root) != 0 || !root) return;
  // Gives the layout the guideline's path, by which the search above finds it the next time.
  layout->SetPathName(path, false);
  layout->SetTitle(Format(kLayoutTitle, FileNameOf(path)));
}

// ---- hover popup ----

void CKorvantideView::OnMouseMove(const QPoint& point) {
  const ui::TreeItem item = GetTreeCtrl().HitTest(point);
  // The item under the pointer becomes current even without a click, so commands follow the
  // pointer.
  SetCurrentItem(item);
  if (item == ui::TVI_NULL) {
    // Forgetting the item lets a return to it start a new hover.
    hovered_ = ui::TVI_NULL;
    CloseHoverPopup();
    return;
  }
  // Moves within one item neither restart the delay nor close its popup, and hoverPoint_ stays
  // where the hover began.
  if (item == hovered_) return;
  CloseHoverPopup();
  CTypeSefTreeNode* node = nullptr;
  LookupNode(item, &node);
  if (!node) return;
  node->SetHoverPoint(ui::Point{point.x(), point.y()});
  hovered_ = item;
  hoverPoint_ = point;
  // Numbers each hover so that older timers lapse: if item one got 1 and item two got 2 before the
  // delay ended, the first timer finds 1 unequal to 2 and does nothing.
  const uint64_t timer = ++hoverTimer_;
  std::weak_ptr<bool> alive = alive_;
  ui::TheClock().SingleShot(kHoverDelayMs, [this, alive, timer] {
    // The weak pointer is tested first, because hoverTimer_ must not be read once the view is
    // gone.
    if (alive.lock() && timer == hoverTimer_) OnTimer(kHoverTimerId);
  });
}

void CKorvantideView::OnTimer(int32_t id) {
  if (id == kHoverTimerId) ShowHoverPopup();
}

// Tests the stored point rather than the live cursor, so an item that has scrolled away from that
// point gets no popup.
void CKorvantideView::ShowHoverPopup() {
  ++hoverTimer_;  // the timer is killed
  // Only while the pointer still rests on the hovered item's label.
  if (hovered_ == ui::TVI_NULL || GetTreeCtrl().HitTest(hoverPoint_) != hovered_) return;
  CTypeSefTreeNode* node = nullptr;
  LookupNode(hovered_, &node);
  if (!node || !node->HasPopup()) return;
  QWidget* viewport = GetTreeCtrl().widget()->viewport();
  popup_ = std::make_unique<CHoverPopup>(this, hovered_, viewport);
  popup_->SizeToNode();
  const QRect label = GetTreeCtrl().GetItemRect(hovered_);
  // Leaves about one row free below the label: with top 40 and height 16, QRect's bottom is 55 and
  // the popup starts at 71.
  popup_->move(hoverPoint_.x(), label.bottom() + label.height());
  popup_->show();
}

// Does nothing when no popup is open, so callers need not check.
void CKorvantideView::CloseHoverPopup() { popup_.reset(); }

QWidget* CKorvantideView::GetHoverPopup() const { return popup_.get(); }

}  // namespace tolvex::korvantide
