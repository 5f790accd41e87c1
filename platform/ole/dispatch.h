#pragma once
// Automation objects: IDispatch calls by name and by dispatch id, dispatch
// tables, dispatch exceptions and connection points (events).
//
// Declaring a server class
// ------------------------
// A class derives from AutoObject and gives it a DispatchMap built once with
// DispatchMapBuilder<Class>. Each member gets the dispatch id of its 1-based
// position in the builder (properties and methods counted alike, in the
// order written), unless the member is given an id of its own; an explicit id
// still takes a position. Name look-up is ASCII case-insensitive and takes the
// first member of that name.
//
//   class CsefEngine : public ole::AutoObject {
//    public:
//     CsefEngine() : AutoObject(Map()) { AddConnectionPoint(kEventsIid); }
//     static const ole::DispatchMap& Map();
//     ole::ComPtr<ole::Dispatch> GetSegmentTable();
//     std::string GetDirectory() const;
//     void SetDirectory(const std::string& folder);
//     int16_t GetOption(int16_t id);
//     void SetOption(int16_t id, int16_t value);
//     int32_t Import(const std::string& file);
//   };
//
//   const ole::DispatchMap& CsefEngine::Map() {
//     static const ole::DispatchMap map =
//         ole::DispatchMapBuilder<CsefEngine>({kDispatchIid})
//             .Method("GetSegmentTable", &CsefEngine::GetSegmentTable)       // id 1
//             .Property("WorkingDirectory", &CsefEngine::GetDirectory,
//                       &CsefEngine::SetDirectory)                          // id 2
//             .Property("Option", &CsefEngine::GetOption,
//                       &CsefEngine::SetOption)                             // id 3, indexed
//             .Method("Import", &CsefEngine::Import)                        // id 4
//             .PropertyGet("Count", [](CsefEngine&) { return int32_t(0); })
//             .Build();
//     return map;
//   }
//
// Members are member-function pointers or callables taking (Class&, args...).
// Parameter types: int16_t (I2), int32_t (I4), double (R8), bool (BOOL),
// std::string / const std::string& (BSTR), Variant / const Variant& (any
// value as given, by-reference values included), Dispatch* (an object,
// borrowed for the call), and std::optional<X> of the value types for
// optional trailing parameters. Result types: void, the same value types,
// Variant, SCode (VT_ERROR) and ComPtr<X> for objects; the reference in the
// returned ComPtr goes to the caller (create a facade with MakeObject and
// return it: its one reference is the caller's).
//
// Indexed properties: the getter takes the index arguments, the setter the
// same index arguments followed by the new value. A property without setter
// is read-only: a put on it gives DISP_E_MEMBERNOTFOUND.
//
// What Invoke answers: unknown id DISP_E_MEMBERNOTFOUND; a put on a method or
// a read-only property DISP_E_MEMBERNOTFOUND; a method may be called with
// DISPATCH_METHOD or DISPATCH_PROPERTYGET, a property read with either;
// wrong argument count DISP_E_BADPARAMCOUNT; an argument that ChangeType
// cannot convert DISP_E_TYPEMISMATCH (or DISP_E_OVERFLOW) with *argErr set to
// its DispParams index; an omitted (missing) argument for a parameter that is
// not optional DISP_E_PARAMNOTOPTIONAL; named arguments other than the put
// value DISP_E_NONAMEDARGS. A DispatchException thrown by the member becomes
// DISP_E_EXCEPTION with its code, description and help context in the
// ExcepInfo; an OleException becomes DISP_E_EXCEPTION with its scode; any
// other std::exception DISP_E_EXCEPTION with E_FAIL and its text. Nothing
// escapes Invoke.
//
// Argument order: DispParams::args is in COM order, the LAST argument first
// (args[0] is the put value of a property put). DispParams::Natural() builds
// it from arguments written first to last and Arg(i) reads argument i in
// natural order; the member functions of a map, DispatchDriver and
// ConnectionPoint::Fire all take their arguments in natural order.
//
// An object of a server module holds a ModuleLock for its lifetime, so the
// module stays loaded while it lives. To act on the last release (a log
// line), override OnFinalRelease and call AutoObject::OnFinalRelease. The
// client side is DispatchDriver (driver.h); creation by ProgID, the class
// table and registration are in classes.h.
//
// Events: the class adds a connection point per outgoing interface and fires
// with FireEvent(dispid, args...) (natural order); each advised sink gets a
// method call, in advise order, on the caller's thread. A sink is any
// Dispatch that answers the event interface id (an AutoObject whose map
// lists that id, or a Dispatch overriding SupportsInterface). One sink's
// failure does not stop the others; sinks may call back into the source and
// advise or unadvise while an event is delivered.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/errors.h"
#include "platform/ole/variant.h"

namespace tolvex::ole {

inline constexpr DispId DISPID_UNKNOWN = -1;
inline constexpr DispId DISPID_VALUE = 0;
inline constexpr DispId DISPID_PROPERTYPUT = -3;
inline constexpr DispId DISPID_NEWENUM = -4;

inline constexpr uint16_t DISPATCH_METHOD = 1;
inline constexpr uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr uint16_t DISPATCH_PROPERTYPUTREF = 8;

// A vector that keeps its first N elements in place (no allocation for the
// argument lists of ordinary calls).
template <class T, size_t N>
class InlineVector {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;

  InlineVector() noexcept = default;
  InlineVector(std::initializer_list<T> items) { Append(items.begin(), items.end()); }
  InlineVector(const InlineVector& o) { Append(o.begin(), o.end()); }
  InlineVector(InlineVector&& o) noexcept { Take(std::move(o)); }
  InlineVector& operator=(const InlineVector& o) {
    if (this != &o) {
      clear();
      Append(o.begin(), o.end());
    }
    return *this;
  }
  InlineVector& operator=(InlineVector&& o) noexcept {
    if (this != &o) {
      Free();
      Take(std::move(o));
    }
    return *this;
  }
  InlineVector& operator=(std::initializer_list<T> items) {
    clear();
    Append(items.begin(), items.end());
    return *this;
  }
  ~InlineVector() { Free(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& front() { return data_[0]; }
  const T& front() const { return data_[0]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  template <class... A>
  T& emplace_back(A&&... args) {
    if (size_ == capacity_) Grow(capacity_ * 2);
    T* p = new (data_ + size_) T(std::forward<A>(args)...);
    ++size_;
    return *p;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() { data_[--size_].~T(); }
  // Removes the element at pos, the later ones moving up one place.
  T* erase(T* pos) {
    for (T* p = pos; p + 1 != end(); ++p) *p = std::move(p[1]);
    pop_back();
    return pos;
  }
  void clear() {
    while (size_ > 0) pop_back();
  }

  friend bool operator==(const InlineVector& a, const InlineVector& b) {
    if (a.size_ != b.size_) return false;
    for (size_t i = 0; i < a.size_; ++i)
      if (!(a.data_[i] == b.data_[i])) return false;
    return true;
  }

 private:
  T* Inline() { return reinterpret_cast<T*>(inline_); }
  template <class It>
  void Append(It first, It last) {
    reserve(size_ + static_cast<size_t>(last - first));
    for (; first != last; ++first) emplace_back(*first);
  }
  void Grow(size_t n) {
    T* fresh = static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    for (size_t i = 0; i < size_; ++i) {
      new (fresh + i) T(std::move(data_[i]));
      data_[i].~T();
    }
    if (data_ != Inline()) ::operator delete(data_, std::align_val_t(alignof(T)));
    data_ = fresh;
    capacity_ = n;
  }
  void Free() {
    clear();
    if (data_ != Inline()) ::operator delete(data_, std::align_val_t(alignof(T)));
    data_ = Inline();
    capacity_ = N;
  }
  // Leaves o empty; this is empty and inline before.
  void Take(InlineVector&& o) {
    if (o.data_ != o.Inline()) {
      data_ = std::exchange(o.data_, o.Inline());
      size_ = std::exchange(o.size_, 0);
      capacity_ = std::exchange(o.capacity_, N);
      return;
    }
    for (size_t i = 0; i < o.size_; ++i) emplace_back(std::move(o.data_[i]));
    o.clear();
  }

  alignas(T) unsigned char inline_[N * sizeof(T)];
  T* data_ = Inline();
  size_t size_ = 0;
  size_t capacity_ = N;
};

struct DispParams {
  InlineVector<Variant, 8> args;  // COM order: args[0] is the last argument
  InlineVector<DispId, 2> named;  // DISPID_PROPERTYPUT for the value of a put

  size_t size() const { return args.size(); }
  // Argument i in natural order (0 = first argument).
  const Variant& Arg(size_t i) const { return args[args.size() - 1 - i]; }
  // From arguments written first to last.
  static DispParams Natural(std::vector<Variant> natural);
  static DispParams Natural(std::initializer_list<Variant> natural);
  // A property put: index arguments then the value, first to last; the
  // value is named DISPID_PROPERTYPUT.
  static DispParams ForPut(std::vector<Variant> naturalWithValue);
  // From arguments written first to last, each made a Variant in place.
  template <class... A>
  static DispParams Of(A&&... natural) {
    DispParams p;
    if constexpr (sizeof...(A) > 0)
      p.PushReversed(std::forward_as_tuple(std::forward<A>(natural)...), std::make_index_sequence<sizeof...(A)>{});
    return p;
  }

 private:
  template <class Tuple, size_t... I>
  void PushReversed(Tuple&& natural, std::index_sequence<I...>) {
    constexpr size_t n = sizeof...(I);
    (args.emplace_back(std::get<n - 1 - I>(std::move(natural))), ...);
  }
};

struct ExcepInfo {
  uint16_t code = 0;  // wCode
  std::string source;
  std::string description;
  std::string helpFile;
  uint32_t helpContext = 0;
  HResult scode = 0;
  void Clear() {
    code = 0;
    source.clear();
    description.clear();
    helpFile.clear();
    helpContext = 0;
    scode = 0;
  }
};

// The dispatch exception, thrown by a server member and by DispatchDriver
// when a call ends in DISP_E_EXCEPTION. The code is the 16-bit error code
// (only the low 16 bits of the number given are kept).
class DispatchException : public std::runtime_error {
 public:
  DispatchException(int64_t code, std::string description, uint32_t helpContext = 0);
  static DispatchException FromExcepInfo(const ExcepInfo& info);

  uint16_t code() const { return code_; }
  const std::string& description() const { return description_; }
  uint32_t helpContext() const { return helpContext_; }
  const std::string& source() const { return source_; }
  const std::string& helpFile() const { return helpFile_; }
  HResult scode() const { return scode_; }
  DispatchException& WithSource(std::string s) {
    source_ = std::move(s);
    return *this;
  }
  DispatchException& WithScode(HResult sc) {
    scode_ = sc;
    return *this;
  }
  void Fill(ExcepInfo* info) const;

 private:
  uint16_t code_;
  std::string description_;
  uint32_t helpContext_;
  std::string source_;
  std::string helpFile_;
  HResult scode_ = 0;
};
using OleDispatchException = DispatchException;

// A failed automation call that carries only its HRESULT (the client side
// throws it for every failure but DISP_E_EXCEPTION).
class OleException : public PlatformError {
 public:
  explicit OleException(HResult sc, const std::string& what = std::string());
  HResult scode() const { return code(); }
};

// A VT_ERROR result of a member (the SCODE result type).
struct SCode {
  HResult value = S_OK;
};

class ConnectionPoint;
class Facade;

class Dispatch : public Unknown {
 public:
  // names[0] is the member; further names (parameter names) are not
  // supported and come back DISPID_UNKNOWN with DISP_E_UNKNOWNNAME.
  virtual HResult GetIDsOfNames(std::span<const std::string> names, DispId* ids) = 0;
  virtual HResult Invoke(DispId id, uint16_t flags, const DispParams& params, Variant* result, ExcepInfo* excepInfo,
                         uint32_t* argErr) = 0;
  // The call of a client in this process (DispatchDriver, which holds a
  // reference for it): Invoke, then DISP_E_EXCEPTION throws
  // DispatchException from the exception info, any other failure
  // OleException, and the result is converted to vtRet (VT_EMPTY: no result
  // wanted, VT_VARIANT: as given; a put gives none).
  virtual void InvokeForClient(DispId id, uint16_t flags, const DispParams& params, VarType vtRet, Variant& result);
  // IConnectionPointContainer::FindConnectionPoint. *out is owned by this
  // object and valid while it lives.
  virtual HResult FindConnectionPoint(const Guid& iid, ConnectionPoint** out);

  HResult QueryInterface(const Guid& iid, void** out) override;
  HResult GetIDOfName(const std::string& name, DispId* id);
  // This object as a facade (facade.h), or null: what dynamic_cast to
  // Facade gives, without the search.
  virtual Facade* AsFacade() { return nullptr; }

 protected:
  // Interface ids answered as this Dispatch besides IID_IDispatch.
  virtual bool SupportsInterface(const Guid& iid) const;
  virtual bool HasConnectionPoints() const { return false; }
};

// ---------------------------------------------------------------- maps

// The call of one member: a plain function over the member pointer or
// callable it keeps (in place when small and trivially copyable).
class DispatchThunk {
 public:
  using Fn = HResult (*)(void* callable, Dispatch& self, const DispParams& params, Variant* result, uint32_t* argErr);

  DispatchThunk() = default;
  template <class F>
  DispatchThunk(Fn fn, F callable) : fn_(fn) {
    if constexpr (kInPlace<F>) {
      new (buffer_) F(callable);
    } else {
      auto held = std::make_shared<F>(std::move(callable));
      held_ = held;
      heap_ = held.get();
    }
  }

  HResult operator()(Dispatch& self, const DispParams& params, Variant* result, uint32_t* argErr) const {
    return fn_(heap_ ? heap_ : static_cast<void*>(buffer_), self, params, result, argErr);
  }
  explicit operator bool() const { return fn_ != nullptr; }

 private:
  static constexpr size_t kBufferSize = 2 * sizeof(void*);
  template <class F>
  static constexpr bool kInPlace = std::is_trivially_copyable_v<F> && sizeof(F) <= kBufferSize &&
                                   alignof(F) <= alignof(void*);

  Fn fn_ = nullptr;
  alignas(void*) mutable unsigned char buffer_[kBufferSize] = {};
  void* heap_ = nullptr;
  std::shared_ptr<void> held_;  // a callable not kept in place
};

class DispatchMap {
 public:
  using Thunk = DispatchThunk;
  struct Member {
    std::string name;
    DispId id = DISPID_UNKNOWN;
    bool isProperty = false;
    // Parameters of the method or getter (property puts take one more).
    uint16_t paramCount = 0;
    uint16_t requiredCount = 0;
    uint16_t putIndexCount = 0;  // index parameters of the setter
    VarType resultType = VT_EMPTY;
    std::vector<VarType> paramTypes;  // VT_VARIANT for any value
    Thunk call;                       // method or property get; empty for a write-only property
    Thunk put;                        // property put; empty for a read-only property
  };

  DispatchMap() = default;

  HResult GetIDsOfNames(std::span<const std::string> names, DispId* ids) const;
  HResult Invoke(Dispatch& self, DispId id, uint16_t flags, const DispParams& params, Variant* result,
                 ExcepInfo* excepInfo, uint32_t* argErr) const;

  const Member* Find(DispId id) const {
    if (id >= 0 && id < static_cast<DispId>(dense_.size())) {
      const uint32_t slot = dense_[static_cast<size_t>(id)];
      return slot ? &members_[slot - 1] : nullptr;
    }
    return FindOther(id);
  }
  const Member* FindByName(std::string_view name) const;
  const std::vector<Member>& members() const { return members_; }
  const std::vector<Guid>& interfaces() const { return interfaces_; }
  bool Supports(const Guid& iid) const;

  // Used by DispatchMapBuilder.
  void AddMember(Member m);
  void SetInterfaces(std::vector<Guid> iids) { interfaces_ = std::move(iids); }

 private:
  const Member* FindOther(DispId id) const;
  static constexpr DispId kDenseIds = 1024;  // ids 0 to 1023 are found by index

  std::vector<Member> members_;
  std::vector<Guid> interfaces_;
  std::vector<uint32_t> dense_;                     // id → member index + 1 (0: none)
  std::unordered_map<DispId, size_t> byId_;         // the other ids
  std::unordered_map<std::string, size_t> byName_;  // lower-case name → first member
};

namespace detail {

template <class...>
inline constexpr bool kAlwaysFalse = false;

template <class... P>
struct TypeList {
  static constexpr size_t size = sizeof...(P);
};

// Signature of a member: Self, Ret, Params.
template <class F, class = void>
struct MemberSig;
#define TOLVEX_OLE_PMF_SIG(QUAL)                 \
  template <class R, class C, class... P>        \
  struct MemberSig<R (C::*)(P...) QUAL> {        \
    using Self = C;                              \
    using Ret = R;                               \
    using Params = TypeList<P...>;               \
    static constexpr bool kMemberPointer = true; \
  };
TOLVEX_OLE_PMF_SIG()
TOLVEX_OLE_PMF_SIG(const)
TOLVEX_OLE_PMF_SIG(noexcept)
TOLVEX_OLE_PMF_SIG(const noexcept)
#undef TOLVEX_OLE_PMF_SIG

template <class Op>
struct CallOperatorSig;
#define TOLVEX_OLE_OP_SIG(QUAL)                    \
  template <class R, class L, class S, class... P> \
  struct CallOperatorSig<R (L::*)(S, P...) QUAL> { \
    using Self = std::remove_cvref_t<S>;           \
    using Ret = R;                                 \
    using Params = TypeList<P...>;                 \
    static constexpr bool kMemberPointer = false;  \
  };
TOLVEX_OLE_OP_SIG()
TOLVEX_OLE_OP_SIG(const)
TOLVEX_OLE_OP_SIG(noexcept)
TOLVEX_OLE_OP_SIG(const noexcept)
#undef TOLVEX_OLE_OP_SIG

template <class R, class S, class... P>
struct MemberSig<R (*)(S, P...), void> {
  using Self = std::remove_cvref_t<S>;
  using Ret = R;
  using Params = TypeList<P...>;
  static constexpr bool kMemberPointer = false;
};

template <class F>
struct MemberSig<F, std::void_t<decltype(&F::operator())>> : CallOperatorSig<decltype(&F::operator())> {};

// Parameter conversion.
template <class P, class = void>
struct ParamConv {
  static_assert(kAlwaysFalse<P>,
                "automation parameter types: int16_t, int32_t, double, bool, std::string, Variant, "
                "Dispatch*, std::optional<value type>");
};

// The value of a variant of type VT.
template <class V, VarType VT>
void TakeValue(const Variant& from, V& out) {
  if constexpr (VT == VT_I2)
    out = from.i2();
  else if constexpr (VT == VT_I4)
    out = from.i4();
  else if constexpr (VT == VT_R8)
    out = from.r8();
  else if constexpr (VT == VT_BOOL)
    out = from.boolVal();
  else if constexpr (VT == VT_BSTR)
    out = from.bstr();
}

// Reads through ChangeType (kept out of line: the caller's variant mostly
// has the type already).
template <class V, VarType VT>
[[gnu::noinline]] HResult ConvertValue(const Variant& v, V& out) {
  Variant c;
  HResult hr = v.ChangeType(VT, &c);
  if (Failed(hr)) return hr;
  TakeValue<V, VT>(c, out);
  return S_OK;
}

// Reads a value of type VT: straight from a variant of that type, else
// through ChangeType.
template <class V, VarType VT>
HResult ReadValue(const Variant& v, V& out) {
  if (v.vt() != VT) return ConvertValue<V, VT>(v, out);
  TakeValue<V, VT>(v, out);
  return S_OK;
}

template <class V, VarType VT>
struct ValueConv {
  using Stored = V;
  using Owned = V;
  static constexpr VarType kType = VT;
  static constexpr bool kOptional = false;
  static constexpr bool kTakesMissing = false;
  static HResult From(const Variant& v, Stored& out) { return ReadValue<V, VT>(v, out); }
  static HResult Read(const Variant& v, Owned& out) { return ReadValue<V, VT>(v, out); }
  static Stored& Pass(Stored& s) { return s; }
};

template <>
struct ParamConv<int16_t> : ValueConv<int16_t, VT_I2> {};
template <>
struct ParamConv<int32_t> : ValueConv<int32_t, VT_I4> {};
template <>
struct ParamConv<double> : ValueConv<double, VT_R8> {};
template <>
struct ParamConv<bool> : ValueConv<bool, VT_BOOL> {};

// A text argument: the caller's string when the argument is a BSTR, else
// the converted text.
template <>
struct ParamConv<std::string> {
  struct Stored {
    const std::string* text = nullptr;
    std::string converted;
  };
  using Owned = std::string;
  static constexpr VarType kType = VT_BSTR;
  static constexpr bool kOptional = false;
  static constexpr bool kTakesMissing = false;
  [[gnu::always_inline]] static HResult From(const Variant& v, Stored& out) {
    if (v.vt() == VT_BSTR) {
      out.text = &v.bstr();
      return S_OK;
    }
    return Convert(v, out);
  }
  [[gnu::noinline]] static HResult Convert(const Variant& v, Stored& out) {
    HResult hr = ReadValue<std::string, VT_BSTR>(v, out.converted);
    out.text = &out.converted;
    return hr;
  }
  static HResult Read(const Variant& v, Owned& out) { return ReadValue<std::string, VT_BSTR>(v, out); }
  static const std::string& Pass(Stored& s) { return *s.text; }
};

// Any value, as the caller gave it (not copied).
template <>
struct ParamConv<Variant> {
  using Stored = const Variant*;
  using Owned = Variant;
  static constexpr VarType kType = VT_VARIANT;
  static constexpr bool kOptional = false;
  static constexpr bool kTakesMissing = true;
  static HResult From(const Variant& v, Stored& out) {
    out = &v;
    return S_OK;
  }
  static HResult Read(const Variant& v, Owned& out) {
    out = v;
    return S_OK;
  }
  static const Variant& Pass(Stored& s) { return *s; }
};

template <>
struct ParamConv<Dispatch*> {
  using Stored = ComPtr<Dispatch>;
  using Owned = Stored;
  static constexpr VarType kType = VT_DISPATCH;
  static constexpr bool kOptional = false;
  static constexpr bool kTakesMissing = false;
  static HResult From(const Variant& v, Stored& out) {
    if (v.vt() == VT_DISPATCH) {
      out = ComPtr<Dispatch>(v.dispatch());
      return S_OK;
    }
    Variant c;
    HResult hr = v.ChangeType(VT_DISPATCH, &c);
    if (Failed(hr)) return hr;
    out = ComPtr<Dispatch>(c.dispatch());
    return S_OK;
  }
  static HResult Read(const Variant& v, Owned& out) { return From(v, out); }
  static Dispatch* Pass(Stored& s) { return s.get(); }
};

template <class X>
struct ParamConv<std::optional<X>> {
  using Inner = ParamConv<X>;
  using Stored = std::optional<typename Inner::Owned>;
  using Owned = Stored;
  static constexpr VarType kType = Inner::kType;
  static constexpr bool kOptional = true;
  static constexpr bool kTakesMissing = false;
  static HResult From(const Variant& v, Stored& out) {
    typename Inner::Owned s{};
    HResult hr = Inner::Read(v, s);
    if (Failed(hr)) return hr;
    out = std::move(s);
    return S_OK;
  }
  static HResult Read(const Variant& v, Owned& out) { return From(v, out); }
  static Stored& Pass(Stored& s) { return s; }
};

// Result conversion.
template <class R, class = void>
struct ResultConv {
  static_assert(kAlwaysFalse<R>,
                "automation result types: void, int16_t, int32_t, double, bool, std::string, Variant, "
                "SCode, ComPtr<object> (a raw Dispatch* result is not allowed: return a ComPtr)");
};
template <>
struct ResultConv<void> {
  static constexpr VarType kType = VT_EMPTY;
};
template <class V, VarType VT>
struct ValueResult {
  static constexpr VarType kType = VT;
  static void Put(Variant& out, V v) {
    if constexpr (std::is_same_v<V, Variant>)
      out = std::move(v);
    else
      out.SetValue(std::move(v));
  }
};
template <>
struct ResultConv<int16_t> : ValueResult<int16_t, VT_I2> {};
template <>
struct ResultConv<int32_t> : ValueResult<int32_t, VT_I4> {};
template <>
struct ResultConv<double> : ValueResult<double, VT_R8> {};
template <>
struct ResultConv<bool> : ValueResult<bool, VT_BOOL> {};
template <>
struct ResultConv<std::string> : ValueResult<std::string, VT_BSTR> {};
template <>
struct ResultConv<Variant> : ValueResult<Variant, VT_VARIANT> {};
template <>
struct ResultConv<SCode> {
  static constexpr VarType kType = VT_ERROR;
  static void Put(Variant& out, SCode s) { out.SetError(s.value); }
};
template <class X>
struct ResultConv<ComPtr<X>, std::enable_if_t<std::is_convertible_v<X*, Dispatch*>>> {
  static constexpr VarType kType = VT_DISPATCH;
  static void Put(Variant& out, ComPtr<X> p) { out = Variant::Adopt(static_cast<Dispatch*>(p.Detach())); }
};

template <class P>
using ConvOf = ParamConv<std::remove_cvref_t<P>>;

template <class List>
struct ParamInfo;
template <class... P>
struct ParamInfo<TypeList<P...>> {
  static constexpr size_t kCount = sizeof...(P);
  static constexpr size_t Required() {
    constexpr bool opt[] = {ConvOf<P>::kOptional..., false};
    size_t n = kCount;
    while (n > 0 && opt[n - 1]) --n;
    return n;
  }
  static constexpr bool OptionalOnlyTrailing() {
    constexpr bool opt[] = {ConvOf<P>::kOptional..., false};
    bool seen = false;
    for (size_t i = 0; i < kCount; ++i) {
      if (opt[i])
        seen = true;
      else if (seen)
        return false;
    }
    return true;
  }
  static std::vector<VarType> Types() { return {ConvOf<P>::kType...}; }
};

// Converts argument i (natural order) of the call into its stored form:
// the whole rule (count, missing values, references, conversions).
template <class P>
[[gnu::noinline]] HResult ConvertArgFully(const DispParams& params, size_t i, typename ConvOf<P>::Stored& out,
                                          uint32_t* argErr) {
  using C = ConvOf<P>;
  const size_t n = params.args.size();
  if (i >= n) {
    if constexpr (C::kOptional)
      return S_OK;
    else
      return DISP_E_BADPARAMCOUNT;
  }
  const Variant& v = params.args[n - 1 - i];
  const bool missing = v.IsMissing() || (v.IsByRef() && v.Deref().IsMissing());
  if (missing && !C::kTakesMissing) {
    if constexpr (C::kOptional) return S_OK;
    if (argErr) *argErr = static_cast<uint32_t>(n - 1 - i);
    return DISP_E_PARAMNOTOPTIONAL;
  }
  HResult hr = C::From(v, out);
  if (Failed(hr) && argErr) *argErr = static_cast<uint32_t>(n - 1 - i);
  return hr;
}

// The same, with the common case in line: an argument given with exactly
// the parameter's type (never missing nor by reference), or any value for a
// Variant parameter, is taken as it is, as the whole rule takes it.
template <class P>
[[gnu::always_inline]] inline HResult ConvertArg(const DispParams& params, size_t i, typename ConvOf<P>::Stored& out,
                                                 uint32_t* argErr) {
  using C = ConvOf<P>;
  using Q = std::remove_cvref_t<P>;
  constexpr bool kPlainValue = std::is_same_v<Q, int16_t> || std::is_same_v<Q, int32_t> || std::is_same_v<Q, double> ||
                               std::is_same_v<Q, bool> || std::is_same_v<Q, std::string>;
  constexpr bool kAnyValue = std::is_same_v<Q, Variant>;
  if constexpr (kPlainValue || kAnyValue) {
    const size_t n = params.args.size();
    if (i < n) {
      const Variant& v = params.args[n - 1 - i];
      if constexpr (kAnyValue) {
        return C::From(v, out);
      } else if (v.vt() == C::kType) {
        return C::From(v, out);
      }
    }
  }
  return ConvertArgFully<P>(params, i, out, argErr);
}

template <class T, class F, class Sig, class... P, size_t... I>
HResult CallWith(F& fn, Dispatch& self, const DispParams& params, Variant* result, uint32_t* argErr, TypeList<P...>,
                 std::index_sequence<I...>) {
  (void)params;
  (void)argErr;
  std::tuple<typename ConvOf<P>::Stored...> stored{};
  HResult hr = S_OK;
  ((hr = Succeeded(hr) ? ConvertArg<P>(params, I, std::get<I>(stored), argErr) : hr), ...);
  if (Failed(hr)) return hr;
  T& obj = static_cast<T&>(self);
  auto invoke = [&]() -> decltype(auto) {
    if constexpr (Sig::kMemberPointer)
      return (obj.*fn)(ConvOf<P>::Pass(std::get<I>(stored))...);
    else
      return fn(obj, ConvOf<P>::Pass(std::get<I>(stored))...);
  };
  using R = std::remove_cvref_t<typename Sig::Ret>;
  if constexpr (std::is_void_v<R>) {
    invoke();
    if (result) result->Clear();
  } else if (result) {
    ResultConv<R>::Put(*result, invoke());
  } else {
    (void)invoke();
  }
  return S_OK;
}

template <class T, class F>
HResult CallThunk(void* callable, Dispatch& self, const DispParams& params, Variant* result, uint32_t* argErr) {
  using Sig = MemberSig<F>;
  using Params = typename Sig::Params;
  return CallWith<T, F, Sig>(*static_cast<F*>(callable), self, params, result, argErr, Params{},
                             std::make_index_sequence<Params::size>{});
}

template <class T, class F>
DispatchMap::Thunk MakeThunk(F fn) {
  using Sig = MemberSig<F>;
  using Params = typename Sig::Params;
  static_assert(std::is_base_of_v<typename Sig::Self, T> || std::is_same_v<typename Sig::Self, T>,
                "the member must belong to the class of the map (or a base of it)");
  static_assert(ParamInfo<Params>::OptionalOnlyTrailing(), "optional parameters must come last");
  (void)ResultConv<std::remove_cvref_t<typename Sig::Ret>>::kType;
  return DispatchThunk(&CallThunk<T, F>, std::move(fn));
}

}  // namespace detail

template <class T>
class DispatchMapBuilder {
 public:
  // The interface ids the class answers as its Dispatch (its dispatch
  // interface; for a sink, the event interface it receives).
  explicit DispatchMapBuilder(std::initializer_list<Guid> interfaces = {}) {
    map_.SetInterfaces(std::vector<Guid>(interfaces));
  }

  template <class F>
  DispatchMapBuilder& Method(std::string name, F fn) {
    return Method(nextPos_, std::move(name), fn);
  }
  template <class F>
  DispatchMapBuilder& Method(DispId id, std::string name, F fn) {
    using Sig = detail::MemberSig<F>;
    using Info = detail::ParamInfo<typename Sig::Params>;
    DispatchMap::Member m;
    m.name = std::move(name);
    m.id = id;
    m.paramCount = static_cast<uint16_t>(Info::kCount);
    m.requiredCount = static_cast<uint16_t>(Info::Required());
    m.paramTypes = Info::Types();
    m.resultType = detail::ResultConv<std::remove_cvref_t<typename Sig::Ret>>::kType;
    m.call = detail::MakeThunk<T>(fn);
    return Add(std::move(m));
  }

  template <class G, class S>
  DispatchMapBuilder& Property(std::string name, G get, S set) {
    return Property(nextPos_, std::move(name), get, set);
  }
  template <class G, class S>
  DispatchMapBuilder& Property(DispId id, std::string name, G get, S set) {
    DispatchMap::Member m = Getter(id, std::move(name), get);
    SetSetter(m, set);
    return Add(std::move(m));
  }
  template <class G>
  DispatchMapBuilder& PropertyGet(std::string name, G get) {
    return PropertyGet(nextPos_, std::move(name), get);
  }
  template <class G>
  DispatchMapBuilder& PropertyGet(DispId id, std::string name, G get) {
    return Add(Getter(id, std::move(name), get));
  }
  template <class S>
  DispatchMapBuilder& PropertyPut(std::string name, S set) {
    return PropertyPut(nextPos_, std::move(name), set);
  }
  template <class S>
  DispatchMapBuilder& PropertyPut(DispId id, std::string name, S set) {
    DispatchMap::Member m;
    m.name = std::move(name);
    m.id = id;
    m.isProperty = true;
    SetSetter(m, set);
    m.paramCount = m.putIndexCount;
    m.requiredCount = m.putIndexCount;
    return Add(std::move(m));
  }

  DispatchMap Build() { return std::move(map_); }

 private:
  template <class G>
  DispatchMap::Member Getter(DispId id, std::string name, G get) {
    using Sig = detail::MemberSig<G>;
    using Info = detail::ParamInfo<typename Sig::Params>;
    static_assert(!std::is_void_v<typename Sig::Ret>, "a property getter returns a value");
    DispatchMap::Member m;
    m.name = std::move(name);
    m.id = id;
    m.isProperty = true;
    m.paramCount = static_cast<uint16_t>(Info::kCount);
    m.requiredCount = static_cast<uint16_t>(Info::Required());
    m.paramTypes = Info::Types();
    m.resultType = detail::ResultConv<std::remove_cvref_t<typename Sig::Ret>>::kType;
    m.call = detail::MakeThunk<T>(get);
    return m;
  }
  template <class S>
  void SetSetter(DispatchMap::Member& m, S set) {
    using Sig = detail::MemberSig<S>;
    using Info = detail::ParamInfo<typename Sig::Params>;
    static_assert(Info::kCount >= 1, "a property setter takes the new value (after any index)");
    m.putIndexCount = static_cast<uint16_t>(Info::kCount - 1);
    m.put = detail::MakeThunk<T>(set);
  }
  DispatchMapBuilder& Add(DispatchMap::Member m) {
    ++nextPos_;
    map_.AddMember(std::move(m));
    return *this;
  }

  DispatchMap map_;
  DispId nextPos_ = 1;
};

// ---------------------------------------------------------------- events

class ConnectionPoint {
 public:
  ConnectionPoint(Dispatch* container, const Guid& iid) : container_(container), iid_(iid) {}
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  const Guid& iid() const { return iid_; }
  Dispatch* container() const { return container_; }

  // The sink must answer this point's interface id (CONNECT_E_CANNOTCONNECT
  // otherwise). holdReference false: the connection keeps no reference and
  // the caller keeps the sink alive until it unadvises. Cookies start at 1
  // and are never reused by this point.
  HResult Advise(Unknown* sink, uint32_t* cookie, bool holdReference = true);
  // CONNECT_E_NOCONNECTION for a cookie this point does not hold.
  HResult Unadvise(uint32_t cookie);
  size_t ConnectionCount() const;
  std::vector<ComPtr<Dispatch>> Connections() const;

  // A method call of id on every sink in advise order; results and failures
  // are ignored. A sink unadvised during the event is not called after that;
  // one advised during it gets the next event. Returns how many sinks were
  // called.
  size_t FireParams(DispId id, const DispParams& params);
  template <class... A>
  size_t Fire(DispId id, A&&... args) {
    return FireParams(id, DispParams::Of(std::forward<A>(args)...));
  }

 private:
  struct Connection {
    uint32_t cookie;
    Dispatch* sink;
    bool strong;  // holds a reference
  };
  bool Connected(uint32_t cookie) const;

  Dispatch* container_;
  Guid iid_;
  mutable std::mutex mutex_;
  std::vector<Connection> sinks_;
  uint32_t nextCookie_ = 1;
};

// Connects sink to the connection point for iid of source (found through
// IID_IConnectionPointContainer).
// refCount false: the connection does not keep the sink alive; the caller
// keeps it alive until it unadvises (or the source goes).
HResult ConnectionAdvise(Unknown* source, const Guid& iid, Unknown* sink, bool refCount, uint32_t* cookie);
HResult ConnectionUnadvise(Unknown* source, const Guid& iid, Unknown* sink, bool refCount, uint32_t cookie);

// ---------------------------------------------------------------- objects

// A Dispatch served from a DispatchMap, with optional connection points.
class AutoObject : public Dispatch {
 public:
  explicit AutoObject(const DispatchMap& map) : map_(&map) {}

  HResult GetIDsOfNames(std::span<const std::string> names, DispId* ids) override;
  // Final: InvokeForClient runs the map's member the same way, its
  // exception info made only when the member fails.
  HResult Invoke(DispId id, uint16_t flags, const DispParams& params, Variant* result, ExcepInfo* excepInfo,
                 uint32_t* argErr) final;
  void InvokeForClient(DispId id, uint16_t flags, const DispParams& params, VarType vtRet, Variant& result) override;
  HResult FindConnectionPoint(const Guid& iid, ConnectionPoint** out) override;

  const DispatchMap& dispatchMap() const { return *map_; }
  // The connection point of iid; GUID_NULL: the first one. nullptr if none.
  ConnectionPoint* GetConnectionPoint(const Guid& iid = GUID_NULL) const;

 protected:
  bool SupportsInterface(const Guid& iid) const override;
  bool HasConnectionPoints() const override { return !points_.empty(); }
  ConnectionPoint& AddConnectionPoint(const Guid& eventIid);
  // Fires on the first connection point (natural argument order); 0 when
  // the object has none.
  template <class... A>
  size_t FireEvent(DispId id, A&&... args) {
    ConnectionPoint* cp = GetConnectionPoint();
    return cp ? cp->Fire(id, std::forward<A>(args)...) : 0;
  }

 private:
  const DispatchMap* map_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

// Dispatch calls on a raw pointer (null gives E_POINTER); arguments in
// natural order. The result is returned as the member gave it.
HResult InvokeByName(Dispatch* d, const std::string& name, uint16_t flags, std::vector<Variant> natural,
                     Variant* result, ExcepInfo* excepInfo = nullptr);

}  // namespace tolvex::ole
