#pragma once
// The program's bitmaps and icon by resource id.
#include <cstdint>

namespace tolvex::korvantide {

// The XPM table of a bitmap resource, or null.
const char* const* BitmapTable(uint32_t id);

}  // namespace tolvex::korvantide
