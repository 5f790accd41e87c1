#pragma once
// Shared pieces of the SEF automation facades: the facade template over one
// model class, handing out new facades and the guards of the key lookups.
//
// A facade keeps nothing but its model pointer (CCmdTargetStub). Without a
// model object (never attached, detached when the model died, or a model of
// another class) every get answers "", 0 or nothing, every put is ignored and
// every method returns 0. The member macros of the dispatch tables are
// TOLVEX_FACADE_* (platform/ole/facade.h).
#include <climits>
#include <cstdint>
#include <exception>
#include <string>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/automation/CmdTargetStub.h"
#include "Tolvex_SEF/engine/sefHelpers.h"
#include "platform/base/text.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/facade.h"

namespace tolvex::sef {

template <class Self, class Model>
class CSefFacade : public CCmdTargetStub {
 public:
  using ModelType = Model;
  CSefFacade() : CCmdTargetStub(Self::Map()) {}
  // The model object, or nullptr.
  Model* M() const { return GetTargetAs<Model>(); }
};

// A new facade of class F over target, attached without ownership; its one
// reference goes to the caller. Null when there is no target.
template <class F>
ole::ComPtr<ole::Dispatch> HandOut(CInternalObject* target) {
  return ole::HandOut<F>(target, 0);
}

// The dispatch exception of the engine's last message: its code is the low 16
// bits of the message number, its description the last message text.
[[noreturn]] void RaiseLastError(const CInternalObject* model);

// Code 12306; its description is string 12306 of the module (none: empty),
// its help context the string number.
ole::DispatchException UnexpectedFailure();

// Runs body under the two handlers of the key lookups: a dispatch exception
// goes on as a new one with its code and description (help context 0); any
// other exception is logged with where and becomes UnexpectedFailure().
template <class F>
auto Guarded(const char* where, F&& body) -> decltype(body()) {
  return ole::GuardedCall(
      where, [](const std::exception& e, const char* at) { ErrorHandler(e, at); }, [] { return UnexpectedFailure(); },
      [&]() -> decltype(body()) {
        try {
          return body();
        } catch (const ole::DispatchException& e) {
          throw ole::DispatchException(e.code(), e.description(), 0);
        }
      });
}

// A VARIANT key lookup: status is the model's result; negative raises the
// engine's last error, otherwise the item found (if any) is handed out.
template <class F>
ole::ComPtr<ole::Dispatch> KeyResult(const CInternalObject* model, int32_t status, CInternalObject* found) {
  if (status < 0) RaiseLastError(model);
  return HandOut<F>(found);
}

// A guarded VARIANT key lookup: lookup(&found, &message) is the model's
// getter over the key; its status and item go through KeyResult.
template <class F, class Found, class Lookup>
ole::ComPtr<ole::Dispatch> GuardedKey(const char* where, const CInternalObject* model, Lookup&& lookup) {
  return Guarded(where, [&] {
    Found* found = nullptr;
    std::string message;
    int32_t status = lookup(&found, &message);
    return KeyResult<F>(model, status, found);
  });
}

// A guarded lookup by number: lookup(&found) is the model's getter.
template <class F, class Found, class Lookup>
ole::ComPtr<ole::Dispatch> GuardedByNum(const char* where, Lookup&& lookup) {
  return Guarded(where, [&] {
    Found* found = nullptr;
    lookup(&found);
    return HandOut<F>(found);
  });
}

// Integers shown as text and texts read as integers (C's atol, kept in 32
// bits).
inline std::string NumText(int32_t v) { return LongToString(v); }
inline int32_t TextNum(const std::string& s) {
  long v = Atol(s);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
inline ole::SCode Sc(int32_t v) { return ole::SCode{v}; }

}  // namespace tolvex::sef
