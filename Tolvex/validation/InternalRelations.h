#pragma once
// CInternalRelations: checks the syntax rules (dependency notes) of one
// segment or composite against the element values present. A violated rule
// is reported as a warning with the identifier and the positions concerned;
// the X12 rules also report each listed element on the segment record.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/ElementToken.h"

namespace tolvex::engine {

// Element position text → value; an element is present when its value is
// found and not empty. A segment has few, so they are kept in a flat list.
class RelationValues {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  RelationValues() = default;
  RelationValues(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) (*this)[e.first] = e.second;
  }
  std::string& operator[](std::string_view key) {
    for (Entry& e : entries_)
      if (e.first == key) return e.second;
    if (entries_.empty()) entries_.reserve(16);
    if (const int slot = Slot(key); slot >= 0) held_.set(static_cast<size_t>(slot));
    return entries_.emplace_back(std::string(key), std::string()).second;
  }
  const_iterator find(std::string_view key) const {
    // Most keys a rule asks for are two digits, and most of them absent.
    if (const int slot = Slot(key); slot >= 0 && !held_.test(static_cast<size_t>(slot))) return entries_.end();
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  // "00" to "99" as 0 to 99, else -1.
  static int Slot(std::string_view key) {
    if (key.size() != 2 || key[0] < '0' || key[0] > '9' || key[1] < '0' || key[1] > '9') return -1;
    return (key[0] - '0') * 10 + (key[1] - '0');
  }

  std::vector<Entry> entries_;
  std::bitset<100> held_;  // the two-digit keys held
};

class CInternalRelations {
 public:
  CInternalRelations(InterchangeContext* context, ElementRecord* record) : context_(context), record_(record) {}
  virtual ~CInternalRelations() = default;

  // 0 or the first nonzero report result; *violated is set when a rule is
  // violated and left as it was otherwise.
  uint32_t CheckSegmentRelations(const SegmentDefinition* segment, const RelationValues& values, int32_t* violated);
  uint32_t CheckCompositeRelations(const CompositeDefinition* composite, const RelationValues& values,
                                   int32_t* violated);
  uint32_t CheckRelations(const std::vector<SyntaxRule>& rules, const RelationValues& values, int32_t* violated);
  uint32_t CheckRule(const SyntaxRule& rule, const RelationValues& values, bool* violated);

  const std::string& Name() const { return name_; }

 private:
  void ReportRelationElement(std::string_view position, uint32_t code);

  InterchangeContext* context_;
  ElementRecord* record_;
  std::string name_;
};

}  // namespace tolvex::engine
