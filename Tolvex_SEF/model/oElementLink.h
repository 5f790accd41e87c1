#pragma once
// Links between records of different sections that must never dangle: a
// CLink to a CLinkTarget is cleared when the target is destroyed. And the
// text links of elements, definitions and positions: texts are held by their
// key in the text table, so a text that leaves its table is gone for every
// holder at once.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/base/ordered_map.h"

namespace tolvex::sef {

class CLinkBase;
class CoTextObj;
class CoTextTable;
class CSefDocument;

// A numbered message through the document's host: 0 for a notice, the
// negative message number otherwise (also without a host).
int32_t ReportFrom(const CSefDocument* document, int32_t severity, uint32_t code,
                   const std::vector<std::string>& args = {});
// A caught exception through the document's host (message 12204).
int32_t ReportExceptionFrom(const CSefDocument* document, const std::exception& e, const char* sourceFile,
                            int32_t line);
// One debug log line through the document's host.
void LogFrom(const CSefDocument* document, int32_t level, const std::string& method, const char* sourceFile,
             int32_t line, const std::string& text);
void LogFormatFrom(const CSefDocument* document, int32_t level, const std::string& method, const char* sourceFile,
                   int32_t line, const std::string& format, const std::string& arg);
// result; a failing (negative) result also puts the host's last error text
// into *message when message is given.
int32_t WithLastErrorText(const CSefDocument* document, int32_t result, std::string* message);

// Something other records point at. Its destructor clears every link to it.
class CLinkTarget {
 public:
  CLinkTarget() = default;
  CLinkTarget(const CLinkTarget&) = delete;
  CLinkTarget& operator=(const CLinkTarget&) = delete;
  virtual ~CLinkTarget();
  // The number of links pointing here.
  size_t LinkCount() const { return links_.size(); }

 private:
  friend class CLinkBase;
  std::unordered_set<CLinkBase*> links_;
};

class CLinkBase {
 public:
  CLinkBase() = default;
  CLinkBase(const CLinkBase&) = delete;
  CLinkBase& operator=(const CLinkBase&) = delete;
  ~CLinkBase() { Reset(); }
  void Reset() { Set(nullptr); }

 protected:
  void Set(CLinkTarget* target);
  CLinkTarget* target_ = nullptr;

 private:
  friend class CLinkTarget;
};

// A pointer to a T (a CLinkTarget) that becomes null when the T goes.
template <class T>
class CLink : public CLinkBase {
 public:
  CLink() = default;
  void Set(T* p) { CLinkBase::Set(p); }
  T* Get() const { return static_cast<T*>(target_); }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return target_ != nullptr; }
};

// One kind of text an owner can carry: its name (lower case) and the kind
// number that the text key ends in.
struct TextKind {
  const char* name;
  const char* number;
};

// The texts of one owner: by kind name (first of a kind wins) and by the
// order in which they were attached.
class CTextLinks {
 public:
  // Enters the record under its kind name (its description type) unless that
  // kind has a text already; then *found := 1.
  void Add(CoTextObj* record, int32_t* found, bool skipEmptyKind = false);
  // The live record under exactly that kind name, or nullptr.
  CoTextObj* Get(const std::string& kind, const CoTextTable* table) const;
  // The n-th live record (1-based) in attaching order, or nullptr.
  CoTextObj* GetByNum(int32_t n, const CoTextTable* table) const;
  // Live records by kind.
  int32_t Count(const CoTextTable* table) const;
  // Forgets the kind (and its place in the attaching order).
  void Remove(const std::string& kind);
  void Clear();

 private:
  OrderedMap<std::string, std::string> byKind_;  // kind name → text key
  std::vector<std::string> byNumber_;            // text keys in attaching order
};

// The SEF document behind a record's document pointer, or nullptr.
CSefDocument* DocumentOf(const CSefDocument* document);

// The text family of an owner: its links, its text table and the key and
// caption of the kind (from the owner's kind table).
std::string GetTextOfKind(const CTextLinks& links, const CoTextTable* table, const std::string& kind);
// Replaces the text of an attached record; otherwise the record under key is
// given the text, or a record is made from the line key "," text (kept for
// saving); it is then attached under caption. An empty key does nothing.
void SetTextOfKind(CTextLinks& links, CoTextTable* table, const std::string& kind, const std::string& caption,
                   const std::string& key, const std::string& text);
// The attached record of the kind (else the record under key) leaves the text
// table, its kept line and the links, and is destroyed. 0.
int32_t RemoveTextOfKind(CTextLinks& links, CoTextTable* table, CSefDocument* document, const std::string& kind,
                         const std::string& key);

// The key number of a kind name (compared in lower case), or nullptr.
const char* TextKindNumber(std::string_view kind, const TextKind* kinds, size_t count);

}  // namespace tolvex::sef
