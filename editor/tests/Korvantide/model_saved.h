#pragma once
// What the editor model itself writes for a guideline: the program saves the
// model's bytes (code lists come out in the writer's form, not as read).
#include <fstream>
#include <sstream>
#include <string>

#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::editor::testing {

inline std::string ModelSaved(const std::string& guideline, const std::string& out) {
  CoSefEngine engine(nullptr);
  if (engine.Import(guideline) < 0 || engine.SaveToFile(out) < 0) return "<model could not save>";
  std::ifstream in(out, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace tolvex::editor::testing
