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
// Menu 322: the guideline template's, shared by its windows; the Tools
// placeholders and the Test popup are adjusted by each guideline window.
std::vector<ui::MenuSpec> GuidelineMenu();
// Toolbar 128 of the guideline window.
std::span<const ui::ToolButtonSpec> GuidelineToolBar();
// Accelerator table 128 on a window.
void AddMenuAccelerators(QWidget* window);

}  // namespace tolvex::korvantide
