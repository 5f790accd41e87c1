#pragma once
// The client side of automation: a holder of one IDispatch that calls it by
// dispatch id with arguments in natural order.
//
//   ole::DispatchDriver sef;
//   if (!sef.CreateDispatch("Tolvex.sefEngine", &hr)) ...;
//   int32_t ok = sef.Call<int32_t>(12, "guide.sef");      // Import
//   std::string agency = sef.Get<std::string>(10);        // AgencyCode
//   sef.Put(13, int32_t(3), int16_t(1));                 // Option(3) = 1
//   ole::DispatchDriver table(sef.Get<ole::ComPtr<ole::Dispatch>>(5));
//
// A call that ends in DISP_E_EXCEPTION throws DispatchException (=
// OleDispatchException) with the server's code, description, source, help
// context and scode; any other failure, including a result that cannot be
// converted to the type asked for, throws OleException with the HRESULT. A
// driver without an object makes no call: results are empty (0, "", null)
// and nothing is thrown.
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

namespace tolvex::ole {

class DispatchDriver {
 public:
  DispatchDriver() = default;
  // Attaches d (takes over the caller's reference when autoRelease).
  explicit DispatchDriver(Dispatch* d, bool autoRelease = true) { AttachDispatch(d, autoRelease); }
  // Holds its own reference to the object.
  explicit DispatchDriver(const ComPtr<Dispatch>& d) { AttachDispatch(ComPtr<Dispatch>(d).Detach(), true); }
  DispatchDriver(const DispatchDriver& o);
  DispatchDriver(DispatchDriver&& o) noexcept;
  DispatchDriver& operator=(const DispatchDriver& o);
  DispatchDriver& operator=(DispatchDriver&& o) noexcept;
  ~DispatchDriver() { ReleaseDispatch(); }

  // CreateByProgID / CreateInstance; false on failure with the code in *error.
  bool CreateDispatch(const std::string& progId, HResult* error = nullptr);
  bool CreateDispatch(const Guid& clsid, HResult* error = nullptr);
  // autoRelease: the driver releases the object when it lets go of it.
  void AttachDispatch(Dispatch* d, bool autoRelease = true);
  // Gives up the object without releasing it.
  Dispatch* DetachDispatch();
  void ReleaseDispatch();

  Dispatch* get() const { return dispatch_; }
  explicit operator bool() const { return dispatch_ != nullptr; }
  // A new reference to the object.
  ComPtr<Dispatch> Ptr() const { return ComPtr<Dispatch>(dispatch_); }

  // The raw call: flags DISPATCH_*, the result converted to vtRet (VT_EMPTY:
  // no result wanted, VT_VARIANT: as the server gave it).
  Variant InvokeHelper(DispId id, uint16_t flags, VarType vtRet, std::vector<Variant> natural = {});
  // The same with the arguments already in COM order (a put: the value
  // named DISPID_PROPERTYPUT is added here).
  Variant InvokeParams(DispId id, uint16_t flags, VarType vtRet, DispParams& params) {
    Variant result;
    InvokeInto(id, flags, vtRet, params, result);
    return result;
  }
  // The same into result (empty before the call).
  void InvokeInto(DispId id, uint16_t flags, VarType vtRet, DispParams& params, Variant& result);
  Variant GetProperty(DispId id, VarType vt = VT_VARIANT) { return InvokeHelper(id, DISPATCH_PROPERTYGET, vt); }
  void SetProperty(DispId id, const Variant& value) { InvokeHelper(id, DISPATCH_PROPERTYPUT, VT_EMPTY, {value}); }

  // Method call; R is void or an automation type (int16_t, int32_t, double,
  // bool, std::string, Variant, SCode, ComPtr<Dispatch>).
  template <class R = void, class... A>
  R Call(DispId id, A&&... args) {
    return CallOrGet<R>(id, DISPATCH_METHOD, std::forward<A>(args)...);
  }
  // Property get, with index arguments for an indexed property.
  template <class R, class... A>
  R Get(DispId id, A&&... index) {
    return CallOrGet<R>(id, DISPATCH_PROPERTYGET, std::forward<A>(index)...);
  }
  // Property put: index arguments, then the value.
  template <class... A>
  void Put(DispId id, A&&... indexThenValue) {
    static_assert(sizeof...(A) >= 1, "Put needs the value");
    DispParams params = DispParams::Of(std::forward<A>(indexThenValue)...);
    Variant none;
    InvokeInto(id, DISPATCH_PROPERTYPUT, VT_EMPTY, params, none);
  }

  // GetIDsOfNames; throws OleException (DISP_E_UNKNOWNNAME) when unknown.
  DispId GetIDOfName(const std::string& name);

 private:
  // A method call or property get (nothing named); a call without
  // arguments shares one empty argument list.
  template <class R, class... A>
  R CallOrGet(DispId id, uint16_t flags, A&&... args) {
    Variant result;
    if constexpr (sizeof...(A) == 0) {
      Send(id, flags, TypeOf<R>(), NoArguments(), result);
    } else {
      const DispParams params = DispParams::Of(std::forward<A>(args)...);
      Send(id, flags, TypeOf<R>(), params, result);
    }
    return Convert<R>(result);
  }
  static const DispParams& NoArguments() {
    static const DispParams none{};
    return none;
  }
  // The call itself, the arguments as they are.
  void Send(DispId id, uint16_t flags, VarType vtRet, const DispParams& params, Variant& result);

  template <class R>
  static constexpr VarType TypeOf() {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<T>)
      return VT_EMPTY;
    else if constexpr (std::is_same_v<T, int16_t>)
      return VT_I2;
    else if constexpr (std::is_same_v<T, int32_t>)
      return VT_I4;
    else if constexpr (std::is_same_v<T, double>)
      return VT_R8;
    else if constexpr (std::is_same_v<T, bool>)
      return VT_BOOL;
    else if constexpr (std::is_same_v<T, std::string>)
      return VT_BSTR;
    else if constexpr (std::is_same_v<T, Variant>)
      return VT_VARIANT;
    else if constexpr (std::is_same_v<T, SCode>)
      return VT_ERROR;
    else if constexpr (std::is_same_v<T, ComPtr<Dispatch>>)
      return VT_DISPATCH;
    else
      static_assert(detail::kAlwaysFalse<T>, "unsupported result type");
  }
  template <class R>
  static R Convert(Variant& v) {
    using T = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<T>)
      return;
    else if constexpr (std::is_same_v<T, int16_t>)
      return v.i2();
    else if constexpr (std::is_same_v<T, int32_t>)
      return v.i4();
    else if constexpr (std::is_same_v<T, double>)
      return v.r8();
    else if constexpr (std::is_same_v<T, bool>)
      return v.boolVal();
    else if constexpr (std::is_same_v<T, std::string>)
      return v.bstr();
    else if constexpr (std::is_same_v<T, Variant>)
      return std::move(v);
    else if constexpr (std::is_same_v<T, SCode>)
      return SCode{v.scode()};
    else if constexpr (std::is_same_v<T, ComPtr<Dispatch>>)
      return ComPtr<Dispatch>(v.dispatch());
  }

  Dispatch* dispatch_ = nullptr;
  bool autoRelease_ = true;
};

}  // namespace tolvex::ole
