#pragma once
// The editor's menus and accelerators as tables (menu 128, menu 322,
// accelerator table 128).
#include <span>
#include <vector>

#include "platform/ui/commands.h"
#include "platform/ui/frames.h"

class QWidget;

namespace tolvex::korvantide {

// Menu 128: shown while no guideline window is active.
std::vector<ui::MenuSpec> MainMenu();
// Menu 322: the guideline template's.
// The Test popup only with smoke testing enabled.
std::vector<ui::MenuSpec> GuidelineMenu(bool withTestMenu);
// Toolbar 128 of the guideline window.
std::span<const ui::ToolButtonSpec> GuidelineToolBar();
// Accelerator table 128 on a window.
void AddMenuAccelerators(QWidget* window);

}  // namespace tolvex::korvantide
