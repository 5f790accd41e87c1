#pragma once
// In-memory tree of one registry hive and its REGEDIT4 text form.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::reg {

// <0, 0, >0 comparing ASCII letters as upper case (the registry's order).
int CompareName(std::string_view a, std::string_view b);
inline bool SameName(std::string_view a, std::string_view b) { return CompareName(a, b) == 0; }

struct Value {
  std::string name;  // "" = the default value
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> children;  // sorted by CompareName
  std::vector<Value> values;                    // creation order

  Node* Child(std::string_view n) const;
  // The child named n, created (in sorted place) when missing.
  Node* AddChild(std::string_view n, bool* created = nullptr);
  bool RemoveChild(std::string_view n);
  Value* FindValue(std::string_view n);
  // Sets or replaces; a replaced value keeps its place and the case of its name.
  // Returns false when the value already held exactly this type and data.
  bool SetValue(std::string_view n, uint32_t type, std::vector<uint8_t> data);
  bool RemoveValue(std::string_view n);
};

// rootName is the hive's section root ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER");
// the HKLM hive also reads sections under "HKEY_CLASSES_ROOT" (= SOFTWARE\Classes).
// Parses a hive file. On failure returns false and sets error to
// "<file>:<line>: <what>"; 'root' is then left empty.
bool ParseHive(std::string_view text, const std::string& rootName, const std::string& fileName, Node& root,
               std::string& error);
// The text form of a hive; ParseHive reads it back to the same tree.
std::string FormatHive(const Node& root, const std::string& rootName);

}  // namespace tolvex::reg
