#pragma once
// The facade classes of the server by name: their dispatch tables, a maker of
// a facade over a model object (what the engine's getters use) and the class
// factory rows of the classes that clients may create by ProgID.
#include <span>
#include <string>
#include <vector>

#include "Tolvex_SEF/engine/sefEngine.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

namespace tolvex::sef {

struct SefFacadeClass {
  const char* className;
  const ole::DispatchMap& (*map)();
  // A new facade without a model object (what a class factory makes).
  ole::ComPtr<ole::Dispatch> (*create)();
  // A new facade over model (null for no model).
  FacadeMaker maker;
};

// Every facade class, in the order of the server's class table.
std::span<const SefFacadeClass> SefFacadeClasses();
const SefFacadeClass* FindSefFacadeClass(const std::string& className);

// One row per facade class with a ProgID and a class id (SefClasses()), for
// RegisterClassObjects.
std::vector<ole::ClassObjectRow> SefFacadeClassRows();

}  // namespace tolvex::sef
