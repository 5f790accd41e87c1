#pragma once
// The two standard dictionaries, each the four code tables of one standard.
#include <cstdint>
#include <memory>

#include "editor/SefCore_Global/StdDictionary.h"
#include "editor/dictionaries/StdDictionaryTable.h"

namespace tolvex::editor {

// What the accessors return, of the automation kind.
inline constexpr int32_t kDictionaryOk = 0;

// The four tables, created in this order and deleted in it. The accessors
// hand out a table the dictionary keeps owning; their slot order is not the
// order of the tables (the first accessor hands out the second table).
class CTableDictionary : public CStdDictionary {
 public:
  ~CTableDictionary() override;
  CTableDictionary(const CTableDictionary&) = delete;
  CTableDictionary& operator=(const CTableDictionary&) = delete;

  int32_t GetElements(const CStdDictionaryTable*& table) const override;
  int32_t GetSegments(const CStdDictionaryTable*& table) const override;
  int32_t GetComposites(const CStdDictionaryTable*& table) const override;
  int32_t GetMessages(const CStdDictionaryTable*& table) const override;

 protected:
  CTableDictionary() = default;

  std::unique_ptr<CStdDictionaryCodeTable> m_pComposites;
  std::unique_ptr<CStdDictionaryCodeTable> m_pElements;
  std::unique_ptr<CStdDictionaryCodeTable> m_pSegments;
  std::unique_ptr<CStdDictionaryCodeTable> m_pMessages;
};

// Reads the UN/EDIFACT directory names once, when the first is created.
class CEdifactDictionary : public CTableDictionary {
 public:
  CEdifactDictionary();
};

class CX12Dictionary : public CTableDictionary {
 public:
  CX12Dictionary();
};

}  // namespace tolvex::editor
