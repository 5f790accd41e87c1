#pragma once
// The two standard dictionaries, each the four code tables of one standard.
#include <cstdint>
#include <memory>
#include <string>

#include "editor/dictionaries/StdDictionaryTable.h"

namespace tolvex::editor {

// Status of the accessors, of the automation kind: 0 success, negative failure.
using DictionaryResult = int32_t;
inline constexpr DictionaryResult kDictionaryOk = 0;

// The accessors hand out a table the dictionary keeps owning. Their slot
// order is not the order of the tables: the first hands out the second.
class CStdDictionary {
 public:
  CStdDictionary() = default;
  virtual ~CStdDictionary();
  CStdDictionary(const CStdDictionary&) = delete;
  CStdDictionary& operator=(const CStdDictionary&) = delete;

  virtual DictionaryResult GetElements(const CStdDictionaryTable** table) const = 0;
  virtual DictionaryResult GetSegments(const CStdDictionaryTable** table) const = 0;
  virtual DictionaryResult GetComposites(const CStdDictionaryTable** table) const = 0;
  virtual DictionaryResult GetMessages(const CStdDictionaryTable** table) const = 0;
};

// The four tables, created in this order and deleted in it.
class CTableDictionary : public CStdDictionary {
 public:
  ~CTableDictionary() override;

  DictionaryResult GetElements(const CStdDictionaryTable** table) const override;
  DictionaryResult GetSegments(const CStdDictionaryTable** table) const override;
  DictionaryResult GetComposites(const CStdDictionaryTable** table) const override;
  DictionaryResult GetMessages(const CStdDictionaryTable** table) const override;

 protected:
  CTableDictionary() = default;

  std::unique_ptr<CStdDictionaryTable> m_pComposites;
  std::unique_ptr<CStdDictionaryTable> m_pElements;
  std::unique_ptr<CStdDictionaryTable> m_pSegments;
  std::unique_ptr<CStdDictionaryTable> m_pMessages;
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

// The dictionary of a guideline's agency: CX12Dictionary for "X",
// CEdifactDictionary for "UN", nullptr for any other.
std::unique_ptr<CStdDictionary> MakeStdDictionary(const std::string& agency);

}  // namespace tolvex::editor
