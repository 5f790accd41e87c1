// The program's bitmaps as XPM tables: the icon (128), the query banner (292)
// and its overlay (293, black drawn transparent).
#include "editor/Korvantide/KorvantideBitmaps.h"

#include "editor/Korvantide/KorvantideIds.h"

namespace tolvex::korvantide {
namespace {

// clang-format off
const char* const kIcon128[] = {
    "32 32 4 1",
    "  c None",
    "# c #102a5c",
    "+ c #2f5fb3",
    ". c #ffffff",
    "   ##########################   ",
    "  ++++++++++++++++++++++++++++  ",
    " ++++++++++++++++++++++++++++++ ",
    "#++++++++++++++++++++++++++++++#",
    "#++++++++++++++++++++++++++++++#",
    "#++++++++++++++++++++++++++++++#",
    "#+++++++....+++++++++...+++++++#",
    "#+++++++....++++++++...++++++++#",
    "#+++++++....+++++++...+++++++++#",
    "#+++++++....++++++...++++++++++#",
    "#+++++++....+++++...+++++++++++#",
    "#+++++++....++++...++++++++++++#",
    "#+++++++....+++...+++++++++++++#",
    "#+++++++....++...++++++++++++++#",
    "#+++++++....+...+++++++++++++++#",
    "#+++++++.......++++++++++++++++#",
    "#+++++++......+++++++++++++++++#",
    "#+++++++.......++++++++++++++++#",
    "#+++++++....+...+++++++++++++++#",
    "#+++++++....++...++++++++++++++#",
    "#+++++++....+++...+++++++++++++#",
    "#+++++++....++++...++++++++++++#",
    "#+++++++....+++++...+++++++++++#",
    "#+++++++....++++++...++++++++++#",
    "#+++++++....+++++++...+++++++++#",
    "#+++++++....++++++++...++++++++#",
    "#++++++++++++++++++++++++++++++#",
    "#++++++++++++++++++++++++++++++#",
    "#++++++++++++++++++++++++++++++#",
    " ++++++++++++++++++++++++++++++ ",
    "  ++++++++++++++++++++++++++++  ",
    "   ##########################   "
};

// The first string gives the size and must agree with what follows: 64 wide, 8 high, 8 colours,
// one character per pixel. Each colour fills 8 columns, and 8 times 8 makes the 64, running from
// dark on the left to light on the right. The rows are all alike, so stretching the banner in
// height does not change its look.
const char* const kBanner292[] = {
    "64 8 8 1",
    "a c #102a5c",
    "b c #2c4470",
    "c c #485e84",
    "d c #647898",
    "e c #8092ac",
    "f c #9cacc0",
    "g c #b8c6d4",
    "h c #d4e0e8",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh",
    "aaaaaaaabbbbbbbbccccccccddddddddeeeeeeeeffffffffgggggggghhhhhhhh"
};

// Here the blank is a real black, unlike in the icon, where it is None. The table itself therefore
// has no transparent pixels; the code that draws it must treat black as see-through.
const char* const kOverlay293[] = {
    "20 20 2 1",
    "  c #000000",
    ". c #ffffff",
    "                    ",
    "                    ",
    "   ...       ...    ",
    "   ...      ...     ",
    "   ...     ...      ",
    "   ...    ...       ",
    "   ...   ...        ",
    "   ...  ...         ",
    "   ... ...          ",
    "   ......           ",
    "   .....            ",
    "   ......           ",
    "   ... ...          ",
    "   ...  ...         ",
    "   ...   ...        ",
    "   ...    ...       ",
    "   ...     ...      ",
    "   ...      ...     ",
    "                    ",
    "                    "
};
// clang-format on

}  // namespace

// The tables are static, so the caller must not free the result and may keep it for the whole run.
// No length is returned: a reader works it out from the first string. For the banner, "64 8 8 1"
// means 1 header, 8 colours and 8 rows, 17 strings in all.
const char* const* BitmapTable(uint32_t id) {
  switch (id) {
    case IDR_MAINFRAME: return kIcon128;
    case IDB_QUERY_BANNER: return kBanner292;
    case IDB_QUERY_OVERLAY: return kOverlay293;
    // An id without a table gives null, so callers must test the result before building an image.
    // A new bitmap needs both its table above and a case here.
    default: return nullptr;
  }
}

}  // namespace tolvex::korvantide
