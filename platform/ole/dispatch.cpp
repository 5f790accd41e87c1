/*
 * Runs automation calls from a name or dispatch id down to a C++ member, and delivers events to
 * advised sinks. A call looks up its member in a DispatchMap, has its flags and argument count
 * checked, and then goes through the member's thunk, which converts the arguments. Exceptions
 * become DISP_E_EXCEPTION plus an ExcepInfo on the server side and are turned back into C++
 * exceptions for a client in the same process. A map must be filled before it serves calls, since
 * look-ups return pointers into its member vector and take no lock. Connection points guard their
 * sink list with a mutex but call and release sinks with it unlocked.
 */
#include "platform/ole/dispatch.h"

#include <cstdio>
#include <exception>
#include <iterator>
#include <new>

namespace tolvex::ole {

namespace {

// Folds only A to Z, whatever the locale, and leaves other bytes alone, so UTF-8 text stays
// intact. AddMember and FindByName must fold alike or stored names would not be found.
std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string HexCode(HResult hr) {
  char buf[32];
  // The cast to unsigned keeps the bit pattern of a negative result: DISP_E_OVERFLOW prints as
  // 0x8002000A.
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// Returns DISP_E_EXCEPTION even without an info to fill, so a catch block can return its result
// directly. The 16-bit code stays 0 and scode carries the cause.
HResult FillFailure(ExcepInfo* info, HResult scode, const std::string& text) {
  if (info) {
    info->Clear();
    info->scode = scode;
    info->description = text;
  }
  return DISP_E_EXCEPTION;
}

}  // namespace

// ---------------------------------------------------------------- params

DispParams DispParams::Natural(std::vector<Variant> natural) {
  DispParams p;
  p.args.reserve(natural.size());
  // Walking backwards gives COM order: a, b, c is stored as c, b, a, and Arg(0) reads args[2],
  // which is a again.
  for (auto it = natural.rbegin(); it != natural.rend(); ++it) p.args.push_back(std::move(*it));
  return p;
}

DispParams DispParams::Natural(std::initializer_list<Variant> natural) {
  DispParams p;
  p.args.reserve(natural.size());
  // The elements of an initializer_list are const, so they are copied here, not moved.
  for (auto it = std::rbegin(natural); it != std::rend(natural); ++it) p.args.push_back(*it);
  return p;
}

DispParams DispParams::ForPut(std::vector<Variant> naturalWithValue) {
  DispParams p = Natural(std::move(naturalWithValue));
  // The value was last in natural order and is now args[0], the argument that this single name
  // belongs to. An empty list still gets the name; a DispatchMap then refuses it by its argument
  // count.
  p.named.push_back(DISPID_PROPERTYPUT);
  return p;
}

// ---------------------------------------------------------------- exceptions

DispatchException::DispatchException(int64_t code, std::string description, uint32_t helpContext)
    : std::runtime_error(description),
      code_(static_cast<uint16_t>(code & 0xFFFF)),
      description_(std::move(description)),
      helpContext_(helpContext) {}

// Reverse of Fill: the two together carry an exception across an Invoke without losing a field.
DispatchException DispatchException::FromExcepInfo(const ExcepInfo& info) {
  DispatchException e(info.code, info.description, info.helpContext);
  e.source_ = info.source;
  e.helpFile_ = info.helpFile;
  e.scode_ = info.scode;
  return e;
}

// Writes every field, so nothing of an earlier failure is left even if the caller did not clear
// the info.
void DispatchException::Fill(ExcepInfo* info) const {
  if (!info) return;
  info->code = code_;
  info->source = source_;
  info->description = description_;
  info->helpFile = helpFile_;
  info->helpContext = helpContext_;
  info->scode = scode_;
}

OleException::OleException(HResult sc, const std::string& what)
    : PlatformError(sc, what.empty() ? "automation call failed: " + HexCode(sc) : what) {}

// ---------------------------------------------------------------- Dispatch

HResult Dispatch::FindConnectionPoint(const Guid&, ConnectionPoint** out) {
  // An object without events still nulls *out, so the caller never reads an old pointer.
  if (out) *out = nullptr;
  return CONNECT_E_NOCONNECTION;
}

bool Dispatch::SupportsInterface(const Guid&) const { return false; }

// Each success adds a reference that the caller must release. Apart from IID_IUnknown, every
// interface is answered with a Dispatch pointer, and Advise and FindPoint rely on this when they
// cast the void pointer back.
HResult Dispatch::QueryInterface(const Guid& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown) {
    AddRef();
    *out = static_cast<Unknown*>(this);
    return S_OK;
  }
  if (iid == IID_IDispatch || SupportsInterface(iid) ||
      (iid == IID_IConnectionPointContainer && HasConnectionPoints())) {
    AddRef();
    *out = static_cast<Dispatch*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HResult Dispatch::GetIDOfName(const std::string& name, DispId* id) {
  if (!id) return E_POINTER;
  // Views the one string as a span of length 1, so nothing is copied and exactly one id is
  // written.
  return GetIDsOfNames(std::span<const std::string>(&name, 1), id);
}

// ---------------------------------------------------------------- maps

void DispatchMap::AddMember(Member m) {
  // The position m will have once it is appended. The append comes last because it moves m away,
  // and its id and name are still needed before that.
  size_t index = members_.size();
  // the first member of an id wins
  if (m.id >= 0 && m.id < kDenseIds) {
    const size_t slot = static_cast<size_t>(m.id);
    // Slots hold the index plus one, so the zeros added by resize mean no member. If the first
    // member has id 3, dense_ grows to four slots and dense_[3] becomes 1.
    if (dense_.size() <= slot) dense_.resize(slot + 1, 0);
    if (dense_[slot] == 0) dense_[slot] = static_cast<uint32_t>(index + 1);
  } else {
    // Negative ids and ids from 1024 up go here. As emplace keeps an existing entry, the first
    // member wins here too.
    byId_.emplace(m.id, index);
  }
  // A later member with a taken id is still found by its own name, but the id that name gives runs
  // the first member.
  byName_.emplace(LowerAscii(m.name), index);
  members_.push_back(std::move(m));
}

// Find also comes here for a small id past the end of dense_; byId_ never holds such an id, so the
// answer is null.
const DispatchMap::Member* DispatchMap::FindOther(DispId id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &members_[it->second];
}

const DispatchMap::Member* DispatchMap::FindByName(std::string_view name) const {
  auto it = byName_.find(LowerAscii(name));
  return it == byName_.end() ? nullptr : &members_[it->second];
}

bool DispatchMap::Supports(const Guid& iid) const {
  for (const Guid& g : interfaces_)
    if (g == iid) return true;
  return false;
}

// The array ids must have room for names.size() entries. With the names Import and file, where
// Import has id 4, ids becomes 4 and -1 and the result is DISP_E_UNKNOWNNAME although the member
// was found.
HResult DispatchMap::GetIDsOfNames(std::span<const std::string> names, DispId* ids) const {
  if (!ids) return E_POINTER;
  if (names.empty()) return E_INVALIDARG;
  HResult hr = S_OK;
  const Member* m = FindByName(names[0]);
  ids[0] = m ? m->id : DISPID_UNKNOWN;
  if (!m) hr = DISP_E_UNKNOWNNAME;
  for (size_t i = 1; i < names.size(); ++i) {
    ids[i] = DISPID_UNKNOWN;
    hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

namespace {

// The thunk of a map's member that the call runs (S_OK), or why none runs;
// a put runs without result.
[[gnu::always_inline]] inline HResult MemberThunk(const DispatchMap& map, DispId id, uint16_t flags,
                                                  const DispParams& params, Variant*& result,
                                                  const DispatchMap::Thunk*& thunk) {
  const DispatchMap::Member* m = map.Find(id);
  if (!m) return DISP_E_MEMBERNOTFOUND;
  // Put flags are tested first, so a call that combines put and get flags is treated as a put.
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!m->isProperty || !m->put) return DISP_E_MEMBERNOTFOUND;
    // A put may leave its value unnamed; the value is args[0] either way.
    if (!(params.named.empty() || (params.named.size() == 1 && params.named[0] == DISPID_PROPERTYPUT)))
      return DISP_E_NONAMEDARGS;
    // The setter takes the index arguments plus the value: a property with one index needs exactly
    // two arguments.
    if (params.size() != static_cast<size_t>(m->putIndexCount) + 1) return DISP_E_BADPARAMCOUNT;
    thunk = &m->put;
    if (result) result->Clear();
    // The pointer is passed by reference, so this also changes the caller's copy and the thunk
    // later runs without a result.
    result = nullptr;
  } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
    if (!m->call) return DISP_E_MEMBERNOTFOUND;
    if (!params.named.empty()) return DISP_E_NONAMEDARGS;
    // One required and one optional parameter accept one or two arguments. The thunk can then
    // treat a position past the end as an omitted optional.
    if (params.size() < m->requiredCount || params.size() > m->paramCount) return DISP_E_BADPARAMCOUNT;
    thunk = &m->call;
  } else {
    return DISP_E_MEMBERNOTFOUND;
  }
  return S_OK;
}

// Called in a catch block: the exception being handled as the call's
// failure, described in *excepInfo.
HResult CaughtFailure(ExcepInfo* excepInfo) {
  // Rethrowing lets one function sort the exception for several catch blocks; without an active
  // exception, throw would end the program. The handlers for DispatchException and std::bad_alloc
  // must stand before std::exception, their base, or their own codes would be lost to E_FAIL.
  try {
    throw;
  } catch (const DispatchException& e) {
    if (excepInfo) e.Fill(excepInfo);
    return DISP_E_EXCEPTION;
  } catch (const OleException& e) {
    return FillFailure(excepInfo, e.scode(), e.what());
  } catch (const std::bad_alloc&) {
    return FillFailure(excepInfo, E_OUTOFMEMORY, "out of memory");
  } catch (const std::exception& e) {
    return FillFailure(excepInfo, E_FAIL, e.what());
  } catch (...) {
    return FillFailure(excepInfo, E_UNEXPECTED, "unexpected exception");
  }
}

// The call of a map's member (in line in AutoObject::Invoke as well).
[[gnu::always_inline]] inline HResult InvokeMember(const DispatchMap& map, Dispatch& self, DispId id, uint16_t flags,
                                                   const DispParams& params, Variant* result, ExcepInfo* excepInfo,
                                                   uint32_t* argErr) {
  // Cleared before any check, so a call refused early does not leave the details of a previous
  // failure.
  if (excepInfo) excepInfo->Clear();
  const DispatchMap::Thunk* thunk = nullptr;
  if (const HResult hr = MemberThunk(map, id, flags, params, result, thunk); hr != S_OK) return hr;
  try {
    // A failed argument conversion comes back as an ordinary result, with *argErr set where an
    // argument is to blame; only thrown failures become DISP_E_EXCEPTION.
    return (*thunk)(self, params, result, argErr);
  } catch (...) {
    return CaughtFailure(excepInfo);
  }
}

// FinishClientCall past a plain success.
[[gnu::noinline]] void FinishFailedOrConverted(HResult hr, const ExcepInfo* info, VarType vtRet, Variant& result) {
  // Must come before the general failure test, which would match this code too and throw an
  // OleException without the details.
  if (hr == DISP_E_EXCEPTION) throw DispatchException::FromExcepInfo(info ? *info : ExcepInfo{});
  if (Failed(hr)) throw OleException(hr);
  if (vtRet == VT_EMPTY || vtRet == VT_VARIANT || result.vt() == vtRet) return;
  // Converts in place after the member has run, so a failure here reports an error although the
  // effects of the call remain.
  hr = result.ChangeType(vtRet);
  if (Failed(hr)) throw OleException(hr);
}

// What a client's call gives after the server answered hr (info: the
// exception info, null when the server gave none).
inline void FinishClientCall(HResult hr, const ExcepInfo* info, VarType vtRet, Variant& result) {
  // Success codes other than S_OK also take the slower path, which accepts them and converts the
  // result if needed.
  if (hr == S_OK && (vtRet == VT_EMPTY || vtRet == VT_VARIANT || result.vt() == vtRet)) return;
  FinishFailedOrConverted(hr, info, vtRet, result);
}

// Called in a catch block: what the client of the member that threw gets
// (as through Invoke).
[[noreturn, gnu::noinline]] void ThrowCaught() {
  ExcepInfo info;
  CaughtFailure(&info);  // always DISP_E_EXCEPTION
  // Going through ExcepInfo gives the client one exception type: an OleException from the member
  // arrives as a DispatchException with code 0 and the same scode.
  throw DispatchException::FromExcepInfo(info);
}

bool IsPut(uint16_t flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

}  // namespace

HResult DispatchMap::Invoke(Dispatch& self, DispId id, uint16_t flags, const DispParams& params, Variant* result,
                            ExcepInfo* excepInfo, uint32_t* argErr) const {
  return InvokeMember(*this, self, id, flags, params, result, excepInfo, argErr);
}

// ---------------------------------------------------------------- events

ConnectionPoint::~ConnectionPoint() {
  // The list is swapped out under the lock and released after it, so a sink destroyed by its last
  // Release can call back without meeting a held mutex. Connections made without a reference are
  // dropped without a Release.
  std::vector<Connection> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(sinks_);
  }
  for (const auto& c : left)
    if (c.strong) c.sink->Release();
}

HResult ConnectionPoint::Advise(Unknown* sink, uint32_t* cookie, bool holdReference) {
  // Zeroed before the checks, so a failed Advise leaves 0, which is never a valid cookie.
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  void* p = nullptr;
  if (Failed(sink->QueryInterface(iid_, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
  // Takes over the reference from QueryInterface, so every early return gives it back. Being
  // declared before the lock, d is destroyed after it, and any Release happens with the mutex
  // free.
  ComPtr<Dispatch> d = ComPtr<Dispatch>::Adopt(static_cast<Dispatch*>(p));
  std::lock_guard<std::mutex> lock(mutex_);
  // After 4294967295 the counter wraps to 0 and stays there, so later calls are refused and no
  // cookie is handed out twice.
  if (nextCookie_ == 0) return CONNECT_E_ADVISELIMIT;  // every cookie used
  *cookie = nextCookie_++;
  // Detach passes the reference to the connection; get leaves it with d, which releases it on
  // return.
  Dispatch* raw = holdReference ? d.Detach() : d.get();
  sinks_.push_back(Connection{*cookie, raw, holdReference});
  return S_OK;
}

HResult ConnectionPoint::Unadvise(uint32_t cookie) {
  // A null sink means not found. The entry is copied before erase, because the iterator is invalid
  // afterwards.
  Connection gone{0, nullptr, false};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == cookie) {
        gone = *it;
        sinks_.erase(it);
        break;
      }
    }
  }
  if (!gone.sink) return CONNECT_E_NOCONNECTION;
  // released outside the lock: the sink's destruction may call back
  if (gone.strong) gone.sink->Release();
  return S_OK;
}

size_t ConnectionPoint::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_.size();
}

// The returned pointers hold their own references, so the sinks outlive the lock and a later
// Unadvise.
std::vector<ComPtr<Dispatch>> ConnectionPoint::Connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ComPtr<Dispatch>> r;
  r.reserve(sinks_.size());
  for (const auto& c : sinks_) r.emplace_back(c.sink);
  return r;
}

// Takes the lock for the search only. FireParams asks by cookie, not by sink, because one sink may
// be advised twice and lose just one of its connections.
bool ConnectionPoint::Connected(uint32_t cookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& c : sinks_)
    if (c.cookie == cookie) return true;
  return false;
}

size_t ConnectionPoint::FireParams(DispId id, const DispParams& params) {
  // The copy lets sinks advise and unadvise during the event without touching the list being
  // walked, and its references keep them alive until the event ends. Up to four connections need
  // no allocation for the snapshot.
  InlineVector<std::pair<uint32_t, ComPtr<Dispatch>>, 4> snapshot;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    snapshot.reserve(sinks_.size());
    for (const auto& c : sinks_) snapshot.emplace_back(c.cookie, ComPtr<Dispatch>(c.sink));
  }
  size_t called = 0;
  ExcepInfo info;  // each Invoke clears it first
  for (auto& [cookie, sink] : snapshot) {
    // Only a sink called before can have unadvised a later one.
    if (called > 0 && !Connected(cookie)) continue;
    try {
      uint32_t argErr = 0;
      // The result code is ignored and no result is asked for, so a sink that lacks this id is
      // passed over without stopping the event.
      sink->Invoke(id, DISPATCH_METHOD, params, nullptr, &info, &argErr);
    } catch (...) {
      // a failing sink does not stop the others
    }
    // Counts sinks that failed as well. With A, B and C advised and A unadvising B, the count is
    // 2.
    ++called;
  }
  return called;
}

// The connection point is owned by the object it came from, so the caller must keep *container for
// as long as it uses *cp.
static HResult FindPoint(Unknown* source, const Guid& iid, ComPtr<Dispatch>* container, ConnectionPoint** cp) {
  if (!source) return E_POINTER;
  void* p = nullptr;
  HResult hr = source->QueryInterface(IID_IConnectionPointContainer, &p);
  // A success without a pointer counts as a missing interface, so the cast below never gets null.
  if (Failed(hr) || !p) return Failed(hr) ? hr : E_NOINTERFACE;
  *container = ComPtr<Dispatch>::Adopt(static_cast<Dispatch*>(p));
  return (*container)->FindConnectionPoint(iid, cp);
}

HResult ConnectionAdvise(Unknown* source, const Guid& iid, Unknown* sink, bool refCount, uint32_t* cookie) {
  if (cookie) *cookie = 0;
  if (!sink || !cookie) return E_POINTER;
  ComPtr<Dispatch> container;
  ConnectionPoint* cp = nullptr;
  HResult hr = FindPoint(source, iid, &container, &cp);
  if (Failed(hr)) return hr;
  return cp->Advise(sink, cookie, refCount);
}

// The cookie alone selects the connection; sink is only checked for null. The connection remembers
// whether it holds a reference, so the flag is not consulted.
HResult ConnectionUnadvise(Unknown* source, const Guid& iid, Unknown* sink, bool, uint32_t cookie) {
  if (!sink) return E_POINTER;
  ComPtr<Dispatch> container;
  ConnectionPoint* cp = nullptr;
  HResult hr = FindPoint(source, iid, &container, &cp);
  if (Failed(hr)) return hr;
  return cp->Unadvise(cookie);
}

// ---------------------------------------------------------------- AutoObject

HResult AutoObject::GetIDsOfNames(std::span<const std::string> names, DispId* ids) {
  return map_->GetIDsOfNames(names, ids);
}

// A reference taken at count zero would bring the count to zero a second time when dropped, hence
// the null pointer during destruction.
HResult AutoObject::Invoke(DispId id, uint16_t flags, const DispParams& params, Variant* result, ExcepInfo* excepInfo,
                           uint32_t* argErr) {
  // A member may release the caller's last reference: hold one for the call
  // (not while the object is already being destroyed).
  ComPtr<AutoObject> keep(RefCount() > 0 ? this : nullptr);
  return InvokeMember(*map_, *this, id, flags, params, result, excepInfo, argErr);
}

void Dispatch::InvokeForClient(DispId id, uint16_t flags, const DispParams& params, VarType vtRet, Variant& result) {
  ExcepInfo info;
  uint32_t argErr = 0;
  // No result is passed when none is wanted or for a put. Invoke reports failures by code, and
  // FinishClientCall turns them into exceptions.
  const HResult hr = Invoke(id, flags, params, (vtRet == VT_EMPTY || IsPut(flags)) ? nullptr : &result, &info, &argErr);
  FinishClientCall(hr, &info, vtRet, result);
}

void AutoObject::InvokeForClient(DispId id, uint16_t flags, const DispParams& params, VarType vtRet, Variant& result) {
  // As Dispatch::InvokeForClient over Invoke: the exception info is made
  // only for a member that failed. The calling driver holds the reference
  // that keeps this object for the call.
  Variant* out = (vtRet == VT_EMPTY || IsPut(flags)) ? nullptr : &result;
  const DispatchMap::Thunk* thunk = nullptr;
  // May null out for a put. A refusal skips the thunk and reaches FinishClientCall as an ordinary
  // failure, thrown as OleException.
  HResult hr = MemberThunk(*map_, id, flags, params, out, thunk);
  if (hr == S_OK) {
    uint32_t argErr = 0;
    try {
      hr = (*thunk)(*this, params, out, &argErr);
    } catch (...) {
      // Never returns, so the null exception info passed below loses no details of a thrown
      // failure.
      ThrowCaught();
    }
  }
  FinishClientCall(hr, nullptr, vtRet, result);
}

HResult AutoObject::FindConnectionPoint(const Guid& iid, ConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const auto& cp : points_) {
    if (cp->iid() == iid) {
      *out = cp.get();
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

// Like FindConnectionPoint, but reports absence as null and lets GUID_NULL stand for the first
// point added, which FireEvent uses.
ConnectionPoint* AutoObject::GetConnectionPoint(const Guid& iid) const {
  for (const auto& cp : points_)
    if (iid == GUID_NULL || cp->iid() == iid) return cp.get();
  return nullptr;
}

bool AutoObject::SupportsInterface(const Guid& iid) const { return map_->Supports(iid); }

ConnectionPoint& AutoObject::AddConnectionPoint(const Guid& eventIid) {
  // Each point has its own allocation, so references and pointers handed out stay valid while
  // points_ grows. If an id is added twice, look-ups find the first.
  points_.push_back(std::make_unique<ConnectionPoint>(this, eventIid));
  return *points_.back();
}

HResult InvokeByName(Dispatch* d, const std::string& name, uint16_t flags, std::vector<Variant> natural,
                     Variant* result, ExcepInfo* excepInfo) {
  if (!d) return E_POINTER;
  DispId id = DISPID_UNKNOWN;
  HResult hr = d->GetIDOfName(name, &id);
  // A name that fails to resolve returns before Invoke, leaving *result and *excepInfo as the
  // caller had them.
  if (Failed(hr)) return hr;
  // For a put, the last element of natural is the new value and those before it are the index
  // arguments.
  DispParams params = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
                          ? DispParams::ForPut(std::move(natural))
                          : DispParams::Natural(std::move(natural));
  uint32_t argErr = 0;
  return d->Invoke(id, flags, params, result, excepInfo, &argErr);
}

}  // namespace tolvex::ole
