#pragma once
// Node kinds (also the image index of an item) and context-menu ids of the
// guideline tree's nodes, in one place.
#include <cstdint>

namespace tolvex::korvantide {

enum NodeKind : int32_t {
  kKindRoot = 0,
  kKindVersion = 1,
  kKindIni = 2,
  kKindPrivates = 3,
  kKindStds = 4,
  kKindSets = 5,
  kKindSegs = 6,
  kKindComs = 7,
  kKindElms = 8,
  kKindCodes = 9,
  kKindValRefs = 10,
  kKindValLists = 11,
  kKindSemRefs = 12,
  kKindObjVars = 13,
  kKindTextSets = 15,
  kKindTextSegs = 16,
  kKindTextComs = 17,
  kKindTextElms = 18,
  kKindIniItem = 19,
  kKindLabel = 118,
  kKindLayoutItem = 123,
};

// Context menus (resource ids); kNoMenu shows none.
enum NodeMenu : int32_t {
  kNoMenu = 0,
  kMenuVersion = 143,
  kMenuIniItem = 144,
  kMenuStds = 145,
  kMenuPrivates = 152,
  kMenuSegs = 203,
  kMenuComs = 214,
  kMenuElms = 225,
  kMenuCodes = 231,
  kMenuValLists = 236,
  kMenuRoot = 281,
};

}  // namespace tolvex::korvantide
