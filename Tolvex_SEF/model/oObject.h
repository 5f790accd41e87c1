#pragma once
// Bases of the SEF object model: every object the engine can hand out
// (CInternalObject), every record of a section (CoObject) and every section
// table (CoObjectTable).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/ordered_map.h"
#include "platform/ole/facade.h"

namespace tolvex::sef {

class CsefEngine;
class CSefDocument;
class CInternalObject;
class CoObjectTable;

// What an object needs of the facades over it (CCmdTargetStub implements it).
using CFacadeLink = ole::FacadeLink;

// Base of everything the engine can hand out through automation: the engine
// it belongs to and the facades over it (AddChild, RemoveChild, WrapperCount;
// a facade stands in the list once, from its Attach until it is released or
// detached).
class CInternalObject : public ole::FacadeTarget {
 public:
  explicit CInternalObject(CsefEngine* engine);
  // Detaches every facade still over this object.
  ~CInternalObject() override;

  CsefEngine* GetEngine() const { return engine_; }

 private:
  CsefEngine* engine_;
};

// Base of every record (one line of an SEF section).
class CoObject : public CInternalObject {
 public:
  CoObject(CsefEngine* engine, std::string kind);
  ~CoObject() override;

  // Writes the record as one SEF line into out; flag is engine option 2 at
  // save time. The base leaves out alone and returns 0.
  virtual int32_t FormatLine(std::string& out, int32_t flag);
  // Reads the kept line into the record's fields; negative: refused (the
  // record class has reported why). The base returns 0.
  virtual int32_t ParseLine();

  // Keep the line, the document and the line number; the agency code comes
  // from the document (or is given). Return 1.
  int32_t SetLine(CSefDocument* document, const std::string& line, const int32_t* lineNumber);
  int32_t SetLine(CSefDocument* document, const std::string& line, const int32_t* lineNumber,
                  const std::string& agencyCode);

  std::string GetKey() const { return key_; }
  void SetKey(const std::string& key) { key_ = key; }
  int32_t GetLineNumber() const { return lineNumber_; }
  void SetLineNumber(int32_t n) { lineNumber_ = n; }
  int32_t GetPosition() const { return position_; }
  const std::string& GetKind() const { return kind_; }
  const std::string& GetLine() const { return line_; }
  const std::string& GetAgencyCode() const { return agencyCode_; }
  CSefDocument* GetDocument() const { return document_; }
  CoObjectTable* GetTable() const { return table_; }
  void SetTable(CoObjectTable* table) { table_ = table; }

  // Character tests of the section parsers: 1 or 0.
  static int IsEqualSign(char c) { return c == '='; }
  static int IsApostrophe(char c) { return c == '\''; }
  static int IsAmpersand(char c) { return c == '&'; }
  static int IsQuote(char c) { return c == '"'; }
  static int IsComma(char c) { return c == ','; }
  static int IsColon(char c) { return c == ':'; }
  static int IsOpenBracket(char c) { return c == '['; }
  static int IsCloseBracket(char c) { return c == ']'; }
  static int IsTilde(char c) { return c == '~'; }
  static int IsBar(char c) { return c == '|'; }
  static int IsCapitalLetter(char c) { return c >= 'A' && c <= 'Z'; }

 protected:
  std::string key_;
  int32_t lineNumber_ = 0;
  int32_t position_ = 0;
  std::string kind_;
  std::string line_;
  std::string agencyCode_;
  CSefDocument* document_ = nullptr;
  CoObjectTable* table_ = nullptr;

 private:
  friend class CoObjectTable;
};

// Base of the section tables: the records of one section by key (first record
// of a key wins) and by 1-based position. Positions always run 1..Count()
// without a gap and every record's position field equals its place.
class CoObjectTable : public CInternalObject {
 public:
  CoObjectTable(CsefEngine* engine, CSefDocument* document, std::string sectionName);
  ~CoObjectTable() override;

  // Takes ownership of record. A record whose key is already present is
  // destroyed and *added stays 0. Returns 0.
  int32_t Add(CoObject* record, int32_t* added);
  int32_t Add(CoObject* record);
  int32_t Add(std::unique_ptr<CoObject> record, int32_t* added = nullptr);

  // *out := the record of key, or nullptr. Returns 0. The guarded form
  // catches exceptions and leaves *out nullptr.
  int32_t Lookup(const std::string& key, CoObject** out) const;
  int32_t LookupUnguarded(const std::string& key, CoObject** out) const;
  // *out := the record at 1-based position n, or nullptr. Returns 0.
  int32_t GetByNum(int32_t n, CoObject** out) const;

  // Destroys the record at position n; later records move up one place (their
  // position fields follow). *lineNumber gets the removed record's line
  // number, *removed 1. An absent position changes nothing. Returns 0.
  int32_t RemoveByNum(int32_t n, int32_t* removed, int32_t* lineNumber);
  // Takes the record of key out of the table without destroying it: the
  // caller owns it from then on (through *taken when given). Later records
  // move up one place. Returns 0.
  int32_t Remove(const std::string& key, std::unique_ptr<CoObject>* taken = nullptr);
  // Destroys every record (in key-map order) and empties the table.
  void RemoveAll();

  std::string GetSectionName() const { return sectionName_; }
  CSefDocument* GetDocument() const { return document_; }
  int32_t Count() const { return static_cast<int32_t>(byKey_.Size()); }

  // Records in key-map (insertion) order, for walks that do not care about
  // positions.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& e : byKey_) f(e.second.get());
  }

 private:
  void Renumber(size_t from);

  OrderedMap<std::string, std::unique_ptr<CoObject>> byKey_;
  std::vector<CoObject*> byPosition_;  // index = position - 1
  CSefDocument* document_;
  std::string sectionName_;
};

}  // namespace tolvex::sef
