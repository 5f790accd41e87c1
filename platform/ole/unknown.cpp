/*
 * Answers only IID_IUnknown, handing back the object with one reference added for the caller.
 */
#include "platform/ole/unknown.h"

namespace tolvex::ole {

HResult Unknown::QueryInterface(const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown) {
    AddRef();
    *out = this;
    return S_OK;
  }
  return E_NOINTERFACE;
}

}  // namespace tolvex::ole
