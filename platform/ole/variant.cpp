/*
 * Copies, converts, compares and names tagged automation values. A type tag says which part of the
 * value counts, the union for numbers and pointers or the separate string for text, and whether an
 * object reference has to be released. Conversion first reads through a by-reference source, then
 * builds the result in a local value and hands it over last, so source and output may be the same
 * variant. Numeric and boolean targets are reached by way of a double. Writing through a reference
 * uses the same conversion before it touches the caller's location.
 */
#include "platform/ole/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/base/text.h"
#include "platform/ole/dispatch.h"

namespace tolvex::ole {

namespace {

const std::string kEmptyString;

bool IsDispatchLike(VarType vt) { return vt == VT_DISPATCH || vt == VT_UNKNOWN; }

// Text to number the way the automation layer reads it: surrounding white
// space allowed, then one decimal or exponent number taking the whole rest.
bool ParseNumber(const std::string& s, double& out) {
  // Trims by hand and then demands that from_chars uses up the whole rest: " 12 " gives 12, while
  // "12abc", "0x10" and "1,5" fail. Blank text is a failure, not zero. On false the caller must
  // not use out, since a number followed by other text has already been stored there.
  size_t b = 0, e = s.size();
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  if (b == e) return false;
  const char* first = s.data() + b;
  const char* last = s.data() + e;
  // from_chars takes no leading plus sign, so it is stepped over here; a lone "+" then has nothing
  // left and fails.
  if (*first == '+') ++first;
  if (first == last) return false;
  auto r = std::from_chars(first, last, out, std::chars_format::general);
  // from_chars also reads words such as "inf" and "nan"; isfinite turns them away.
  return r.ec == std::errc() && r.ptr == last && std::isfinite(out);
}

HResult ToInteger(double d, double lo, double hi, int32_t& out) {
  if (std::isnan(d)) return DISP_E_TYPEMISMATCH;
  double r = std::nearbyint(d);  // round half to even
  // Rounding comes before the range test: with hi 32767, 32767.4 becomes 32767 and passes, 32767.5
  // becomes 32768 and overflows. The test must precede the cast, because converting a double
  // outside the int32_t range is undefined.
  if (r < lo || r > hi) return DISP_E_OVERFLOW;
  out = static_cast<int32_t>(r);
  return S_OK;
}

std::string FormatDouble(double d) {
  char buf[64];
  // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3. From 1E+15
  // upwards the exponent form appears.
  std::snprintf(buf, sizeof buf, "%.15G", d);
  return buf;
}

}  // namespace

Variant::Variant(Dispatch* d) : vt_(VT_DISPATCH) {
  u_.unk = d;
  if (d) d->AddRef();
}

Variant& Variant::operator=(const Variant& o) {
  // Copying into tmp first takes the new reference, or the new text, before the old content goes.
  // The old object may be the only owner of o, and a failed string allocation leaves this variant
  // as it was.
  if (this != &o) {
    Variant tmp(o);
    *this = std::move(tmp);
  }
  return *this;
}

void Variant::ReleaseObject() {
  Unknown* u = u_.unk;
  u_.unk = nullptr;
  vt_ = VT_EMPTY;
  u->Release();
}

Variant Variant::Null() {
  Variant v;
  v.vt_ = VT_NULL;
  return v;
}

Variant Variant::Error(HResult code) {
  Variant v;
  v.vt_ = VT_ERROR;
  v.u_.scode = code;
  return v;
}

Variant Variant::FromUnknown(Unknown* u) {
  Variant v;
  v.vt_ = VT_UNKNOWN;
  v.u_.unk = u;
  if (u) u->AddRef();
  return v;
}

// No AddRef here: the reference the caller already owns moves into the variant, which releases it
// later. Passing a borrowed pointer would release it once too often.
Variant Variant::Adopt(Dispatch* d) {
  Variant v;
  v.vt_ = VT_DISPATCH;
  v.u_.unk = d;
  return v;
}

Variant Variant::MakeRef(VarType base, void* p) {
  Variant v;
  v.vt_ = base | VT_BYREF;
  v.u_.ref = p;
  return v;
}

const Bstr& Variant::NoText() { return kEmptyString; }

Dispatch* Variant::dispatch() const { return vt_ == VT_DISPATCH ? static_cast<Dispatch*>(u_.unk) : nullptr; }

Unknown* Variant::unknown() const { return IsDispatchLike(vt_) ? u_.unk : nullptr; }

Variant Variant::Deref() const {
  if (!IsByRef()) return *this;
  if (!u_.ref) return Variant();
  switch (vt_ & VT_TYPEMASK) {
    case VT_I2: return Variant(*static_cast<int16_t*>(u_.ref));
    case VT_I4: return Variant(*static_cast<int32_t*>(u_.ref));
    case VT_R8: return Variant(*static_cast<double*>(u_.ref));
    case VT_BOOL: {
      // The value as it is held: a true other than -1 (1) stays what it is.
      Variant r(*static_cast<VariantBool*>(u_.ref) != 0);
      r.u_.b = *static_cast<VariantBool*>(u_.ref);
      return r;
    }
    case VT_BSTR: return Variant(*static_cast<Bstr*>(u_.ref));
    // A referenced variant may itself be by reference, so the chain is followed to a plain value.
    case VT_VARIANT: return static_cast<Variant*>(u_.ref)->Deref();
    default: return Variant();
  }
}

HResult Variant::SetByRef(const Variant& value) const {
  if (!IsByRef()) return DISP_E_BADVARTYPE;
  if (!u_.ref) return E_POINTER;
  VarType base = static_cast<VarType>(vt_ & VT_TYPEMASK);
  // A variant location takes any type, so nothing is converted; Deref keeps a reference from being
  // stored where a plain value belongs.
  if (base == VT_VARIANT) {
    *static_cast<Variant*>(u_.ref) = value.Deref();
    return S_OK;
  }
  // Converting into c first leaves the caller's location untouched when the conversion fails.
  Variant c;
  HResult hr = value.ChangeType(base, &c);
  if (Failed(hr)) return hr;
  switch (base) {
    case VT_I2: *static_cast<int16_t*>(u_.ref) = c.i2(); break;
    case VT_I4: *static_cast<int32_t*>(u_.ref) = c.i4(); break;
    case VT_R8: *static_cast<double*>(u_.ref) = c.r8(); break;
    case VT_BOOL: *static_cast<VariantBool*>(u_.ref) = c.boolVal() ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_BSTR: *static_cast<Bstr*>(u_.ref) = c.bstr(); break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

HResult Variant::ChangeType(VarType to, Variant* out) const {
  if (!out) return E_POINTER;
  if (IsByRef()) {
    Variant v = Deref();
    return v.ChangeType(to, out);
  }
  if (to & VT_BYREF) return DISP_E_BADVARTYPE;
  switch (to) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN: break;
    default: return DISP_E_BADVARTYPE;
  }
  if (vt_ == to) {
    if (out != this) *out = *this;
    return S_OK;
  }
  Variant r;
  if (to == VT_EMPTY) {
    // nothing to keep
  } else if (to == VT_NULL) {
    if (vt_ != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    r = Null();
  } else if (vt_ == VT_DISPATCH || vt_ == VT_UNKNOWN) {
    if (to == VT_UNKNOWN) {
      r = FromUnknown(u_.unk);
    } else if (to == VT_DISPATCH) {
      if (!u_.unk) {
        r = Variant(static_cast<Dispatch*>(nullptr));
      } else {
        void* p = nullptr;
        // QueryInterface hands back a pointer with its own reference, so Adopt takes it without
        // another AddRef.
        if (Failed(u_.unk->QueryInterface(IID_IDispatch, &p)) || !p) return DISP_E_TYPEMISMATCH;
        r = Adopt(static_cast<Dispatch*>(p));
      }
    } else {
      // An object converts through its value property (DISPID_VALUE).
      Dispatch* d = nullptr;
      void* p = nullptr;
      if (!u_.unk || Failed(u_.unk->QueryInterface(IID_IDispatch, &p)) || !p) return DISP_E_TYPEMISMATCH;
      d = static_cast<Dispatch*>(p);
      // hold releases the queried reference on every way out below, and keeps the object alive
      // while out, which may be this variant, is overwritten.
      ComPtr<Dispatch> hold = ComPtr<Dispatch>::Adopt(d);
      DispParams none;
      Variant value;
      HResult hr = d->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, none, &value, nullptr, nullptr);
      if (Failed(hr)) return DISP_E_TYPEMISMATCH;
      if (value.vt() == VT_DISPATCH || value.vt() == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
      return value.ChangeType(to, out);
    }
  } else if (to == VT_DISPATCH || to == VT_UNKNOWN) {
    if (vt_ != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    // empty reads as no object
    r = to == VT_DISPATCH ? Variant(static_cast<Dispatch*>(nullptr)) : FromUnknown(nullptr);
  } else if (to == VT_ERROR) {
    int32_t v = 0;
    switch (vt_) {
      case VT_I2: v = u_.i2; break;
      case VT_I4: v = u_.i4; break;
      default: return DISP_E_TYPEMISMATCH;
    }
    r = Error(v);
  } else if (vt_ == VT_NULL || vt_ == VT_ERROR) {
    return DISP_E_TYPEMISMATCH;
  } else if (to == VT_BSTR) {
    switch (vt_) {
      case VT_EMPTY: r = Variant(std::string()); break;
      case VT_I2: r = Variant(std::to_string(u_.i2)); break;
      case VT_I4: r = Variant(std::to_string(u_.i4)); break;
      case VT_R8: r = Variant(FormatDouble(u_.r8)); break;
      // The held number is printed, so true gives "-1", not "True"; numeric text reads back as a
      // boolean through the double path below.
      case VT_BOOL: r = Variant(std::to_string(u_.b)); break;
      default: return DISP_E_TYPEMISMATCH;
    }
  } else {
    // Numeric and boolean targets: take the source as a double first.
    double d = 0;
    switch (vt_) {
      case VT_EMPTY: d = 0; break;
      case VT_I2: d = u_.i2; break;
      case VT_I4: d = u_.i4; break;
      case VT_R8: d = u_.r8; break;
      case VT_BOOL: d = u_.b; break;
      case VT_BSTR:
        // The words count only for a boolean target; "true" to VT_I4 goes to ParseNumber and is a
        // type mismatch.
        if (to == VT_BOOL) {
          if (EqualsNoCase(str_, "true") || EqualsNoCase(str_, "#true#")) {
            d = -1;
            break;
          }
          if (EqualsNoCase(str_, "false") || EqualsNoCase(str_, "#false#")) {
            d = 0;
            break;
          }
        }
        if (!ParseNumber(str_, d)) return DISP_E_TYPEMISMATCH;
        break;
      default: return DISP_E_TYPEMISMATCH;
    }
    int32_t n = 0;
    HResult hr = S_OK;
    switch (to) {
      case VT_I2:
        hr = ToInteger(d, -32768.0, 32767.0, n);
        if (Failed(hr)) return hr;
        r = Variant(static_cast<int16_t>(n));
        break;
      case VT_I4:
        hr = ToInteger(d, -2147483648.0, 2147483647.0, n);
        if (Failed(hr)) return hr;
        r = Variant(n);
        break;
      case VT_R8: r = Variant(d); break;
      case VT_BOOL: r = Variant(d != 0); break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  *out = std::move(r);
  return S_OK;
}

std::string Variant::ToString() const {
  Variant s;
  if (Failed(ChangeType(VT_BSTR, &s))) return std::string();
  return s.bstr();
}

bool operator==(const Variant& a, const Variant& b) {
  // No conversion takes place: a VT_I2 of 5 and a VT_I4 of 5 differ.
  if (a.vt_ != b.vt_) return false;
  if (a.IsByRef()) return a.u_.ref == b.u_.ref;
  switch (a.vt_) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2: return a.u_.i2 == b.u_.i2;
    case VT_I4: return a.u_.i4 == b.u_.i4;
    case VT_R8: return a.u_.r8 == b.u_.r8;
    // Any non-zero value is true, so a held 1 equals -1.
    case VT_BOOL: return (a.u_.b != 0) == (b.u_.b != 0);
    case VT_ERROR: return a.u_.scode == b.u_.scode;
    case VT_BSTR: return a.str_ == b.str_;
    case VT_DISPATCH:
    case VT_UNKNOWN: return a.u_.unk == b.u_.unk;
    default: return false;
  }
}

std::string VarTypeName(uint16_t vt) {
  std::string base;
  switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: base = "VT_EMPTY"; break;
    case VT_NULL: base = "VT_NULL"; break;
    case VT_I2: base = "VT_I2"; break;
    case VT_I4: base = "VT_I4"; break;
    case VT_R8: base = "VT_R8"; break;
    case VT_BSTR: base = "VT_BSTR"; break;
    case VT_DISPATCH: base = "VT_DISPATCH"; break;
    case VT_ERROR: base = "VT_ERROR"; break;
    case VT_BOOL: base = "VT_BOOL"; break;
    case VT_VARIANT: base = "VT_VARIANT"; break;
    case VT_UNKNOWN: base = "VT_UNKNOWN"; break;
    default: base = "VT_" + std::to_string(vt & VT_TYPEMASK); break;
  }
  if (vt & VT_BYREF) base += "|VT_BYREF";
  return base;
}

}  // namespace tolvex::ole
