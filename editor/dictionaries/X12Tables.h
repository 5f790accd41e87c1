#pragma once
// The four code tables of the ANSI X12 dictionary.
#include "editor/dictionaries/StdDictionaryTable.h"

namespace tolvex::editor {

class CX12CompositeTable : public CStdDictionaryCodeTable {
 public:
  CX12CompositeTable();
};

class CX12SegmentTable : public CStdDictionaryCodeTable {
 public:
  CX12SegmentTable();
};

// Data element numbers, then the interchange elements I01-I65.
class CX12ElementTable : public CStdDictionaryCodeTable {
 public:
  CX12ElementTable();
};

class CX12TransactionSetTable : public CStdDictionaryCodeTable {
 public:
  CX12TransactionSetTable();
};

}  // namespace tolvex::editor
