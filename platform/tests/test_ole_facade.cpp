// Facades over a model: attach once, detach when the model dies first, owning
// facades, the module lock and the hooks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "platform/ole/facade.h"

using namespace tolvex;
using namespace tolvex::ole;

namespace {

// A module handle of our own, so the lock counts start at 0.
char g_moduleAnchor;
ModuleHandle Module() { return &g_moduleAnchor; }

// Live Model objects, raised by the constructor and lowered by the destructor. The count is shared
// by the tests of this file, so a test that compares it sets it to 0 first.
int g_alive = 0;
class Model : public FacadeTarget {
 public:
  explicit Model(std::string name, bool throwOnDeath = false) : name_(std::move(name)), throw_(throwOnDeath) {
    ++g_alive;
  }
  ~Model() override {
    --g_alive;
    if (throw_) {
      // Leave the destructor through an exception only where the caller
      // guards it (the facade's teardown).
      try {
        // Destructors are noexcept by default, so an exception that left this one would end the
        // process. It is caught here at once and parked in pending, from where Destroyed throws it
        // again.
        throw std::runtime_error("model teardown failed");
      } catch (...) {
        pending = std::current_exception();
      }
    }
  }
  const std::string& Name() const { return name_; }
  // One slot shared by all models. ~Model fills it and Destroyed empties it, so a test should have
  // just one throwing teardown under way at a time.
  static inline std::exception_ptr pending;

 private:
  std::string name_;
  bool throw_;
};

std::vector<std::string> g_events;
void Created(Facade*) { g_events.push_back("created"); }
// The event is logged before the rethrow, which is why "destroyed" stands ahead of the failure
// text in the expected event list.
void Destroyed(Facade*) {
  g_events.push_back("destroyed");
  if (Model::pending) {
    auto e = Model::pending;
    // Cleared before the rethrow; otherwise the next facade to go would find the same exception
    // and report it a second time.
    Model::pending = nullptr;
    std::rethrow_exception(e);
  }
}
void Failed(const std::exception& e, const char* where) { g_events.push_back(std::string(where) + ": " + e.what()); }
// The last member is the text that reaches Failed as its where argument: the expected log line
// starts with "CTestFacade::~CTestFacade: ".
const FacadeHooks kHooks{&Created, &Destroyed, &Failed, "CTestFacade::~CTestFacade"};

class CTestFacade : public Facade {
 public:
  using Self = CTestFacade;
  CTestFacade() : Facade(Map(), Module(), &kHooks) {}
  Model* M() const { return GetTargetAs<Model>(); }
  static const DispatchMap& Map() {
    // Built at the first call and shared by all CTestFacade objects. Its single entry answers to
    // id 1, the id that NameOf asks for.
    static const DispatchMap map = DispatchMapBuilder<CTestFacade>()                  //
                                   TOLVEX_FACADE_GET("Name", std::string, m->Name())  //
                                       .Build();
    return map;
  }
};

std::string NameOf(const ComPtr<Dispatch>& d) { return DispatchDriver{d}.Get<std::string>(1); }

// Targets of several classes for GetTargetAs.
class Named {
 public:
  virtual ~Named() = default;
  virtual std::string Label() const = 0;
};
// Two unrelated polymorphic bases: the Named part lies at another address than the Model part, so
// GetTargetAs<Named> has to adjust the pointer and not merely reinterpret it.
class LabelledModel : public Model, public Named {
 public:
  LabelledModel() : Model("labelled") {}
  std::string Label() const override { return "label"; }
};
class OtherModel : public FacadeTarget {};

}  // namespace

TEST(Facade, TargetAsTheClassAskedForItsBasesOrNone) {
  CTestFacade f;
  EXPECT_EQ(f.GetTargetAs<Model>(), nullptr);  // detached
  LabelledModel model;
  f.Attach(&model, 0);
  // the target's own class, a base of it, another base of it, an unrelated class
  EXPECT_EQ(f.GetTargetAs<LabelledModel>(), &model);
  EXPECT_EQ(f.GetTargetAs<Model>(), static_cast<Model*>(&model));
  ASSERT_EQ(f.GetTargetAs<Named>(), static_cast<Named*>(&model));
  EXPECT_EQ(f.GetTargetAs<Named>()->Label(), "label");
  EXPECT_EQ(f.GetTargetAs<OtherModel>(), nullptr);
  f.Detach(&model);
  EXPECT_EQ(f.GetTargetAs<LabelledModel>(), nullptr);
  OtherModel other;
  CTestFacade g;
  g.Attach(&other, 0);
  EXPECT_EQ(g.GetTargetAs<OtherModel>(), &other);
  EXPECT_EQ(g.GetTargetAs<Model>(), nullptr);
  g.Detach(&other);
}

TEST(Facade, ModelDestroyedFirstDetachesEveryFacade) {
  g_alive = 0;
  auto* model = new Model("A");
  // Without the second argument the facade does not own the model, so the delete further down is
  // left to the test.
  ComPtr<Dispatch> f1 = HandOut<CTestFacade>(model);
  ComPtr<Dispatch> f2 = HandOut<CTestFacade>(model);
  EXPECT_NE(f1.get(), f2.get());  // a new facade per hand-out
  EXPECT_EQ(model->WrapperCount(), 2u);
  EXPECT_EQ(NameOf(f1), "A");
  // Both facades are still held here. The model's destruction has to reach them, or the next
  // NameOf would read a freed object.
  delete model;
  EXPECT_EQ(NameOf(f1), "");  // detached: answers empty
  EXPECT_EQ(NameOf(f2), "");
  f1.Reset();
  f2.Reset();
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(HandOut<CTestFacade>(nullptr).get(), nullptr);
}

TEST(Facade, OwningFacadeDeletesItsModelAndDetachesTheOthers) {
  g_alive = 0;
  auto* model = new Model("B");
  ComPtr<Dispatch> owner = HandOut<CTestFacade>(model, 1);
  ComPtr<Dispatch> other = HandOut<CTestFacade>(model);
  // Releasing the owner deletes the model, so the test has no delete of its own, and the second
  // facade must be detached by that same deletion.
  owner.Reset();
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(NameOf(other), "");
}

TEST(Facade, AttachesOnlyOnce) {
  Model a("A"), b("B");
  auto f = MakeObject<CTestFacade>();
  // Attaching null does not use up the single attachment: the next call with &a still succeeds.
  f->Attach(nullptr, 0);
  EXPECT_FALSE(f->IsAttached());
  f->Attach(&a, 0);
  // Refused as a whole, the ownership flag included. Had the flag been taken over, releasing f
  // would delete a, which lives on the stack.
  f->Attach(&b, 1);
  EXPECT_EQ(f->GetTarget(), &a);
  EXPECT_FALSE(f->OwnsTarget());
  EXPECT_EQ(b.WrapperCount(), 0u);
  f.Reset();
  EXPECT_EQ(a.WrapperCount(), 0u);  // a released facade leaves the list
}

TEST(Facade, ModuleStaysLockedWhileAFacadeLivesEvenWhenTeardownFails) {
  g_events.clear();
  ASSERT_EQ(CanUnloadNow(Module()), S_OK);
  {
    auto* model = new Model("C", true);
    ComPtr<Dispatch> f = HandOut<CTestFacade>(model, 1);
    ComPtr<Dispatch> g = HandOut<CTestFacade>(model);
    EXPECT_EQ(ModuleLockCount(Module()), 2);
    EXPECT_EQ(CanUnloadNow(Module()), S_FALSE);
    // The model dies inside this call: g is detached, Destroyed throws the parked exception and
    // Failed logs it. The count still drops from 2 to 1, the remaining lock being that of g.
    f.Reset();  // the owner's teardown throws: logged, the lock still goes
    EXPECT_EQ(ModuleLockCount(Module()), 1);
    EXPECT_EQ(CanUnloadNow(Module()), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNow(Module()), S_OK);
  // Two hand-outs, then the owner's end with its failure, then g at the end of the block. The
  // second "destroyed" has no failure after it because the parked exception was already used up.
  EXPECT_EQ(g_events, (std::vector<std::string>{"created", "created", "destroyed",
                                                "CTestFacade::~CTestFacade: model teardown failed", "destroyed"}));
}

TEST(Facade, GuardedCallPassesDispatchExceptionsAndReplacesOthers) {
  std::vector<std::string> reports;
  auto report = [&](const std::exception& e, const char* where) {
    reports.push_back(std::string(where) + ":" + e.what());
  };
  auto failure = [] { return DispatchException(12306, "unexpected", 12306); };
  try {
    GuardedCall("Here", report, failure, []() -> int { throw DispatchException(7, "seven", 3); });
    // Reached only if GuardedCall returned normally, so a swallowed exception cannot pass as
    // success.
    FAIL();
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.code(), 7);
    EXPECT_EQ(e.helpContext(), 3u);
  }
  try {
    GuardedCall("There", report, failure, []() -> int { throw std::runtime_error("boom"); });
    FAIL();
  } catch (const DispatchException& e) {
    EXPECT_EQ(e.code(), 12306);
  }
  // One entry, not two: the DispatchException thrown under "Here" went through without being
  // reported.
  EXPECT_EQ(reports, std::vector<std::string>{"There:boom"});
  EXPECT_EQ(GuardedCall("Fine", report, failure, [] { return 5; }), 5);
}
