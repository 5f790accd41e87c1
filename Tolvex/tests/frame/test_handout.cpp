// Facades handed out through a class named once (FacadeClass) against the
// look-up by name, and the manager's list of live objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/frame/Manager.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

// A facade that tells which maker made it.
class Probe : public CCmdTargetStub {
 public:
  explicit Probe(int maker) : CCmdTargetStub(Map()), maker_(maker) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map = ole::DispatchMapBuilder<Probe>({}).Build();
    return map;
  }
  int maker() const { return maker_; }

 private:
  int maker_;
};

// An object that is no facade.
class Plain : public ole::AutoObject {
 public:
  Plain() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map = ole::DispatchMapBuilder<Plain>({}).Build();
    return map;
  }
};

template <int N>
ole::ComPtr<ole::Dispatch> MakeProbe() {
  return ole::ComPtr<ole::Dispatch>(ole::MakeObject<Probe>(N));
}

// Which maker made the facade handed out (0: none handed out).
int MadeBy(const ole::ComPtr<ole::Dispatch>& d) {
  auto* probe = dynamic_cast<Probe*>(d.get());
  return probe ? probe->maker() : 0;
}

FacadeClass kProbeClass("CTestHandOutProbe");
FacadeClass kPlainClass("CTestHandOutPlain");

// An object of the live list that tells when it is destroyed.
class Live : public ILiveObject {
 public:
  Live(std::vector<int>* destroyed, int id) : destroyed_(destroyed), id_(id) {}
  void DestroyLiveObject() override { destroyed_->push_back(id_); }

 private:
  std::vector<int>* destroyed_;
  int id_;
};

}  // namespace

TEST(FacadeHandOut, AClassNamedOnceFollowsItsMakersAsTheLookUpByName) {
  CInternalObject target;
  // What both ways hand out, after each change of the makers.
  auto handed = [&](FacadeClass& cls, const char* name) {
    ole::ComPtr<ole::Dispatch> once = HandOutFacade(cls, &target, 0);
    ole::ComPtr<ole::Dispatch> byName = HandOutFacade(name, &target, 0);
    EXPECT_EQ(MadeBy(once), MadeBy(byName));
    EXPECT_EQ(static_cast<bool>(once), static_cast<bool>(byName));
    if (once) {
      EXPECT_EQ(target.FacadeCount(), 2u);
    }
    return MadeBy(once);
  };
  EXPECT_EQ(handed(kProbeClass, "CTestHandOutProbe"), 0);  // no maker yet
  ASSERT_TRUE(RegisterClassMaker("CTestHandOutProbe", &MakeProbe<1>, true));
  EXPECT_EQ(handed(kProbeClass, "CTestHandOutProbe"), 1);  // the provisional one
  ASSERT_TRUE(RegisterClassMaker("CTestHandOutProbe", &MakeProbe<2>));
  EXPECT_EQ(handed(kProbeClass, "CTestHandOutProbe"), 2);  // replaced by the real one
  EXPECT_FALSE(RegisterClassMaker("CTestHandOutProbe", &MakeProbe<3>));
  EXPECT_FALSE(RegisterClassMaker("CTestHandOutProbe", &MakeProbe<4>, true));
  EXPECT_EQ(handed(kProbeClass, "CTestHandOutProbe"), 2);
  EXPECT_EQ(target.FacadeCount(), 0u);  // released facades leave the target

  EXPECT_FALSE(HandOutFacade(kProbeClass, nullptr, 0));  // no target
  ASSERT_TRUE(
      RegisterClassMaker("CTestHandOutPlain", [] { return ole::ComPtr<ole::Dispatch>(ole::MakeObject<Plain>()); }));
  EXPECT_FALSE(HandOutFacade(kPlainClass, &target, 0));  // no facade
  EXPECT_FALSE(HandOutFacade("CTestHandOutPlain", &target, 0));

  // An owning facade deletes its target with it.
  auto* owned = new CInternalObject;
  ole::ComPtr<ole::Dispatch> owner = HandOutFacade(kProbeClass, owned, 1);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owned->FacadeCount(), 1u);
  EXPECT_EQ(owner.get()->RefCount(), 1u);
}

TEST(FacadeHandOut, LiveObjectsLeaveInAnyOrderAndTheRestGoFirstToLast) {
  std::vector<int> destroyed;
  std::vector<Live> objects;
  objects.reserve(5);
  for (int i = 1; i <= 5; ++i) objects.emplace_back(&destroyed, i);
  {
    CManager manager;
    for (Live& o : objects) manager.AddLiveObject(&o);
    EXPECT_EQ(manager.LiveObjectCount(), 5u);
    manager.RemoveLiveObject(&objects[2]);  // the middle
    manager.RemoveLiveObject(&objects[0]);  // the first
    manager.RemoveLiveObject(&objects[0]);  // not there any more
    EXPECT_EQ(manager.LiveObjectCount(), 3u);
    manager.AddLiveObject(&objects[0]);  // now the last
    EXPECT_EQ(manager.LiveObjectCount(), 4u);
    CManager other;
    other.RemoveLiveObject(&objects[1]);  // another list's object
    EXPECT_EQ(manager.LiveObjectCount(), 4u);
  }
  EXPECT_EQ(destroyed, (std::vector<int>{2, 4, 5, 1}));
}
