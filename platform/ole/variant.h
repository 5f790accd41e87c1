#pragma once
// VARIANT values of the automation layer. Strings (BSTR) are std::string:
// bytes in, the same bytes out, no code-page conversion.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ole/unknown.h"

namespace tolvex::ole {

class Dispatch;
using Bstr = std::string;

enum VarType : uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,  // only with VT_BYREF
  VT_UNKNOWN = 13,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};
constexpr VarType operator|(VarType a, VarType b) { return static_cast<VarType>(uint16_t(a) | uint16_t(b)); }

using VariantBool = int16_t;
inline constexpr VariantBool VARIANT_TRUE = -1;
inline constexpr VariantBool VARIANT_FALSE = 0;

class Variant {
 public:
  // The text is kept only by a BSTR (every other variant has an empty one).
  Variant() noexcept { u_.ref = nullptr; }
  Variant(const Variant& o) : vt_(o.vt_), u_(o.u_) {
    if (vt_ == VT_BSTR)
      str_ = o.str_;
    else if (HoldsObject())
      u_.unk->AddRef();
  }
  Variant(Variant&& o) noexcept : vt_(o.vt_), u_(o.u_) {
    if (vt_ == VT_BSTR) {
      str_ = std::move(o.str_);
      o.str_.clear();
    }
    o.vt_ = VT_EMPTY;
    o.u_.ref = nullptr;
  }
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      if (HoldsObject()) ReleaseObject();
      vt_ = o.vt_;
      u_ = o.u_;
      if (vt_ == VT_BSTR) {
        str_ = std::move(o.str_);
        o.str_.clear();
      } else {
        str_.clear();
      }
      o.vt_ = VT_EMPTY;
      o.u_.ref = nullptr;
    }
    return *this;
  }
  ~Variant() {
    if (HoldsObject()) ReleaseObject();
  }

  Variant(int16_t v) : vt_(VT_I2) { u_.i2 = v; }
  Variant(int32_t v) : vt_(VT_I4) { u_.i4 = v; }
  Variant(double v) : vt_(VT_R8) { u_.r8 = v; }
  Variant(bool v) : vt_(VT_BOOL) { u_.b = v ? VARIANT_TRUE : VARIANT_FALSE; }
  Variant(const char* s) : vt_(VT_BSTR), str_(s ? s : "") { u_.ref = nullptr; }
  Variant(const std::string& s) : vt_(VT_BSTR), str_(s) { u_.ref = nullptr; }
  Variant(std::string&& s) noexcept : vt_(VT_BSTR), str_(std::move(s)) { u_.ref = nullptr; }
  Variant(std::string_view s) : vt_(VT_BSTR), str_(s) { u_.ref = nullptr; }
  // VT_DISPATCH; takes its own reference (nullptr gives a null object).
  Variant(Dispatch* d);
  template <class T, class = std::enable_if_t<std::is_convertible_v<T*, Dispatch*>>>
  Variant(const ComPtr<T>& d) : Variant(static_cast<Dispatch*>(d.get())) {}
  // Other pointers (they would read as VT_BOOL): use FromUnknown for a
  // plain Unknown.
  Variant(Unknown*) = delete;
  Variant(const void*) = delete;
  // 64-bit and unsigned integers have no automation type: cast explicitly.
  Variant(long) = delete;
  Variant(unsigned) = delete;
  Variant(unsigned long) = delete;
  Variant(long long) = delete;
  Variant(unsigned long long) = delete;

  static Variant Null();
  // An omitted optional argument: VT_ERROR with DISP_E_PARAMNOTFOUND.
  static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }
  static Variant Error(HResult code);
  static Variant FromUnknown(Unknown* u);  // VT_UNKNOWN, own reference
  static Variant Adopt(Dispatch* d);       // VT_DISPATCH, takes over the reference
  // By-reference values point at a location the caller keeps alive. The
  // callee reads them through ChangeType/Deref and writes with SetByRef.
  static Variant ByRef(int16_t* p) { return MakeRef(VT_I2, p); }
  static Variant ByRef(int32_t* p) { return MakeRef(VT_I4, p); }
  static Variant ByRef(double* p) { return MakeRef(VT_R8, p); }
  static Variant ByRefBool(VariantBool* p) { return MakeRef(VT_BOOL, p); }
  static Variant ByRef(Bstr* p) { return MakeRef(VT_BSTR, p); }
  static Variant ByRef(Variant* p) { return MakeRef(VT_VARIANT, p); }

  VarType vt() const { return vt_; }
  bool IsEmpty() const { return vt_ == VT_EMPTY; }
  bool IsNull() const { return vt_ == VT_NULL; }
  bool IsMissing() const { return vt_ == VT_ERROR && u_.scode == DISP_E_PARAMNOTFOUND; }
  bool IsByRef() const { return (vt_ & VT_BYREF) != 0; }

  // Raw accessors: valid only for the matching vt (else 0 / empty / null).
  int16_t i2() const { return vt_ == VT_I2 ? u_.i2 : 0; }
  int32_t i4() const { return vt_ == VT_I4 ? u_.i4 : 0; }
  double r8() const { return vt_ == VT_R8 ? u_.r8 : 0.0; }
  bool boolVal() const { return vt_ == VT_BOOL && u_.b != 0; }
  HResult scode() const { return vt_ == VT_ERROR ? u_.scode : 0; }
  const Bstr& bstr() const { return vt_ == VT_BSTR ? str_ : NoText(); }
  Dispatch* dispatch() const;  // borrowed
  Unknown* unknown() const;    // borrowed (VT_UNKNOWN or VT_DISPATCH)
  void* byref() const { return IsByRef() ? u_.ref : nullptr; }

  // The value a by-reference variant points at (a copy); other variants
  // unchanged.
  Variant Deref() const;
  // Stores value (converted to the referenced type) where a by-reference
  // variant points. DISP_E_BADVARTYPE for a variant that is not by reference.
  HResult SetByRef(const Variant& value) const;

  // VariantChangeType: by-reference sources are read through; DISP_E_TYPEMISMATCH
  // for impossible conversions, DISP_E_OVERFLOW for values out of range,
  // DISP_E_BADVARTYPE for target types not supported. out may be this.
  HResult ChangeType(VarType to, Variant* out) const;
  HResult ChangeType(VarType to) { return ChangeType(to, this); }

  // Text form (ChangeType to BSTR); "" when that fails.
  std::string ToString() const;

  void Clear() {
    if (HoldsObject()) ReleaseObject();
    vt_ = VT_EMPTY;
    u_.ref = nullptr;
    str_.clear();
  }
  // The same as assigning Variant(v), without the temporary.
  void SetValue(int16_t v) {
    Reset(VT_I2);
    u_.i2 = v;
  }
  void SetValue(int32_t v) {
    Reset(VT_I4);
    u_.i4 = v;
  }
  void SetValue(double v) {
    Reset(VT_R8);
    u_.r8 = v;
  }
  void SetValue(bool v) {
    Reset(VT_BOOL);
    u_.b = v ? VARIANT_TRUE : VARIANT_FALSE;
  }
  void SetValue(std::string&& s) {
    Reset(VT_BSTR);
    str_ = std::move(s);
  }
  void SetError(HResult code) {
    Reset(VT_ERROR);
    u_.scode = code;
  }
  // Same type and same value (objects: same pointer).
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  bool HoldsObject() const { return (vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) && u_.unk; }
  // Empties the variant, then releases the object it held (the release may
  // reach this variant again).
  void ReleaseObject();
  // The text of a variant that is not a BSTR (one for all, never changed).
  static const Bstr& NoText();
  // Empties the variant (its object released first, as assigning does)
  // and gives it type vt with a zero value.
  [[gnu::always_inline]] void Reset(VarType vt) {
    if (HoldsObject()) ReleaseObject();
    if (vt_ == VT_BSTR) str_.clear();
    vt_ = vt;
    u_.ref = nullptr;
  }
  static Variant MakeRef(VarType base, void* p);
  VarType vt_ = VT_EMPTY;
  union {
    int16_t i2;
    int32_t i4;
    double r8;
    VariantBool b;
    HResult scode;
    Unknown* unk;
    void* ref;
  } u_;
  std::string str_;
};

// Name of a type for messages ("VT_I4", "VT_BSTR|VT_BYREF").
std::string VarTypeName(uint16_t vt);

}  // namespace tolvex::ole
