#pragma once
// The four code tables of the UN/EDIFACT dictionary.
#include "editor/dictionaries/StdDictionaryTable.h"

namespace tolvex::editor {

// Composite data elements: C and E codes of the directories, S service composites.
class CEdifactCompositeTable : public CStdDictionaryTable {
 public:
  CEdifactCompositeTable();
};

// Ordinary segments, then the service segments.
class CEdifactSegmentTable : public CStdDictionaryTable {
 public:
  CEdifactSegmentTable();
};

// Service data elements (0001-0814), then the directory's elements.
class CEdifactElementTable : public CStdDictionaryTable {
 public:
  CEdifactElementTable();
};

class CEdifactMessageTable : public CStdDictionaryTable {
 public:
  CEdifactMessageTable();
};

}  // namespace tolvex::editor
