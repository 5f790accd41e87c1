#pragma once
// The four code tables of the UN/EDIFACT dictionary.
#include "editor/dictionaries/StdDictionaryTable.h"

namespace tolvex::editor {

// Composite data elements: C and E codes of the directories, S service composites.
class CEdifactCompositeTable : public CStdDictionaryCodeTable {
 public:
  CEdifactCompositeTable();
};

// Ordinary segments, then the service segments.
class CEdifactSegmentTable : public CStdDictionaryCodeTable {
 public:
  CEdifactSegmentTable();
};

// Service data elements (0001-0814), then the directory's elements.
class CEdifactElementTable : public CStdDictionaryCodeTable {
 public:
  CEdifactElementTable();
};

class CEdifactMessageTable : public CStdDictionaryCodeTable {
 public:
  CEdifactMessageTable();
};

}  // namespace tolvex::editor
