#pragma once
// CInternalRelations: checks the syntax rules (dependency notes) of one
// segment or composite against the element values present. A violated rule
// is reported as a warning with the identifier and the positions concerned;
// the X12 rules also report each listed element on the segment record.
#include <algorithm>
#include <bit>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/ElementToken.h"

namespace tolvex::engine {

// Element positions 0 to 127 as bits: position n is bit n.
struct PositionMask {
  uint64_t words[2] = {};
  void Add(int slot) { words[slot >> 6] |= uint64_t{1} << (slot & 63); }
  bool Has(int slot) const { return (words[slot >> 6] >> (slot & 63)) & 1; }
  PositionMask operator&(const PositionMask& o) const { return {{words[0] & o.words[0], words[1] & o.words[1]}}; }
  bool operator==(const PositionMask& o) const = default;
  bool None() const { return (words[0] | words[1]) == 0; }
  int Count() const { return std::popcount(words[0]) + std::popcount(words[1]); }
};

// Element position text → value; an element is present when its value is
// found and not empty. A segment has few, so they are kept in a flat list;
// the two-digit keys (positions 0 to 99) are also found by their number.
class RelationValues {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  RelationValues() = default;
  RelationValues(std::initializer_list<Entry> entries) {
    for (const Entry& e : entries) (*this)[e.first] = e.second;
  }
  std::string& operator[](std::string_view key) {
    if (const int slot = Slot(key); slot >= 0) {
      if (held_.test(static_cast<size_t>(slot))) return entries_[index_[slot]].second;
      held_.set(static_cast<size_t>(slot));
      index_[slot] = static_cast<uint32_t>(entries_.size());
    } else {
      for (Entry& e : entries_)
        if (e.first == key) return e.second;
    }
    if (entries_.empty()) entries_.reserve(16);
    return entries_.emplace_back(std::string(key), std::string()).second;
  }
  // The value of an element position, under the key PositionKey gives it
  // ("01" to "99", then the number's digits). Below 100 only whether there
  // is a value is kept: Present and FilledMask see it, find and the entries not.
  void Set(int32_t position, std::string_view value) {
    if (position >= 0 && position < 100) {
      const uint64_t bit = uint64_t{1} << (position & 63);
      uint64_t& word = marked_[position >> 6];
      word = value.empty() ? word & ~bit : word | bit;
    } else {
      SetNumbered(position, value);
    }
  }
  const_iterator find(std::string_view key) const {
    if (const int slot = Slot(key); slot >= 0)
      return held_.test(static_cast<size_t>(slot)) ? entries_.begin() + index_[slot] : entries_.end();
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
  }
  // Found with a value that is not empty.
  bool Present(std::string_view key) const {
    if (const int slot = Slot(key); slot >= 0) return Filled(slot);
    const auto it = find(key);
    return it != entries_.end() && !it->second.empty();
  }
  // The two-digit keys present: key n is bit n.
  PositionMask FilledMask() const {
    PositionMask filled{{marked_[0], marked_[1]}};
    for (const Entry& e : entries_)
      if (const int slot = Slot(e.first); slot >= 0 && !e.second.empty()) filled.Add(slot);
    return filled;
  }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // "00" to "99" as 0 to 99, else -1.
  static int Slot(std::string_view key) {
    if (key.size() != 2 || key[0] < '0' || key[0] > '9' || key[1] < '0' || key[1] > '9') return -1;
    return (key[0] - '0') * 10 + (key[1] - '0');
  }

 private:
  // Set for a position of 100 or more (kept out of line: the usual positions are inlined).
  void SetNumbered(int32_t position, std::string_view value);
  bool Filled(int slot) const {
    if ((marked_[slot >> 6] >> (slot & 63)) & 1) return true;
    return held_.test(static_cast<size_t>(slot)) && !entries_[index_[slot]].second.empty();
  }

  std::vector<Entry> entries_;
  std::bitset<100> held_;     // the two-digit keys held
  uint32_t index_[100] = {};  // where a held two-digit key is in entries_
  uint64_t marked_[2] = {};   // positions Set with a value, as bits
};

// A syntax rule made ready to be judged on the present two-digit positions
// alone (see RelationValues::FilledMask); kind < 0: it takes the full check.
struct PreparedRule {
  int32_t kind = -1;
  std::vector<int8_t> slots;  // per position, -1 for an empty one
  // With no position twice the rule is judged on these bits: all its
  // positions, those after the first, and the first's slot (-1: empty).
  bool distinct = false;
  PositionMask all, rest;
  int32_t first = -1;
};
std::vector<PreparedRule> PrepareRules(const std::vector<SyntaxRule>& rules);

class CInternalRelations {
 public:
  CInternalRelations(InterchangeContext* context, ElementRecord* record) : context_(context), record_(record) {}
  virtual ~CInternalRelations() = default;

  // 0 or the first nonzero report result; *violated is set when a rule is
  // violated and left as it was otherwise.
  // prepared: PrepareRules of the segment's rules, or null.
  uint32_t CheckSegmentRelations(const SegmentDefinition* segment, const RelationValues& values, int32_t* violated,
                                 const std::vector<PreparedRule>* prepared = nullptr);
  uint32_t CheckCompositeRelations(const CompositeDefinition* composite, const RelationValues& values,
                                   int32_t* violated, const std::vector<PreparedRule>* prepared = nullptr);
  uint32_t CheckRelations(const std::vector<SyntaxRule>& rules, const RelationValues& values, int32_t* violated,
                          const std::vector<PreparedRule>* prepared = nullptr);
  uint32_t CheckRule(const SyntaxRule& rule, const RelationValues& values, bool* violated);

  const std::string& Name() const { return name_; }

 private:
  void ReportRelationElement(std::string_view position, uint32_t code);

  InterchangeContext* context_;
  ElementRecord* record_;
  std::string name_;
};

// Whether the rules of a segment definition hold on the present positions
// (all below 100) as CheckSegmentRelations without a context judges them:
// true when they hold; false when not known so (a rule fails on the bits or
// is not judged on them: the full check tells). The rules made ready are
// kept by the context (false when it keeps none), per definition while the
// guideline and its generation (not 0) stay.
bool SegmentRulesHold(InterchangeContext* context, const SegmentDefinition* segment, const PositionMask& filled,
                      const GuidelineLookup* guide, uint64_t generation);

// The rules of segment definitions made ready, for SegmentRulesHold.
class SegmentRulesKeep {
 public:
  SegmentRulesKeep();
  ~SegmentRulesKeep();
  SegmentRulesKeep(const SegmentRulesKeep&) = delete;
  SegmentRulesKeep& operator=(const SegmentRulesKeep&) = delete;

 private:
  friend bool SegmentRulesHold(InterchangeContext*, const SegmentDefinition*, const PositionMask&,
                               const GuidelineLookup*, uint64_t);
  struct Kept;
  std::unique_ptr<std::unordered_map<const SegmentDefinition*, Kept>> kept_;
};

}  // namespace tolvex::engine
