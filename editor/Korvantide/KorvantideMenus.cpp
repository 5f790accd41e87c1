/*
 * Supplies the guideline window's toolbar, the accelerators and both menu bars as plain data for
 * the framework. The two bars share the File and Help popups and the toolbar and status bar items,
 * so an edit to one of these shows in both. The guideline bar starts with a full row of Tools
 * placeholders and a Test popup, which CKorvantideFrame::UpdatePlugInMenus later finds by their
 * texts.
 */
#include "editor/Korvantide/KorvantideMenus.h"

#include <string>

#include "editor/Korvantide/KorvantideIds.h"
#include "platform/ui/app.h"

namespace tolvex::korvantide {
namespace {

using ui::MenuSpec;

// Several editing commands have two key combinations; both rows carry the same id, so they behave
// alike.
const ui::AcceleratorSpec kAccelerators[] = {
    {"Ctrl+N", ui::ID_FILE_NEW},   {"Ctrl+O", ui::ID_FILE_OPEN},  {"Ctrl+S", ui::ID_FILE_SAVE},
    {"Ctrl+P", ui::ID_FILE_PRINT}, {"Ctrl+Z", ID_EDIT_UNDO},      {"Alt+Backspace", ID_EDIT_UNDO},
    {"Ctrl+X", ID_EDIT_CUT},       {"Shift+Delete", ID_EDIT_CUT}, {"Ctrl+C", ID_EDIT_COPY},
    {"Ctrl+Insert", ID_EDIT_COPY}, {"Ctrl+V", ID_EDIT_PASTE},     {"Shift+Insert", ID_EDIT_PASTE},
    {"F6", ID_NEXT_PANE},          {"Shift+F6", ID_PREV_PANE},
};

// clang-format off
const ui::ToolButtonSpec kToolBar[] = {
    {ui::ID_FILE_NEW, ui::ToolIcon::kNew, "New"},     {ui::ID_FILE_OPEN, ui::ToolIcon::kOpen, "Open"},
    {ui::ID_FILE_SAVE, ui::ToolIcon::kSave, "Save"},  {0, ui::ToolIcon::kNew, ""},
    {ID_EDIT_CUT, ui::ToolIcon::kCut, "Cut"},         {ID_EDIT_COPY, ui::ToolIcon::kCopy, "Copy"},
    {ID_EDIT_PASTE, ui::ToolIcon::kPaste, "Paste"},   {0, ui::ToolIcon::kNew, ""},
    {ui::ID_FILE_PRINT, ui::ToolIcon::kPrint, "Print"}, {ui::ID_APP_ABOUT, ui::ToolIcon::kAbout, "About"},
};
// clang-format on

MenuSpec FileMenu() {
  MenuSpec file{"&File", 0, {}};
  file.items = {{"&Open...", ui::ID_FILE_OPEN, {}},
                {"&Save", ui::ID_FILE_SAVE, {}},
                {"Save &As...", ui::ID_FILE_SAVE_AS, {}},
                {"&Close", ui::ID_FILE_CLOSE, {}},
                {"", 0, {}},
                {"&Print...", ui::ID_FILE_PRINT, {}},
                {"Print Pre&view", ui::ID_FILE_PRINT_PREVIEW, {}},
                {"", 0, {}}};
  // The recent files: their texts come from the update pass.
  for (uint32_t i = 0; i < kRecentFileCount; ++i) {
    // The ids must be consecutive: with a count of 4 they run from ID_FILE_MRU_FILE1 to
    // ID_FILE_MRU_FILE1 + 3.
    file.items.push_back({"Recent File", ui::ID_FILE_MRU_FILE1 + i, {}});
  }
  file.items.push_back({"", 0, {}});
  file.items.push_back({"E&xit", ui::ID_APP_EXIT, {}});
  return file;
}

// These objects are built at program start, so the menu functions must not be called from another
// file's static initialisers, which may run earlier.
const MenuSpec kToolbarItem{"&Toolbar", ui::ID_VIEW_TOOLBAR, {}};
const MenuSpec kStatusBarItem{"&Status Bar", ui::ID_VIEW_STATUS_BAR, {}};
const MenuSpec kHelpMenu{"&Help", 0, {{"&About Korvantide...", ui::ID_APP_ABOUT, {}}}};

}  // namespace

std::vector<MenuSpec> MainMenu() {
  return {FileMenu(), MenuSpec{"&View", 0, {kToolbarItem, kStatusBarItem}}, kHelpMenu};
}

std::vector<MenuSpec> GuidelineMenu() {
  MenuSpec tools{kToolsMenuText, 0, {}};
  // Both ends are included, so 33110 to 33130 gives 21 items.
  for (CommandId id = ID_TOOL_ITEM_FIRST; id <= ID_TOOL_ITEM_LAST; ++id) {
    // Counts from one and pads to two digits: 33110 becomes ToolItem01 and 33119 becomes
    // ToolItem10. The frame recognises an unfilled popup by this text.
    const uint32_t n = id - ID_TOOL_ITEM_FIRST + 1;
    tools.items.push_back({std::string("ToolItem") + (n < 10 ? "0" : "") + std::to_string(n), id, {}});
  }
  // The File popup has to stay first, because the frame's search for Tools and Test starts at
  // position 1.
  std::vector<MenuSpec> menu{
      FileMenu(),
      MenuSpec{"&View", 0, {{"Document Layout", ID_DOCUMENT_LAYOUT, {}}, kToolbarItem, kStatusBarItem}},
      tools,
      MenuSpec{"&Window",
               0,
               {{"&Cascade", ui::ID_WINDOW_CASCADE, {}},
                {"&Tile", ui::ID_WINDOW_TILE_HORZ, {}},
                {"&Arrange Icons", ui::ID_WINDOW_ARRANGE, {}}}},
      kHelpMenu,
      MenuSpec{kTestMenuText, 0, {{"Test 1", ID_TEST_1, {}}, {"Test ALL", ID_TEST_ALL, {}}}}};
  return menu;
}

// The span refers to a static table, so it stays valid after the call.
std::span<const ui::ToolButtonSpec> GuidelineToolBar() { return kToolBar; }

void AddMenuAccelerators(QWidget* window) {
  // The application is looked up at each key press, and the key does nothing while there is none.
  ui::AddAccelerators(window, kAccelerators, [](CommandId id) {
    if (ui::Application* app = ui::Application::Instance()) app->RunCommand(id);
  });
}

}  // namespace tolvex::korvantide
