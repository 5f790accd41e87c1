#pragma once
// The facades of the error list: ediErrors over the engine's list and
// ediError over one of its errors.
#include "Tolvex/frame/CmdTargetStub.h"
#include "Tolvex/frame/InternalErrors.h"

namespace tolvex::engine {

class CediError : public CCmdTargetStub {
 public:
  using Self = CediError;
  CediError() : CCmdTargetStub(Map()) {}
  CInternalError* M() const { return GetInternalAs<CInternalError>(); }
  static const ole::DispatchMap& Map();

 protected:
  void OnFinalRelease() override;
};

class CediErrors : public CCmdTargetStub {
 public:
  using Self = CediErrors;
  CediErrors() : CCmdTargetStub(Map()) {}
  CInternalErrors* M() const { return GetInternalAs<CInternalErrors>(); }
  static const ole::DispatchMap& Map();

 protected:
  void OnFinalRelease() override;
};

}  // namespace tolvex::engine
