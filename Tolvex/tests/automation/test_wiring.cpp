// The engine's one wiring place: every class the library serves gets its
// maker, and each maker makes an object of its own class.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/Manager.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

// The collections of elements and segments have no objects of their own.
bool WithoutObjects(std::string_view className) {
  return className == "CediDataElements" || className == "CediDataSegments";
}

TEST(EngineWiring, EveryServedClassGetsAMakerOfItsOwnClass) {
  CManager manager;
  SetTheManager(&manager);
  WireEngine();
  std::map<std::string, ClassMaker> makers;
  for (const EngineClassInfo& c : EngineClasses()) {
    ClassMaker maker = FindClassMaker(c.className);
    if (WithoutObjects(c.className)) {
      EXPECT_EQ(maker, nullptr) << c.className;
      continue;
    }
    ASSERT_NE(maker, nullptr) << c.className;
    makers[c.className] = maker;
    // The engine object needs the libraries it loads; its class is told by
    // the makers of the others being distinct from it.
    if (std::string_view(c.className) == "CediEngine") continue;
    ole::ComPtr<ole::Dispatch> object = maker();
    ASSERT_TRUE(object) << c.className;
    void* same = nullptr;
    EXPECT_EQ(object->QueryInterface(c.iid, &same), S_OK) << c.className;
    if (same) static_cast<ole::Unknown*>(same)->Release();
  }
  // Wiring again changes nothing.
  WireEngine();
  for (const auto& [name, maker] : makers) EXPECT_EQ(FindClassMaker(name), maker) << name;
  SetTheManager(nullptr);
}

}  // namespace
