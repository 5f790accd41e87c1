#pragma once
// The standard dictionary of one agency: descriptions of data elements,
// segments, composites and transaction sets or messages. The document makes
// one per .INI line of agency "X" or "UN" and deletes it through its
// destructor. The two kinds (CX12Dictionary, CEdifactDictionary) live in
// editor/dictionaries/.
#include <cstdint>
#include <memory>
#include <string>

namespace tolvex::editor {

// One table of a dictionary.
class CStdDictionaryTable {
 public:
  virtual ~CStdDictionaryTable() = default;
  // The description of code: true with description filled; false with
  // description untouched when the table has no such code.
  virtual bool Lookup(const std::string& code, std::string& description) const = 0;
};

class CStdDictionary {
 public:
  virtual ~CStdDictionary() = default;
  // Each hands out one table of the dictionary (owned by it); 0.
  virtual int32_t GetElements(const CStdDictionaryTable*& table) const = 0;
  virtual int32_t GetSegments(const CStdDictionaryTable*& table) const = 0;
  virtual int32_t GetComposites(const CStdDictionaryTable*& table) const = 0;
  virtual int32_t GetMessages(const CStdDictionaryTable*& table) const = 0;
};

// The agency's dictionary: a CX12Dictionary for "X", a CEdifactDictionary for
// "UN", nullptr for any other agency. Defined in editor/dictionaries/.
std::unique_ptr<CStdDictionary> MakeStdDictionary(const std::string& agency);

}  // namespace tolvex::editor
