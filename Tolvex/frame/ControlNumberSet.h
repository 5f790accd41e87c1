#pragma once
// ControlNumberSet: the control numbers already met (of the sets of a group
// or an interchange), for the duplicates check, in little memory. A number
// of up to 17 digits is kept as an integer with its length ("01" and "1"
// stay apart), in runs of consecutive numbers: numbers given in order take
// one run, whatever their count. Other texts are kept as texts.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tolvex::engine {

class ControlNumberSet {
 public:
  // True when number is new (and now kept); false when it was met before.
  bool Insert(std::string_view number);
  bool Contains(std::string_view number) const;
  void Clear();
  // How many runs and texts are kept (what the memory grows with).
  size_t Runs() const { return runs_.size(); }
  size_t Texts() const { return texts_.size(); }

 private:
  // First key of a run -> its last key.
  std::map<uint64_t, uint64_t> runs_;
  std::set<std::string, std::less<>> texts_;
};

}  // namespace tolvex::engine
