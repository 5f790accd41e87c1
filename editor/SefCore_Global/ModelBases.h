#pragma once
// Bases of the editor's SEF model: CInternalObject (the engine and the
// automation wrappers over the object), CoObject (a keyed object that knows
// its table), CoObjectTable (owning table by key and by 1-based position),
// CTypeParser (one SEF record) and CTypeSection (one SEF section).
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ole/facade.h"

namespace tolvex::editor {

class CoSefEngine;
class CSefDocumentLink;
class CSefOutput;
class CoObjectTable;

class CInternalObject : public ole::FacadeTarget {
 public:
  explicit CInternalObject(CoSefEngine* engine) : engine_(engine) {}
  ~CInternalObject() override;
  CoSefEngine* GetEngine() const { return engine_; }

 private:
  CoSefEngine* engine_;
};

class CoObject : public CInternalObject {
 public:
  CoObject(CoSefEngine* engine, CSefDocumentLink* owner) : CInternalObject(engine), owner_(owner) {}
  ~CoObject() override = default;

  const std::string& GetKey() const { return key_; }
  void SetKey(const std::string& key) { key_ = key; }
  int32_t GetStoredPosition() const { return position_; }
  CSefDocumentLink* GetOwner() const { return owner_; }
  CoObjectTable* GetTable() const { return table_; }

 protected:
  std::string key_;
  CSefDocumentLink* owner_;

 private:
  friend class CoObjectTable;
  int32_t position_ = 0;
  CoObjectTable* table_ = nullptr;
};

// Owns its objects: an add that finds the key taken deletes the new object,
// so a caller never uses an object it handed in unless it was added.
class CoObjectTable : public CoObject {
 public:
  CoObjectTable(CoSefEngine* engine, CSefDocumentLink* owner) : CoObject(engine, owner) {}
  ~CoObjectTable() override;

  // added: the object is in the table; otherwise it has been deleted.
  int32_t AddWithKey(const std::string& key, CoObject* object, bool& added);
  int32_t Add(CoObject* object, bool& added);
  void AddObject(CoObject* object);

  bool Contains(const std::string& key) const { return items_ && items_->byKey.count(key) != 0; }
  CoObject* Lookup(const std::string& key) const;
  // The object at 1-based position n, or nullptr.
  CoObject* GetItem(int32_t n) const;
  CoObject* GetItemByNumNoError(int32_t n) const { return GetItem(n); }
  // Position 1 and its object, or -1 and nullptr.
  CoObject* GetFirst(int32_t& position) const;
  // The object after position; position follows, or -1 past the end.
  CoObject* GetNext(int32_t& position) const;
  int32_t GetCount() const { return items_ ? static_cast<int32_t>(items_->byKey.size()) : 0; }
  // Its position, 0 when absent.
  int32_t GetPosition(const CoObject* object) const;

  // Deletes the object at position n; the followers move up one place.
  int32_t RemoveAt(int32_t n, bool& removed);
  void RemoveByNum(int32_t n);
  int32_t Remove(const std::string& key, bool& removed);
  // Takes the object of key (at position) out without deleting it.
  void Detach(const std::string& key, int32_t position);
  void RemoveAll();
  // RemoveAll with the closing percent (code 3038) counted from done of total.
  void RemoveAllWithProgress(CoSefEngine* engine, int32_t done, int32_t total);
  // Empties the table, deletes nothing.
  void ForgetAll();
  // Heap sort by key: digit-only keys right-aligned in 20 blanks, byte order.
  int32_t SortByKey(bool& changed);

 protected:
  virtual bool OwnsObjects() const { return true; }

 private:
  void Place(CoObject* object, int32_t position);
  void MoveUpFrom(int32_t position);

  struct Items {
    std::unordered_map<std::string, CoObject*> byKey;
    std::vector<CoObject*> byPosition;  // [n - 1] is position n
  };
  Items& ItemsMade();

  // Made at the first add: most records (code values, element positions)
  // never hold objects of their own.
  std::unique_ptr<Items> items_;
};

// The six parts of an ordinal path, stored once one is set (most records
// have none); an unset part reads as empty.
class CPathParts {
 public:
  static constexpr size_t kCount = 6;
  using Array = std::array<std::string, kCount>;

  CPathParts() = default;
  CPathParts(const CPathParts& other) : parts_(other.parts_ ? std::make_unique<Array>(*other.parts_) : nullptr) {}
  CPathParts& operator=(const CPathParts& other) {
    if (this != &other) parts_ = other.parts_ ? std::make_unique<Array>(*other.parts_) : nullptr;
    return *this;
  }
  CPathParts& operator=(const Array& parts) {
    Made() = parts;
    return *this;
  }
  const std::string& operator[](size_t n) const { return parts_ ? (*parts_)[n] : Empty(); }
  std::string& operator[](size_t n) { return Made()[n]; }
  Array::iterator begin() { return Made().begin(); }
  Array::iterator end() { return Made().end(); }

 private:
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  Array& Made() {
    if (!parts_) parts_ = std::make_unique<Array>();
    return *parts_;
  }
  std::unique_ptr<Array> parts_;
};

// Refers to objects owned elsewhere.
class CoObjectRefTable : public CoObjectTable {
 public:
  using CoObjectTable::CoObjectTable;
  ~CoObjectRefTable() override { ForgetAll(); }

 protected:
  bool OwnsObjects() const override { return false; }
};

// One SEF record: its keyword, kept line, agency, line number and the six
// parts of its ordinal path.
class CTypeParser : public CoObjectTable {
 public:
  static constexpr size_t kPathParts = CPathParts::kCount;

  CTypeParser(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword);
  // A record made inside another that already holds the agency.
  CTypeParser(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword, const std::string& agency)
      : CoObjectTable(engine, owner), keyword_(std::move(keyword)), agency_(agency) {}

  // Run before the record's line is written.
  virtual int32_t PrepareForSave() = 0;
  // The record as SEF text without line end; flag is engine option 2.
  virtual int32_t FormatLine(std::string& out, int32_t flag) = 0;
  // Parses the kept line; reports its own errors.
  virtual int32_t ParseLine() = 0;

  bool SetLine(CSefDocumentLink* owner, const std::string& line, int32_t lineNumber);
  bool SetLineAndAgency(CSefDocumentLink* owner, const std::string& line, int32_t lineNumber,
                        const std::string& agency);
  void SetPathParts(const std::array<std::string, kPathParts>& parts) { parts_ = parts; }
  void CopyPathParts(const CTypeParser& other) { parts_ = other.parts_; }
  void SetPathPart(size_t n, std::string value) {
    if (n >= 1 && n <= kPathParts) parts_[n - 1] = std::move(value);
  }
  void CopyFrom(const CTypeParser& other);
  std::string GetPathPart(size_t n) const { return n >= 1 && n <= kPathParts ? parts_[n - 1] : std::string(); }
  // Reads "path=" from the front of the kept line into the six parts; on
  // success rest is what follows "=" and place the normalised path. The
  // two codes are reported (empty text, line number) when the line ends
  // after the path or "=" is missing.
  int32_t ReadPathAndEquals(const char* source, uint32_t endsAfterPath, uint32_t noEqualSign, std::string& rest,
                            std::string& place);
  // The ordinal path of the six parts, and its readable description.
  std::string GetOrdinalPath() const;
  std::string GetOrdinalDescription() const;

  const std::string& GetKeyword() const { return keyword_; }
  const std::string& GetLine() const { return line_; }
  const std::string& GetAgency() const { return agency_; }
  int32_t GetLineNumber() const { return lineNumber_; }

  static bool IsEqualsChar(char c) { return c == '='; }
  static bool IsApostropheChar(char c) { return c == '\''; }
  static bool IsAmpersandChar(char c) { return c == '&'; }
  static bool IsQuoteChar(char c) { return c == '"'; }
  static bool IsCommaChar(char c) { return c == ','; }
  static bool IsColonChar(char c) { return c == ':'; }
  static bool IsOpenBracketChar(char c) { return c == '['; }
  static bool IsCloseBracketChar(char c) { return c == ']'; }
  static bool IsTildeChar(char c) { return c == '~'; }
  static bool IsBarChar(char c) { return c == '|'; }
  static bool IsUpperCaseLetter(char c) { return c >= 'A' && c <= 'Z'; }

 protected:
  std::string keyword_;
  std::string line_;
  std::string agency_;
  int32_t lineNumber_ = 0;
  CPathParts parts_;
};

int32_t ReturnZero();

// One SEF section: a table of records under a keyword.
class CTypeSection : public CoObjectTable {
 public:
  CTypeSection(CoSefEngine* engine, CSefDocumentLink* owner, std::string keyword)
      : CoObjectTable(engine, owner), keyword_(std::move(keyword)) {}

  // Writes the keyword line and the records; counts done + n of total for
  // the save percent. Stops at the first negative result.
  virtual int32_t WriteSection(CSefOutput& file, int32_t spare, int32_t done, int32_t total);
  virtual int32_t WriteKeywordLine(CSefOutput& file);
  virtual bool AcceptsItem(CTypeParser* item);
  // Writes the section alone to a file.
  virtual int32_t Save(const std::string& path) = 0;
  // One data line of the section; made: the record it added, if any.
  virtual int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made);

  std::string GetKeyword() const { return keyword_; }
  template <class... A>
  static int32_t WriteNothing(const A&...) {
    return 0;
  }
  void Sort() {
    bool changed = false;
    SortByKey(changed);
  }

 protected:
  // The common shape of a line handler: the record takes the line (and the
  // agency when given) and key, parses it, and is added; the section is
  // registered at its first record. A taken key leaves the first record.
  int32_t AddParsedRecord(std::unique_ptr<CTypeParser> record, const std::string& line, int32_t lineNumber,
                          const std::string* agency, const std::string* key, const char* place,
                          CTypeParser** made);
  // Writes every accepted record's line (no keyword line) to path; negative when the
  // file cannot be made or a write fails.
  int32_t SaveRecordLines(const std::string& path);

 private:
  std::string keyword_;
};

}  // namespace tolvex::editor
