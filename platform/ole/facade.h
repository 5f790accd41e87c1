#pragma once
// Automation facades over an internal model.
//
// A facade (Facade) is a dispatch object that holds nothing but a pointer to
// one model object (a FacadeTarget) and forwards its members to it. It fronts
// at most one object in its life: Attach takes the first object given, later
// calls do nothing. While it fronts one it stands in that object's facade
// list; an object destroyed first detaches every facade still over it, and a
// detached facade answers empty values and never touches the object again.
// An owning facade (owns 1) deletes its object when it is released.
//
// Every facade holds one lock on its server module from construction to
// destruction, so DllCanUnloadNow answers S_FALSE while any facade lives; the
// lock is released in every case, also when tearing down the object throws.
//
//   class CsefText : public ole::Facade {
//    public:
//     CsefText() : Facade(Map(), ThisModule(), &kHooks) {}
//     ...
//   };
//   return ole::HandOut<CsefText>(record);   // a new facade per call
//
// A library passes FacadeHooks to learn of every facade made and destroyed
// (a live-object list) and to log a failure while a facade is torn down.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/module/module.h"
#include "platform/ole/dispatch.h"

namespace tolvex::ole {

class FacadeTarget;

// What a model object needs of the facades over it.
class FacadeLink {
 public:
  // Forget 'target' and leave its facade list.
  virtual void Detach(FacadeTarget* target) = 0;

 protected:
  ~FacadeLink() = default;
};

// The model's side: the facades currently over this object (not owned). A
// facade stands in the list once; the list holds no empty entries.
class FacadeTarget {
 public:
  FacadeTarget() = default;
  // Detaches every facade still over this object (a failure is swallowed:
  // derived classes that report one call DetachFacades in their own guard).
  virtual ~FacadeTarget();
  FacadeTarget(const FacadeTarget&) = delete;
  FacadeTarget& operator=(const FacadeTarget&) = delete;

  // Adding a facade that is already there (or null) does nothing.
  void AddChild(FacadeLink* facade);
  void RemoveChild(FacadeLink* facade);
  size_t WrapperCount() const { return facades_.size(); }

 protected:
  // Detaches every facade, first to last, and empties the list; then passes
  // on the first failure of a Detach.
  void DetachFacades();

 private:
  InlineVector<FacadeLink*, 1> facades_;  // mostly one: no room allocated for it
};

class Facade;

// Per-library hooks of the facades (all optional).
struct FacadeHooks {
  // A facade was made (its base is complete) / is being destroyed.
  void (*created)(Facade* facade) = nullptr;
  void (*destroyed)(Facade* facade) = nullptr;
  // A failure while a facade is torn down; where names the destructor.
  void (*failed)(const std::exception& e, const char* where) = nullptr;
  // The name handed to failed.
  const char* destructorName = "Facade::~Facade";
};

class Facade : public AutoObject, public FacadeLink {
 public:
  // module: the server module the facade locks while it lives.
  Facade(const DispatchMap& map, ModuleHandle module, const FacadeHooks* hooks = nullptr);
  ~Facade() override;

  // Fronts target (null: stays detached); owns 1: delete it with the facade.
  // A facade attaches once: later calls do nothing.
  void Attach(FacadeTarget* target, int32_t owns);
  // Called by the target when it is destroyed first.
  void Detach(FacadeTarget* target) override;
  Facade* AsFacade() override { return this; }

  FacadeTarget* GetTarget() const { return target_; }
  template <class T>
  [[gnu::always_inline]] T* GetTargetAs() const {
    // A target of exactly class T needs no search of its bases.
    if constexpr (requires(FacadeTarget * p) { static_cast<T*>(p); }) {
      if (target_ && typeid(*target_) == typeid(T)) return static_cast<T*>(target_);
    }
    return dynamic_cast<T*>(target_);
  }
  bool IsAttached() const { return target_ != nullptr; }
  bool OwnsTarget() const { return owns_ != 0; }

 private:
  FacadeTarget* target_ = nullptr;
  int32_t owns_ = 0;
  bool attachedOnce_ = false;
  ModuleHandle module_;
  const FacadeHooks* hooks_;
};

// A new facade of class F over target (owns as for Attach); its one reference
// goes to the caller. Null when there is no target. Every call makes a new
// facade.
template <class F, class... A>
ComPtr<Dispatch> HandOut(FacadeTarget* target, int32_t owns = 0, A&&... args) {
  if (!target) return nullptr;
  ComPtr<F> facade = MakeObject<F>(std::forward<A>(args)...);
  facade->Attach(target, owns);
  return ComPtr<Dispatch>(std::move(facade));
}

// A dispatch exception whose code and help context are code and whose
// description is string 'code' of module (none: empty).
DispatchException ModuleStringException(ModuleHandle module, uint16_t code);

// Runs body at the edge of an automation member: a dispatch exception goes on
// unchanged; any other exception is handed to report(e, where) and replaced
// by the dispatch exception failure() gives.
template <class Body, class Report, class Failure>
auto GuardedCall(const char* where, Report&& report, Failure&& failure, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    report(e, where);
    throw failure();
  }
}

}  // namespace tolvex::ole

// Member macros of facade dispatch tables over a model. The table's class is
// Self and has M(): the model object or null. Inside the expressions the model
// pointer is m (never null there), the argument names are those of params,
// the put value is v. Without a model a get or method gives R{} and a put
// does nothing.
// clang-format off
#define TOLVEX_FACADE_UNPAREN(...) __VA_ARGS__

#define TOLVEX_FACADE_GUARDED_(R, expr) \
  {                                     \
    auto* m = s.M();                    \
    if (!m) return R{};                 \
    return expr;                        \
  }
#define TOLVEX_FACADE_SETTER_(setter) \
  {                                   \
    auto* m = s.M();                  \
    (void)v;                          \
    if (m) {                          \
      setter;                         \
    }                                 \
  }

#define TOLVEX_FACADE_GET(name, R, expr) .PropertyGet(name, [](Self& s) -> R TOLVEX_FACADE_GUARDED_(R, expr))
#define TOLVEX_FACADE_GETP(name, R, params, expr) \
  .PropertyGet(name, [](Self& s, TOLVEX_FACADE_UNPAREN params) -> R TOLVEX_FACADE_GUARDED_(R, expr))
#define TOLVEX_FACADE_PROP(name, R, expr, setter) \
  .Property(name, [](Self& s) -> R TOLVEX_FACADE_GUARDED_(R, expr), [](Self& s, R v) TOLVEX_FACADE_SETTER_(setter))
#define TOLVEX_FACADE_PROPP(name, R, params, expr, setter)                                         \
  .Property(name, [](Self& s, TOLVEX_FACADE_UNPAREN params) -> R TOLVEX_FACADE_GUARDED_(R, expr), \
            [](Self& s, TOLVEX_FACADE_UNPAREN params, R v) TOLVEX_FACADE_SETTER_(setter))
#define TOLVEX_FACADE_METHOD0(name, R, expr) .Method(name, [](Self& s) -> R TOLVEX_FACADE_GUARDED_(R, expr))
#define TOLVEX_FACADE_METHOD(name, R, params, expr) \
  .Method(name, [](Self& s, TOLVEX_FACADE_UNPAREN params) -> R TOLVEX_FACADE_GUARDED_(R, expr))

// clang-format on

// An object result.
#define TOLVEX_FACADE_OBJ ::tolvex::ole::ComPtr<::tolvex::ole::Dispatch>
