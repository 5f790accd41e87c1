/*
 * Builds a guideline window's panes and fits the shared Tools and Test menus to the generators
 * registered on the machine. Creation reads the smoke-test flag and the generator list first,
 * since the flag picks the two-pane or the four-pane layout. Each activation then adjusts the
 * template's menu, makes this window the document's frame and passes the generator entries to the
 * tree view. The menu belongs to the template, so one window's edits are still there when the next
 * one is activated.
 */
#include "editor/Korvantide/KorvantideFrame.h"

#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideMenus.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/Korvantide/SefTreeDetail.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/ui/document.h"

namespace tolvex::korvantide {

namespace {
// The first placeholder item of a Tools popup not yet filled, upper-cased.
constexpr const char* kToolItemPlaceholder = "TOOLITEM";
}  // namespace

CKorvantideFrame::CKorvantideFrame(CKorvantideDoc* document, ui::DocTemplate* docTemplate)
    : CTypeMDIChildProgress(document, docTemplate) {}

CKorvantideFrame::~CKorvantideFrame() {
  // Another window may have become the document's frame since, so the pointer is cleared only
  // while it still names this one.
  if (CKorvantideDoc* doc = guideline(); doc && doc->GetFrame() == this) doc->SetFrame(nullptr);
}

CKorvantideDoc* CKorvantideFrame::guideline() const { return dynamic_cast<CKorvantideDoc*>(document()); }

bool CKorvantideFrame::OnCreateClient() {
  // Comes first because it sets smokeTesting_, which chooses the layout below.
  LoadPlugInList();
  CKorvantideDoc* doc = guideline();
  const QSize client = size();
  const int w = client.width();
  const int h = client.height();
  if (smokeTesting_ == 0) {
    splitter_ = std::make_unique<ui::StaticSplitter>(this, 2, 1);
    tree_ = std::make_unique<CKorvantideView>(splitter_->widget());
    messages_ = std::make_unique<CSefTreeDetail>(splitter_->widget(), doc);
    splitter_->SetPane(0, 0, tree_->widget(), QSize(w, h));
    // The message pane starts with no height, so the tree is given the whole client area.
    splitter_->SetPane(1, 0, messages_->widget(), QSize(w, 0));
  } else {
    splitter_ = std::make_unique<ui::StaticSplitter>(this, 2, 2);
    tree_ = std::make_unique<CKorvantideView>(splitter_->widget());
    messages_ = std::make_unique<CSefTreeDetail>(splitter_->widget(), doc);
    second_ = std::make_unique<CSefTreeDetail2>(splitter_->widget(), doc);
    third_ = std::make_unique<CSefTreeDetail3>(splitter_->widget(), doc);
    // A client area of 900 by 601 gives columns of 300 and rows of 401 and 200; h - h / 3 makes
    // the two rows add up to h despite the integer division.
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

// The argument is ignored and the window is activated maximised. The view receives pointers to the
// entries, so the command ids that the menu update stored in them are visible there too.
void CKorvantideFrame::ActivateFrame(bool) {
  MDIChildWnd::ActivateFrame(true);
  UpdatePlugInMenus();
  if (CKorvantideDoc* doc = guideline()) doc->SetFrame(this);
  if (tree_) tree_->AttachPlugIns(this, plugIns_);
}

// A key or value that cannot be read counts as 0; a nonzero value turns the four-pane layout on.
uint32_t CKorvantideFrame::IsSmokeTestingEnabled() {
  RegKey key;
  uint32_t value = 0;
  if (key.Create(RegRoot::HKCU, kSettingsKey) != ERROR_SUCCESS) return 0;
  if (key.GetDword(kSmokeTestValue, &value) != ERROR_SUCCESS) return 0;
  return value;
}

void CKorvantideFrame::LoadPlugInList() {
  smokeTesting_ = IsSmokeTestingEnabled();
  RegKey key;
  if (key.Open(RegRoot::HKLM, kPlugInKey, KEY_ALL_ACCESS) != ERROR_SUCCESS) return;
  std::string name;
  // The index also advances past a sub-key that is skipped, so one unusable generator does not end
  // the enumeration.
  for (uint32_t i = 0; RegEnumKey(key.get(), i, &name) == ERROR_SUCCESS; ++i) {
    HKey sub = 0;
    if (RegOpenSubKey(key.get(), name, KEY_ALL_ACCESS, &sub) != ERROR_SUCCESS) continue;
    std::string progId;
    const bool usable = RegGetString(sub, kPlugInProgIdValue, &progId) == ERROR_SUCCESS && !progId.empty();
    RegCloseKey(sub);
    if (!usable) continue;
    // The command id stays 0 until UpdatePlugInMenus assigns one. Loading a name again frees its
    // former entry, so this belongs before the view holds pointers to the entries.
    plugIns_[name] = std::make_unique<CPlugInEntry>(CPlugInEntry{name, progId, 0, 0});
  }
}

namespace {

// The first top-level popup from position 1 on whose text is exactly text,
// up to the first without a text; end() when none.
std::vector<ui::MenuSpec>::iterator FindTopLevel(std::vector<ui::MenuSpec>& bar, const char* text) {
  // Position 0 is passed over, and an empty bar gives end() at once.
  for (auto it = bar.begin() + (bar.empty() ? 0 : 1); it != bar.end() && !it->text.empty(); ++it) {
    if (it->text == text) return it;
  }
  return bar.end();
}

}  // namespace

void CKorvantideFrame::UpdatePlugInMenus() {
  if (!docTemplate()) return;
  std::vector<ui::MenuSpec>& bar = docTemplate()->MutableMenu();
  if (smokeTesting_ == 0) {
    if (auto test = FindTopLevel(bar, kTestMenuText); test != bar.end()) bar.erase(test);
  }
  // Looked up only after the Test popup is gone, since erasing from the vector invalidates
  // iterators.
  auto tools = FindTopLevel(bar, kToolsMenuText);
  if (plugIns_.empty()) {
    if (tools != bar.end()) bar.erase(tools);
  } else if (tools != bar.end() && !tools->items.empty()) {
    std::vector<ui::MenuSpec>& items = tools->items;
    if (ToUpper(items.front().text).find(kToolItemPlaceholder) != std::string::npos) {
      // The placeholders' ids, handed out from the last one in name order.
      std::vector<ui::CommandId> ids;
      // With placeholders 33110 to 33130 and two generators, the first gets 33130 and the second
      // 33129. Generators beyond the 21 ids get no item and keep id 0.
      for (const ui::MenuSpec& item : items) ids.push_back(item.id);
      items.clear();
      for (auto& [name, entry] : plugIns_) {
        if (ids.empty()) break;
        entry->commandId = ids.back();
        ids.pop_back();
        items.push_back({name, entry->commandId, {}});
      }
    } else {
      // An earlier window already filled the shared popup, so this window's entries take over the
      // ids of the items bearing their names.
      for (const ui::MenuSpec& item : items) {
        if (auto it = plugIns_.find(item.text); it != plugIns_.end()) it->second->commandId = item.id;
      }
    }
  }
  if (auto* main = mdiFrame()) main->DrawMenuBar();
}

}  // namespace tolvex::korvantide
