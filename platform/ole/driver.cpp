/*
 * Holds at most one automation object and forwards calls to it; autoRelease_ decides whether
 * letting go also releases the reference. Replacing the object runs ReleaseDispatch before the new
 * pointer is stored. Calls by id end in Send: InvokeHelper reverses the arguments, InvokeInto
 * names the value of a put, and Send makes the call.
 */
#include "platform/ole/driver.h"

namespace tolvex::ole {

// The copy takes a reference of its own, so it has to release it even when o only borrows the
// object.
DispatchDriver::DispatchDriver(const DispatchDriver& o) : dispatch_(o.dispatch_), autoRelease_(true) {
  if (dispatch_) dispatch_->AddRef();
}

DispatchDriver::DispatchDriver(DispatchDriver&& o) noexcept
    : dispatch_(std::exchange(o.dispatch_, nullptr)), autoRelease_(o.autoRelease_) {}

DispatchDriver& DispatchDriver::operator=(const DispatchDriver& o) {
  if (this != &o) {
    Dispatch* d = o.dispatch_;
    // Taken before the release: when both drivers hold the same object and this one has the last
    // counted reference, releasing first would destroy it.
    if (d) d->AddRef();
    ReleaseDispatch();
    dispatch_ = d;
    autoRelease_ = true;
  }
  return *this;
}

DispatchDriver& DispatchDriver::operator=(DispatchDriver&& o) noexcept {
  if (this != &o) {
    ReleaseDispatch();
    dispatch_ = std::exchange(o.dispatch_, nullptr);
    autoRelease_ = o.autoRelease_;
  }
  return *this;
}

bool DispatchDriver::CreateDispatch(const std::string& progId, HResult* error) {
  // The old object goes first, so a failed creation leaves the driver empty.
  ReleaseDispatch();
  ComPtr<Dispatch> d;
  HResult hr = CreateByProgID(progId, &d);
  if (error) *error = hr;
  if (Failed(hr)) return false;
  AttachDispatch(d.Detach(), true);
  return true;
}

bool DispatchDriver::CreateDispatch(const Guid& clsid, HResult* error) {
  ReleaseDispatch();
  ComPtr<Dispatch> d;
  HResult hr = CreateInstance(clsid, &d);
  if (error) *error = hr;
  if (Failed(hr)) return false;
  AttachDispatch(d.Detach(), true);
  return true;
}

void DispatchDriver::AttachDispatch(Dispatch* d, bool autoRelease) {
  ReleaseDispatch();
  dispatch_ = d;
  autoRelease_ = autoRelease;
}

Dispatch* DispatchDriver::DetachDispatch() { return std::exchange(dispatch_, nullptr); }

void DispatchDriver::ReleaseDispatch() {
  // Cleared before Release, so code that runs during it and comes back here finds an empty driver.
  Dispatch* d = std::exchange(dispatch_, nullptr);
  if (d && autoRelease_) d->Release();
}

Variant DispatchDriver::InvokeHelper(DispId id, uint16_t flags, VarType vtRet, std::vector<Variant> natural) {
  DispParams params;
  params.args.reserve(natural.size());
  // COM wants the last argument first: natural (3, 1) becomes args (1, 3), which puts the value of
  // a put at index 0.
  for (auto it = natural.rbegin(); it != natural.rend(); ++it) params.args.push_back(std::move(*it));
  return InvokeParams(id, flags, vtRet, params);
}

void DispatchDriver::InvokeInto(DispId id, uint16_t flags, VarType vtRet, DispParams& params, Variant& result) {
  // Appended to the caller's params, so each put needs a fresh list.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) params.named.push_back(DISPID_PROPERTYPUT);
  Send(id, flags, vtRet, params, result);
}

void DispatchDriver::Send(DispId id, uint16_t flags, VarType vtRet, const DispParams& params, Variant& result) {
  if (!dispatch_) return;
  ComPtr<Dispatch> keep(dispatch_);  // the call may make the server release this driver
  keep->InvokeForClient(id, flags, params, vtRet, result);
}

DispId DispatchDriver::GetIDOfName(const std::string& name) {
  if (!dispatch_) throw OleException(E_POINTER);
  DispId id = DISPID_UNKNOWN;
  HResult hr = dispatch_->GetIDOfName(name, &id);
  if (Failed(hr)) throw OleException(hr);
  return id;
}

}  // namespace tolvex::ole
