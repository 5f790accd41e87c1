// Automation layer: GUIDs, variants, dispatch tables, drivers, connection
// points, the class table and self-registration.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"
#include "platform/registry/registry.h"

using namespace tolvex;
using namespace tolvex::ole;

namespace {

constexpr Guid kWidgetIid = MakeGuid("{5B7D2E10-0000-4A11-8000-0000000000A1}");
constexpr Guid kEventsIid = MakeGuid("{5B7D2E10-0000-4A11-8000-0000000000E1}");
constexpr Guid kWidgetClsid = MakeGuid("{5B7D2E10-0000-4A11-8000-0000000000C1}");
constexpr Guid kOtherClsid = MakeGuid("{5B7D2E10-0000-4A11-8000-0000000000C2}");

int g_liveWidgets = 0;

// A server class with one member of each kind.
class Widget : public AutoObject {
 public:
  Widget() : AutoObject(Map()) {
    ++g_liveWidgets;
    AddConnectionPoint(kEventsIid);
  }
  ~Widget() override { --g_liveWidgets; }
  static const DispatchMap& Map();

  int32_t Add(int32_t a, int32_t b) { return a + b; }
  std::string GetName() const { return name_; }
  void SetName(const std::string& n) { name_ = n; }
  int16_t GetSlot(int16_t i) const { return (i >= 0 && i < 4) ? slots_[i] : int16_t(0); }
  void SetSlot(int16_t i, int16_t v) {
    if (i >= 0 && i < 4) slots_[i] = v;
  }
  int32_t Count() const { return 4; }
  double Scale(double x, std::optional<double> factor) { return x * factor.value_or(2.0); }
  std::string Describe(const Variant& v) { return VarTypeName(v.vt()) + ":" + v.ToString(); }
  bool IsPositive(int32_t n) { return n > 0; }
  void Fail(int32_t code, const std::string& text) { throw DispatchException{code, text, 42}; }
  void Crash() { throw std::runtime_error("plain failure"); }
  ComPtr<Widget> Child() {
    auto w = MakeObject<Widget>();
    w->name_ = "child of " + name_;
    return w;
  }
  std::string Kind(Dispatch* other) {
    if (!other) return "nothing";
    DispatchDriver d(ComPtr<Dispatch>{other});
    return d.Get<std::string>(2);
  }
  int32_t Notify(int32_t n) { return static_cast<int32_t>(FireEvent(1, n, std::string("note"))); }
  SCode Check(int32_t n) { return SCode{n ? E_INVALIDARG : S_OK}; }
  int32_t Lower() { return 1; }

 private:
  std::string name_ = "widget";
  int16_t slots_[4] = {0, 0, 0, 0};
};

const DispatchMap& Widget::Map() {
  static const DispatchMap map =
      DispatchMapBuilder<Widget>({kWidgetIid})
          .Method("Add", &Widget::Add)                                         // 1
          .Property("Name", &Widget::GetName, &Widget::SetName)                // 2
          .Property("Slot", &Widget::GetSlot, &Widget::SetSlot)                // 3
          .PropertyGet("Count", &Widget::Count)                                // 4
          .Method("Scale", &Widget::Scale)                                     // 5
          .Method("Describe", &Widget::Describe)                               // 6
          .Method("IsPositive", &Widget::IsPositive)                           // 7
          .Method("Fail", &Widget::Fail)                                       // 8
          .Method("Crash", &Widget::Crash)                                     // 9
          .Method("Child", &Widget::Child)                                     // 10
          .Method("Kind", &Widget::Kind)                                       // 11
          .Method("Notify", &Widget::Notify)                                   // 12
          .Method("Check", &Widget::Check)                                     // 13
          .Method("lower", &Widget::Lower)                                     // 14: same name as 15 in other case
          .Method("LOWER", [](Widget&) { return int32_t(2); })                 // 15
          .Method(100, "Explicit", [](Widget&, int32_t n) { return n * 10; })  // 100, position 16
          .PropertyGet("Seventeen", [](const Widget&) { return std::string("17"); })  // 17
          .Build();
  return map;
}

// An event sink: the events are its methods.
class Sink : public AutoObject {
 public:
  explicit Sink(bool fails = false) : AutoObject(Map()), fails_(fails) {}
  static const DispatchMap& Map() {
    static const DispatchMap map = DispatchMapBuilder<Sink>({kEventsIid}).Method("Note", &Sink::Note).Build();
    return map;
  }
  void Note(int32_t n, const std::string& text) {
    calls.push_back(std::to_string(n) + " " + text);
    if (onNote) onNote(n);
    if (fails_) throw DispatchException(7, "sink failed");
  }
  std::vector<std::string> calls;
  std::function<void(int32_t)> onNote;

 private:
  bool fails_;
};

HResult Call(Dispatch* d, DispId id, uint16_t flags, std::vector<Variant> natural, Variant* result = nullptr,
             ExcepInfo* info = nullptr, uint32_t* argErr = nullptr) {
  DispParams p =
      (flags & DISPATCH_PROPERTYPUT) ? DispParams::ForPut(std::move(natural)) : DispParams::Natural(std::move(natural));
  Variant r;
  ExcepInfo e;
  uint32_t a = 0xFFFF;
  HResult hr = d->Invoke(id, flags, p, result ? result : &r, info ? info : &e, argErr ? argErr : &a);
  return hr;
}

}  // namespace

TEST(OleGuid, ParsesPrintsAndRejects) {
  auto g = Guid::Parse("{94248821-de6d-11d3-A1FC-9AA6815E2E44}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->data1, 0x94248821u);
  EXPECT_EQ(g->data4[7], 0x44);
  EXPECT_EQ(g->ToString(), "{94248821-DE6D-11D3-A1FC-9AA6815E2E44}");
  EXPECT_EQ(*Guid::Parse(g->ToString()), *g);
  static_assert(MakeGuid("{00020400-0000-0000-C000-000000000046}") == IID_IDispatch);
  for (const char* bad : {"", "94248821-DE6D-11D3-A1FC-9AA6815E2E44", "{94248821-DE6D-11D3-A1FC-9AA6815E2E4}",
                          "{94248821-DE6D-11D3-A1FC-9AA6815E2E44 }", "{9424882G-DE6D-11D3-A1FC-9AA6815E2E44}",
                          "{94248821_DE6D-11D3-A1FC-9AA6815E2E44}"})
    EXPECT_FALSE(Guid::Parse(bad)) << bad;
  Guid out;
  EXPECT_EQ(CLSIDFromString("{bad}", &out), CO_E_CLASSSTRING);
}

TEST(OleVariant, ChangeTypeTable) {
  struct Case {
    Variant from;
    VarType to;
    HResult hr;
    Variant expect;
  };
  const std::vector<Case> cases = {
      {Variant(int32_t(40000)), VT_I2, DISP_E_OVERFLOW, {}},
      {Variant(int32_t(-32768)), VT_I2, S_OK, Variant(int16_t(-32768))},
      {Variant(int16_t(7)), VT_I4, S_OK, Variant(int32_t(7))},
      {Variant(2.5), VT_I4, S_OK, Variant(int32_t(2))},  // half to even
      {Variant(3.5), VT_I4, S_OK, Variant(int32_t(4))},
      {Variant(-2.5), VT_I2, S_OK, Variant(int16_t(-2))},
      {Variant(3e10), VT_I4, DISP_E_OVERFLOW, {}},
      {Variant(" 12 "), VT_I4, S_OK, Variant(int32_t(12))},
      {Variant("1.5"), VT_I2, S_OK, Variant(int16_t(2))},
      {Variant("-7"), VT_R8, S_OK, Variant(-7.0)},
      {Variant("12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant("99999"), VT_I2, DISP_E_OVERFLOW, {}},
      {Variant("True"), VT_BOOL, S_OK, Variant(true)},
      {Variant("false"), VT_BOOL, S_OK, Variant(false)},
      {Variant("0"), VT_BOOL, S_OK, Variant(false)},
      {Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
      {Variant(true), VT_I4, S_OK, Variant(int32_t(-1))},
      {Variant(true), VT_BSTR, S_OK, Variant("-1")},
      {Variant(int32_t(5)), VT_BOOL, S_OK, Variant(true)},
      {Variant(int32_t(-12)), VT_BSTR, S_OK, Variant("-12")},
      {Variant(1.5), VT_BSTR, S_OK, Variant("1.5")},
      {Variant(0.1), VT_BSTR, S_OK, Variant("0.1")},
      {Variant(), VT_I4, S_OK, Variant(int32_t(0))},
      {Variant(), VT_BSTR, S_OK, Variant("")},
      {Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
      {Variant::Missing(), VT_I4, DISP_E_TYPEMISMATCH, {}},
      {Variant("x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
      {Variant(int32_t(5)), VT_ERROR, S_OK, Variant::Error(5)},
      {Variant(int32_t(5)), static_cast<VarType>(17), DISP_E_BADVARTYPE, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Variant out;
    HResult hr = cases[i].from.ChangeType(cases[i].to, &out);
    EXPECT_EQ(hr, cases[i].hr) << "case " << i;
    if (Succeeded(hr)) {
      EXPECT_TRUE(out == cases[i].expect) << "case " << i << " got " << out.ToString();
    }
  }
}

TEST(OleVariant, ByRefReadsAndWritesThrough) {
  int32_t n = 41;
  std::string s = "abc";
  Variant refN = Variant::ByRef(&n);
  EXPECT_EQ(refN.vt(), VT_I4 | VT_BYREF);
  Variant out;
  ASSERT_EQ(refN.ChangeType(VT_BSTR, &out), S_OK);
  EXPECT_EQ(out.bstr(), "41");
  ASSERT_EQ(refN.SetByRef(Variant("42")), S_OK);
  EXPECT_EQ(n, 42);
  EXPECT_EQ(refN.SetByRef(Variant("x")), DISP_E_TYPEMISMATCH);
  Variant refS = Variant::ByRef(&s);
  ASSERT_EQ(refS.SetByRef(Variant(int32_t(9))), S_OK);
  EXPECT_EQ(s, "9");
  Variant inner(int16_t(3));
  Variant refV = Variant::ByRef(&inner);
  EXPECT_TRUE(refV.Deref() == Variant(int16_t(3)));
  EXPECT_EQ(Variant(int32_t(1)).SetByRef(Variant()), DISP_E_BADVARTYPE);
}

// A boolean read through a reference keeps the value it holds: a true of 1
// (not -1) reads as 1 in number and text form.
TEST(OleVariant, ABooleanKeepsTheTrueItHolds) {
  VariantBool one = 1;
  Variant b = Variant::ByRefBool(&one).Deref();
  EXPECT_EQ(b.vt(), VT_BOOL);
  EXPECT_TRUE(b.boolVal());
  Variant out;
  ASSERT_EQ(b.ChangeType(VT_I4, &out), S_OK);
  EXPECT_EQ(out.i4(), 1);
  ASSERT_EQ(b.ChangeType(VT_BSTR, &out), S_OK);
  EXPECT_EQ(out.bstr(), "1");
  Variant copy = b;  // copies (as a call's result) keep it too
  ASSERT_EQ(copy.ChangeType(VT_I2, &out), S_OK);
  EXPECT_EQ(out.i2(), 1);
  ASSERT_EQ(Variant(true).ChangeType(VT_I4, &out), S_OK);
  EXPECT_EQ(out.i4(), -1);
}

TEST(OleVariant, HoldsObjectReferencesAndReadsTheirValue) {
  auto w = MakeObject<Widget>();
  EXPECT_EQ(w->RefCount(), 1u);
  {
    Variant a(w);
    Variant b = a;
    Variant c = std::move(b);
    EXPECT_EQ(w->RefCount(), 3u);
    EXPECT_EQ(c.dispatch(), w.get());
    // an object converts through its value property; the widget has none
    Variant s;
    EXPECT_EQ(a.ChangeType(VT_BSTR, &s), DISP_E_TYPEMISMATCH);
    a.Clear();
    EXPECT_EQ(w->RefCount(), 2u);
  }
  EXPECT_EQ(w->RefCount(), 1u);
}

TEST(OleDispatch, NamesAndIds) {
  auto w = MakeObject<Widget>();
  DispId id = 0;
  EXPECT_EQ(w->GetIDOfName("add", &id), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(w->GetIDOfName("COUNT", &id), S_OK);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(w->GetIDOfName("Lower", &id), S_OK);
  EXPECT_EQ(id, 14);  // first member of that name
  EXPECT_EQ(w->GetIDOfName("explicit", &id), S_OK);
  EXPECT_EQ(id, 100);
  EXPECT_EQ(w->GetIDOfName("Seventeen", &id), S_OK);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(w->GetIDOfName("Nope", &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  std::vector<std::string> names = {"Add", "a"};
  DispId ids[2];
  EXPECT_EQ(w->GetIDsOfNames(names, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);
}

// Setting a value in place leaves what assigning a new variant of it leaves,
// whatever the variant held before (an object it held is released).
TEST(OleVariant, SettingAValueEqualsAssigningIt) {
  auto w = MakeObject<Widget>();
  int32_t referenced = 7;
  const std::string text = "a text longer than the small string buffer";
  const std::function<Variant()> before[] = {
      [] { return Variant(); },        [] { return Variant(int32_t(3)); }, [&] { return Variant(text); },
      [] { return Variant("short"); }, [&] { return Variant(w); },         [&] { return Variant::ByRef(&referenced); },
  };
  struct Setter {
    Variant expected;
    std::function<void(Variant&)> set;
  };
  const Setter setters[] = {
      {Variant(int16_t(-2)), [](Variant& v) { v.SetValue(int16_t(-2)); }},
      {Variant(int32_t(70000)), [](Variant& v) { v.SetValue(int32_t(70000)); }},
      {Variant(2.5), [](Variant& v) { v.SetValue(2.5); }},
      {Variant(true), [](Variant& v) { v.SetValue(true); }},
      {Variant(text), [&](Variant& v) { v.SetValue(std::string(text)); }},
      {Variant::Error(E_INVALIDARG), [](Variant& v) { v.SetError(E_INVALIDARG); }},
  };
  for (const auto& make : before) {
    for (const Setter& s : setters) {
      Variant v = make();
      SCOPED_TRACE(VarTypeName(v.vt()) + " set to " + VarTypeName(s.expected.vt()));
      s.set(v);
      EXPECT_TRUE(v == s.expected);
      EXPECT_EQ(v.bstr(), s.expected.bstr());
      EXPECT_EQ(v.dispatch(), nullptr);
      EXPECT_EQ(w->RefCount(), 1u);
    }
  }
}

TEST(OleDispatch, CallsConvertArgumentsAndResults) {
  auto w = MakeObject<Widget>();
  Variant r;
  ASSERT_EQ(Call(w.get(), 1, DISPATCH_METHOD, {Variant("2"), Variant(int16_t(3))}, &r), S_OK);
  EXPECT_TRUE(r == Variant(int32_t(5)));
  // a method may be called as a property get, a property read as a method
  ASSERT_EQ(Call(w.get(), 1, DISPATCH_PROPERTYGET, {Variant(int32_t(1)), Variant(int32_t(1))}, &r), S_OK);
  ASSERT_EQ(Call(w.get(), 2, DISPATCH_METHOD, {}, &r), S_OK);
  EXPECT_EQ(r.bstr(), "widget");
  ASSERT_EQ(Call(w.get(), 2, DISPATCH_PROPERTYPUT, {Variant(int32_t(12))}), S_OK);
  EXPECT_EQ(w->GetName(), "12");
  // indexed property: index first, value last
  ASSERT_EQ(Call(w.get(), 3, DISPATCH_PROPERTYPUT, {Variant(int32_t(2)), Variant("9")}), S_OK);
  ASSERT_EQ(Call(w.get(), 3, DISPATCH_PROPERTYGET, {Variant(int16_t(2))}, &r), S_OK);
  EXPECT_TRUE(r == Variant(int16_t(9)));
  // optional trailing argument: absent or missing
  ASSERT_EQ(Call(w.get(), 5, DISPATCH_METHOD, {Variant(1.5)}, &r), S_OK);
  EXPECT_DOUBLE_EQ(r.r8(), 3.0);
  ASSERT_EQ(Call(w.get(), 5, DISPATCH_METHOD, {Variant(1.5), Variant::Missing()}, &r), S_OK);
  EXPECT_DOUBLE_EQ(r.r8(), 3.0);
  ASSERT_EQ(Call(w.get(), 5, DISPATCH_METHOD, {Variant(1.5), Variant(int32_t(3))}, &r), S_OK);
  EXPECT_DOUBLE_EQ(r.r8(), 4.5);
  // a Variant parameter takes the value as given, missing included
  ASSERT_EQ(Call(w.get(), 6, DISPATCH_METHOD, {Variant::Missing()}, &r), S_OK);
  EXPECT_EQ(r.bstr(), "VT_ERROR:");
  int32_t n = 5;
  ASSERT_EQ(Call(w.get(), 6, DISPATCH_METHOD, {Variant::ByRef(&n)}, &r), S_OK);
  EXPECT_EQ(r.bstr(), "VT_I4|VT_BYREF:5");
  ASSERT_EQ(Call(w.get(), 7, DISPATCH_METHOD, {Variant(int32_t(3))}, &r), S_OK);
  EXPECT_TRUE(r == Variant(true));
  ASSERT_EQ(Call(w.get(), 13, DISPATCH_METHOD, {Variant(int32_t(1))}, &r), S_OK);
  EXPECT_EQ(r.vt(), VT_ERROR);
  EXPECT_EQ(r.scode(), E_INVALIDARG);
  ASSERT_EQ(Call(w.get(), 100, DISPATCH_METHOD, {Variant(int32_t(4))}, &r), S_OK);
  EXPECT_TRUE(r == Variant(int32_t(40)));
  ASSERT_EQ(Call(w.get(), 15, DISPATCH_METHOD, {}, &r), S_OK);
  EXPECT_TRUE(r == Variant(int32_t(2)));
  // a null result pointer is allowed
  DispParams none;
  EXPECT_EQ(w->Invoke(4, DISPATCH_PROPERTYGET, none, nullptr, nullptr, nullptr), S_OK);
}

TEST(OleDispatch, BadCallsGetTheFrameworkErrors) {
  auto w = MakeObject<Widget>();
  struct Case {
    const char* what;
    DispId id;
    uint16_t flags;
    std::vector<Variant> args;
    HResult hr;
    uint32_t argErr;  // 0xFFFF: not set
  };
  const std::vector<Case> cases = {
      {"unknown id", 99, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
      {"no flags", 1, 0, {Variant(int32_t(1)), Variant(int32_t(1))}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
      {"put on a method", 1, DISPATCH_PROPERTYPUT, {Variant(int32_t(1))}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
      {"put on read-only", 4, DISPATCH_PROPERTYPUT, {Variant(int32_t(1))}, DISP_E_MEMBERNOTFOUND, 0xFFFF},
      {"too few", 1, DISPATCH_METHOD, {Variant(int32_t(1))}, DISP_E_BADPARAMCOUNT, 0xFFFF},
      {"too many", 4, DISPATCH_PROPERTYGET, {Variant(int32_t(1))}, DISP_E_BADPARAMCOUNT, 0xFFFF},
      {"put without index", 3, DISPATCH_PROPERTYPUT, {Variant(int32_t(1))}, DISP_E_BADPARAMCOUNT, 0xFFFF},
      // second argument (COM index 0) does not convert
      {"wrong type", 1, DISPATCH_METHOD, {Variant(int32_t(1)), Variant("x")}, DISP_E_TYPEMISMATCH, 0},
      {"wrong type first", 1, DISPATCH_METHOD, {Variant("x"), Variant(int32_t(1))}, DISP_E_TYPEMISMATCH, 1},
      {"overflow", 3, DISPATCH_PROPERTYGET, {Variant(int32_t(70000))}, DISP_E_OVERFLOW, 0},
      {"missing required", 1, DISPATCH_METHOD, {Variant::Missing(), Variant(int32_t(1))}, DISP_E_PARAMNOTOPTIONAL, 1},
      {"object expected", 11, DISPATCH_METHOD, {Variant(int32_t(3))}, DISP_E_TYPEMISMATCH, 0},
  };
  for (const auto& c : cases) {
    uint32_t argErr = 0xFFFF;
    Variant r;
    EXPECT_EQ(Call(w.get(), c.id, c.flags, c.args, &r, nullptr, &argErr), c.hr) << c.what;
    EXPECT_EQ(argErr, c.argErr) << c.what;
  }
  DispParams named = DispParams::Natural({Variant(int32_t(1)), Variant(int32_t(2))});
  named.named = {0};
  EXPECT_EQ(w->Invoke(1, DISPATCH_METHOD, named, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
  EXPECT_EQ(InvokeByName(nullptr, "Add", DISPATCH_METHOD, {}, nullptr), E_POINTER);
  EXPECT_EQ(InvokeByName(w.get(), "Nope", DISPATCH_METHOD, {}, nullptr), DISP_E_UNKNOWNNAME);
}

TEST(OleDispatch, ExceptionsBecomeExcepInfo) {
  auto w = MakeObject<Widget>();
  ExcepInfo info;
  EXPECT_EQ(Call(w.get(), 8, DISPATCH_METHOD, {Variant(int32_t(0x12345)), Variant("bad thing")}, nullptr, &info),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.code, 0x2345);  // the 16-bit code
  EXPECT_EQ(info.description, "bad thing");
  EXPECT_EQ(info.helpContext, 42u);
  EXPECT_EQ(info.scode, 0);
  EXPECT_EQ(Call(w.get(), 9, DISPATCH_METHOD, {}, nullptr, &info), DISP_E_EXCEPTION);
  EXPECT_EQ(info.code, 0);
  EXPECT_EQ(info.scode, E_FAIL);
  EXPECT_EQ(info.description, "plain failure");
  // no excepinfo given: still the result code, nothing escapes
  DispParams p = DispParams::Natural({});
  EXPECT_EQ(w->Invoke(9, DISPATCH_METHOD, p, nullptr, nullptr, nullptr), DISP_E_EXCEPTION);
}

TEST(OleDriver, CallsByIdAndThrowsAsTheFrameworkDoes) {
  DispatchDriver d(MakeObject<Widget>());
  ASSERT_TRUE(d);
  EXPECT_EQ(d.Call<int32_t>(1, int32_t(20), int32_t(22)), 42);
  EXPECT_EQ(d.Get<std::string>(2), "widget");
  d.Put(2, "renamed");
  EXPECT_EQ(d.Get<std::string>(d.GetIDOfName("name")), "renamed");
  d.Put(3, int32_t(1), int16_t(8));  // the server takes I2: I4 index converts
  EXPECT_EQ(d.Get<int32_t>(3, int32_t(1)), 8);
  EXPECT_EQ(d.Get<std::string>(3, int32_t(1)), "8");  // result converted to the type asked for
  EXPECT_TRUE(d.Call<bool>(7, int32_t(1)));
  EXPECT_EQ(d.Call<SCode>(13, int32_t(0)).value, S_OK);
  try {
    d.Call(8, int32_t(12457), "[DESCRIPTION:x][CODE:12457]");
    FAIL() << "no exception";
  } catch (const OleDispatchException& e) {
    EXPECT_EQ(e.code(), 12457);
    EXPECT_EQ(e.description(), "[DESCRIPTION:x][CODE:12457]");
    EXPECT_EQ(e.helpContext(), 42u);
  }
  try {
    d.Call(1, int32_t(1));
    FAIL() << "no exception";
  } catch (const OleException& e) {
    EXPECT_EQ(e.scode(), DISP_E_BADPARAMCOUNT);
  }
  EXPECT_THROW(d.Call<ComPtr<Dispatch>>(1, int32_t(1), int32_t(2)), OleException);  // I4 is no object
  EXPECT_THROW(d.GetIDOfName("Nope"), OleException);

  // objects: the caller gets one reference
  DispatchDriver child(d.Call<ComPtr<Dispatch>>(10));
  EXPECT_EQ(child.get()->RefCount(), 1u);
  EXPECT_EQ(child.Get<std::string>(2), "child of renamed");
  EXPECT_EQ(d.Call<std::string>(11, Variant(child.get())), "child of renamed");
  EXPECT_EQ(d.Call<std::string>(11, Variant(static_cast<Dispatch*>(nullptr))), "nothing");
  EXPECT_EQ(d.Call<std::string>(11, Variant()), "nothing");  // empty reads as no object
}

TEST(OleDriver, WithoutObjectMakesNoCall) {
  DispatchDriver empty;
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.Call<int32_t>(1, int32_t(1), int32_t(2)), 0);
  EXPECT_EQ(empty.Get<std::string>(2), "");
  EXPECT_FALSE(empty.Get<ComPtr<Dispatch>>(10));
  EXPECT_NO_THROW(empty.Put(2, "x"));
  EXPECT_THROW(empty.GetIDOfName("Add"), OleException);
  HResult hr = S_OK;
  EXPECT_FALSE(empty.CreateDispatch("No.Such.Class", &hr));
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
}

namespace {

// A Dispatch of its own over a widget: the driver reaches the widget's map
// through Invoke, as for any server, instead of the map's direct path.
class Forwarder : public Dispatch {
 public:
  explicit Forwarder(ComPtr<Widget> w) : w_(std::move(w)) {}
  HResult GetIDsOfNames(std::span<const std::string> names, DispId* ids) override {
    return w_->GetIDsOfNames(names, ids);
  }
  HResult Invoke(DispId id, uint16_t flags, const DispParams& params, Variant* result, ExcepInfo* info,
                 uint32_t* argErr) override {
    return w_->Invoke(id, flags, params, result, info, argErr);
  }

 private:
  ComPtr<Widget> w_;
};

// What a driver's call gave: its result as text, or what it threw.
std::string Outcome(const std::function<std::string()>& call) {
  try {
    return "= " + call();
  } catch (const DispatchException& e) {
    return "dispatch " + std::to_string(e.code()) + " [" + e.description() + "] source [" + e.source() + "] help " +
           std::to_string(e.helpContext()) + " scode " + std::to_string(e.scode());
  } catch (const OleException& e) {
    return "ole " + std::to_string(e.scode());
  }
}

}  // namespace

TEST(OleDriver, AMapsDirectPathAnswersAsItsInvoke) {
  auto direct = MakeObject<Widget>();
  auto behind = MakeObject<Widget>();
  DispatchDriver fast(direct);
  DispatchDriver slow(MakeObject<Forwarder>(behind));
  const std::vector<std::pair<const char*, std::function<std::string(DispatchDriver&)>>> calls = {
      {"method", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(1, int32_t(20), int32_t(22))); }},
      {"argument converted", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(1, "20", 1.0)); }},
      {"result converted", [](DispatchDriver& d) { return d.Call<std::string>(1, int32_t(2), int32_t(3)); }},
      {"optional left out", [](DispatchDriver& d) { return std::to_string(d.Call<double>(5, 1.5)); }},
      {"any value", [](DispatchDriver& d) { return d.Call<std::string>(6, Variant::Null()); }},
      {"put then get",
       [](DispatchDriver& d) {
         d.Put(2, "renamed");
         return d.Get<std::string>(2);
       }},
      {"indexed put",
       [](DispatchDriver& d) {
         d.Put(3, int32_t(1), int16_t(8));
         return std::to_string(d.Get<int16_t>(3, int32_t(1)));
       }},
      {"no result wanted",
       [](DispatchDriver& d) {
         d.Call(1, int32_t(1), int32_t(2));
         return std::string("none");
       }},
      {"scode result", [](DispatchDriver& d) { return std::to_string(d.Call<SCode>(13, int32_t(1)).value); }},
      {"dispatch exception",
       [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(8, int32_t(0x12345), "bad")); }},
      {"other exception", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(9)); }},
      {"argument count", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(1, int32_t(1))); }},
      {"type mismatch", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(1, "x", int32_t(1))); }},
      {"missing argument", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(1, Variant::Missing(), 1)); }},
      {"unknown member", [](DispatchDriver& d) { return std::to_string(d.Call<int32_t>(55)); }},
      {"put on read-only",
       [](DispatchDriver& d) {
         d.Put(4, int32_t(3));
         return std::string("put");
       }},
      {"result not convertible", [](DispatchDriver& d) { return d.Call<ComPtr<Dispatch>>(1, 1, 2) ? "obj" : "null"; }},
      {"object result",
       [](DispatchDriver& d) {
         DispatchDriver child(d.Call<ComPtr<Dispatch>>(10));
         return std::to_string(child.get()->RefCount()) + " " + child.Get<std::string>(2);
       }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    const std::string viaMap = Outcome([&, &c = call] { return c(fast); });
    EXPECT_EQ(viaMap, Outcome([&, &c = call] { return c(slow); }));
    EXPECT_EQ(direct->RefCount(), 2u);  // the widget's own and the driver's: none kept by the call
  }
  EXPECT_EQ(Outcome([&] { return std::to_string(fast.Call<int32_t>(8, int32_t(0x12345), "bad")); }),
            "dispatch 9029 [bad] source [] help 42 scode 0");
  EXPECT_EQ(Outcome([&] { return std::to_string(fast.Call<int32_t>(9)); }),
            "dispatch 0 [plain failure] source [] help 0 scode " + std::to_string(E_FAIL));
}

TEST(OleDriver, AttachDetachAndCopiesBalanceReferences) {
  auto w = MakeObject<Widget>();
  {
    DispatchDriver a;
    a.AttachDispatch(ComPtr<Dispatch>(w).Detach());  // takes the reference
    EXPECT_EQ(w->RefCount(), 2u);
    DispatchDriver b = a;
    EXPECT_EQ(w->RefCount(), 3u);
    DispatchDriver c = std::move(b);
    EXPECT_EQ(w->RefCount(), 3u);
    Dispatch* raw = c.DetachDispatch();
    EXPECT_EQ(w->RefCount(), 3u);
    raw->Release();
    DispatchDriver borrowed(w.get(), false);  // not released
  }
  EXPECT_EQ(w->RefCount(), 1u);
}

TEST(OleEvents, FireInAdviseOrderPastAFailingSink) {
  auto w = MakeObject<Widget>();
  auto first = MakeObject<Sink>(true);
  auto second = MakeObject<Sink>();
  uint32_t c1 = 0, c2 = 0;
  ASSERT_EQ(ConnectionAdvise(w.get(), kEventsIid, first.get(), true, &c1), S_OK);
  ASSERT_EQ(ConnectionAdvise(w.get(), kEventsIid, second.get(), true, &c2), S_OK);
  EXPECT_NE(c1, 0u);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(first->RefCount(), 2u);
  std::vector<std::string> order;
  first->onNote = [&](int32_t) { order.push_back("first"); };
  second->onNote = [&](int32_t) { order.push_back("second"); };
  DispatchDriver d(ComPtr<Dispatch>{w});
  EXPECT_EQ(d.Call<int32_t>(12, int32_t(5)), 2);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(second->calls, std::vector<std::string>{"5 note"});
  ASSERT_EQ(ConnectionUnadvise(w.get(), kEventsIid, first.get(), true, c1), S_OK);
  EXPECT_EQ(ConnectionUnadvise(w.get(), kEventsIid, first.get(), true, c1), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_EQ(d.Call<int32_t>(12, int32_t(6)), 1);
  ASSERT_EQ(ConnectionUnadvise(w.get(), kEventsIid, second.get(), true, c2), S_OK);
  EXPECT_EQ(d.Call<int32_t>(12, int32_t(7)), 0);
}

TEST(OleEvents, AdviseChecksTheSinkAndThePoint) {
  auto w = MakeObject<Widget>();
  auto notASink = MakeObject<Widget>();  // does not answer the event interface
  uint32_t cookie = 99;
  EXPECT_EQ(ConnectionAdvise(w.get(), kEventsIid, notASink.get(), true, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  auto sink = MakeObject<Sink>();
  EXPECT_EQ(ConnectionAdvise(w.get(), kWidgetIid, sink.get(), true, &cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(ConnectionAdvise(sink.get(), kEventsIid, sink.get(), true, &cookie), E_NOINTERFACE);
  EXPECT_EQ(ConnectionAdvise(nullptr, kEventsIid, sink.get(), true, &cookie), E_POINTER);
  EXPECT_EQ(sink->RefCount(), 1u);
  EXPECT_EQ(notASink->RefCount(), 1u);
  void* p = nullptr;
  EXPECT_EQ(w->QueryInterface(IID_IConnectionPointContainer, &p), S_OK);
  static_cast<Dispatch*>(p)->Release();
  EXPECT_EQ(sink->QueryInterface(IID_IConnectionPointContainer, &p), E_NOINTERFACE);
  EXPECT_EQ(sink->QueryInterface(kEventsIid, &p), S_OK);
  static_cast<Dispatch*>(p)->Release();
}

TEST(OleEvents, SinksMayReenterAndChangeConnectionsDuringAnEvent) {
  auto w = MakeObject<Widget>();
  auto a = MakeObject<Sink>();
  auto b = MakeObject<Sink>();
  auto late = MakeObject<Sink>();
  uint32_t ca = 0, cb = 0, cl = 0;
  ASSERT_EQ(ConnectionAdvise(w.get(), kEventsIid, a.get(), true, &ca), S_OK);
  ASSERT_EQ(ConnectionAdvise(w.get(), kEventsIid, b.get(), true, &cb), S_OK);
  int32_t reentered = 0;
  a->onNote = [&](int32_t n) {
    DispatchDriver back(ComPtr<Dispatch>{w});
    reentered = back.Call<int32_t>(1, n, n);  // a call into the source
    if (n == 1) {
      EXPECT_EQ(ConnectionUnadvise(w.get(), kEventsIid, b.get(), true, cb), S_OK);    // b is skipped
      EXPECT_EQ(ConnectionAdvise(w.get(), kEventsIid, late.get(), true, &cl), S_OK);  // next event
      EXPECT_EQ(back.Call<int32_t>(12, int32_t(2)), 2);                               // nested event: a and late
    }
  };
  DispatchDriver d(ComPtr<Dispatch>{w});
  EXPECT_EQ(d.Call<int32_t>(12, int32_t(1)), 1);
  EXPECT_EQ(reentered, 4);
  EXPECT_TRUE(b->calls.empty());
  EXPECT_EQ(late->calls, std::vector<std::string>{"2 note"});
  EXPECT_EQ(a->calls, (std::vector<std::string>{"1 note", "2 note"}));
  // a source released with sinks still connected lets them go
  w = nullptr;
  d.ReleaseDispatch();
  EXPECT_EQ(a->RefCount(), 1u);
  EXPECT_EQ(late->RefCount(), 1u);
}

TEST(OleEvents, ConnectionWithoutReferenceLeavesTheSinkCountAlone) {
  auto w = MakeObject<Widget>();
  auto sink = MakeObject<Sink>();
  uint32_t cookie = 0;
  ASSERT_EQ(ConnectionAdvise(w.get(), kEventsIid, sink.get(), false, &cookie), S_OK);
  EXPECT_EQ(sink->RefCount(), 1u);
  DispatchDriver(ComPtr<Dispatch>{w}).Call(12, int32_t(3));
  EXPECT_EQ(sink->calls.size(), 1u);
  EXPECT_EQ(sink->RefCount(), 1u);
  ASSERT_EQ(ConnectionUnadvise(w.get(), kEventsIid, sink.get(), false, cookie), S_OK);
  EXPECT_EQ(sink->RefCount(), 1u);
  EXPECT_EQ(ConnectionUnadvise(w.get(), kEventsIid, sink.get(), false, cookie), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(sink->RefCount(), 1u);
  // the source goes first: the sink is not released by it
  ASSERT_EQ(ConnectionAdvise(w.get(), kEventsIid, sink.get(), false, &cookie), S_OK);
  w = nullptr;
  EXPECT_EQ(sink->RefCount(), 1u);
}

// Members past the common case: more arguments than a call keeps in place,
// callables kept apart from the map, ids outside the indexed range, a text
// parameter given other than as a BSTR.
class Wide : public AutoObject {
 public:
  Wide() : AutoObject(Map()) {}
  static const DispatchMap& Map() {
    const std::string tag = "a tag longer than the short-string room";
    static const int32_t kParts[3] = {1, 2, 3};
    const int32_t* big[3] = {&kParts[0], &kParts[1], &kParts[2]};  // more than two pointers
    static const DispatchMap map =
        DispatchMapBuilder<Wide>()
            .Method("Digits",
                    [](Wide&, int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5, int32_t d6, int32_t d7,
                       int32_t d8, int32_t d9, int32_t d10) {
                      return std::to_string(d1) + std::to_string(d2) + std::to_string(d3) + std::to_string(d4) +
                             std::to_string(d5) + std::to_string(d6) + std::to_string(d7) + std::to_string(d8) +
                             std::to_string(d9) + std::to_string(d10);
                    })                                                                        // 1
            .Method("Tag", [tag](Wide&) { return tag; })                                      // 2
            .Method(2, "Shadowed", [](Wide&) { return int32_t(-2); })                         // 2 again: not found
            .Method("Big", [big](Wide&) { return *big[0] + *big[1] + *big[2]; })              // 4
            .Method(5000, "Far", [](Wide&, int32_t n) { return n + 5000; })                   // 5000
            .Method(5000, "FarShadowed", [](Wide&, int32_t) { return int32_t(-1); })          // 5000 again
            .Method(DISPID_NEWENUM, "Enum", [](Wide&) { return int32_t(-4); })                // -4
            .Method("Echo", [](Wide&, const std::string& text) { return "<" + text + ">"; })  // 8
            .Build();
    return map;
  }
};

TEST(OleDispatch, LongArgumentListsKeptCallablesAndFarIds) {
  auto w = MakeObject<Wide>();
  Variant r;
  std::vector<Variant> ten;
  for (int32_t i = 0; i < 10; ++i) ten.emplace_back(i);
  ASSERT_EQ(Call(w.get(), 1, DISPATCH_METHOD, ten, &r), S_OK);
  EXPECT_EQ(r.bstr(), "0123456789");
  // copies and moves of a long list keep every argument in order
  DispParams params = DispParams::Natural(ten);
  DispParams copy = params;
  DispParams moved = std::move(params);
  EXPECT_EQ(copy.size(), 10u);
  EXPECT_TRUE(copy.args == moved.args);
  EXPECT_EQ(copy.Arg(9).i4(), 9);
  ASSERT_EQ(w->Invoke(1, DISPATCH_METHOD, moved, &r, nullptr, nullptr), S_OK);
  EXPECT_EQ(r.bstr(), "0123456789");
  ten.pop_back();
  uint32_t argErr = 0xFFFF;
  EXPECT_EQ(Call(w.get(), 1, DISPATCH_METHOD, ten, &r, nullptr, &argErr), DISP_E_BADPARAMCOUNT);

  DispatchDriver d(ComPtr<Dispatch>{w});
  EXPECT_EQ(d.Call<std::string>(1, int32_t(9), int32_t(8), int32_t(7), int32_t(6), int32_t(5), int32_t(4), int32_t(3),
                                int32_t(2), int32_t(1), "0"),
            "9876543210");
  EXPECT_EQ(d.Call<std::string>(2), "a tag longer than the short-string room");
  EXPECT_EQ(d.Call<int32_t>(4), 6);
  EXPECT_EQ(d.Call<int32_t>(5000, int32_t(1)), 5001);
  EXPECT_EQ(d.Call<int32_t>(DISPID_NEWENUM), -4);
  EXPECT_EQ(Call(w.get(), 3, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);  // an id is never a position
  EXPECT_EQ(Call(w.get(), 4999, DISPATCH_METHOD, {Variant(int32_t(1))}, &r), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(w.get(), -5, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
  DispId id = 0;
  EXPECT_EQ(w->GetIDOfName("farshadowed", &id), S_OK);
  EXPECT_EQ(id, 5000);

  std::string text = "by reference";
  const struct {
    Variant arg;
    std::string want;
  } echoes[] = {
      {Variant("plain"), "<plain>"},
      {Variant::ByRef(&text), "<by reference>"},
      {Variant(int32_t(12)), "<12>"},
      {Variant(true), "<-1>"},
  };
  for (const auto& e : echoes) {
    ASSERT_EQ(Call(w.get(), 8, DISPATCH_METHOD, {e.arg}, &r), S_OK) << e.want;
    EXPECT_EQ(r.bstr(), e.want);
  }
  EXPECT_EQ(Call(w.get(), 8, DISPATCH_METHOD, {Variant::Null()}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
}

// Echoes the value of each parameter type as text.
class Echo : public AutoObject {
 public:
  Echo() : AutoObject(Map()) {}
  static const DispatchMap& Map() {
    static const DispatchMap map =
        DispatchMapBuilder<Echo>()
            .Method("I2", [](Echo&, int16_t v) { return std::to_string(v); })                                 // 1
            .Method("I4", [](Echo&, int32_t v) { return std::to_string(v); })                                 // 2
            .Method("R8", [](Echo&, double v) { return std::to_string(v); })                                  // 3
            .Method("Bool", [](Echo&, bool v) { return std::string(v ? "true" : "false"); })                  // 4
            .Method("Text", [](Echo&, const std::string& v) { return "<" + v + ">"; })                        // 5
            .Method("Any", [](Echo&, const Variant& v) { return VarTypeName(v.vt()) + ":" + v.ToString(); })  // 6
            .Build();
    return map;
  }
};

TEST(OleDispatch, ArgumentsOfTheExactTypeReadAsByReferenceOrConverted) {
  auto echo = MakeObject<Echo>();
  int16_t i2 = -7;
  int32_t i4 = 123456;
  double r8 = 2.5;
  VariantBool b = VARIANT_TRUE;
  std::string text = "a value longer than the short-string room";
  Variant inner(int32_t(5));
  // An argument of the parameter's own type is taken in line; the same
  // value by reference, or as text, goes through the whole rule.
  const struct {
    DispId id;
    Variant exact;
    Variant byRef;
    Variant asText;
    std::string want;
  } cases[] = {
      {1, Variant(i2), Variant::ByRef(&i2), Variant("-7"), "-7"},
      {2, Variant(i4), Variant::ByRef(&i4), Variant("123456"), "123456"},
      {3, Variant(r8), Variant::ByRef(&r8), Variant("2.5"), std::to_string(2.5)},
      {4, Variant(true), Variant::ByRefBool(&b), Variant("true"), "true"},
      {5, Variant(text), Variant::ByRef(&text), Variant(text), "<" + text + ">"},
  };
  for (const auto& c : cases) {
    for (const Variant* arg : {&c.exact, &c.byRef, &c.asText}) {
      Variant r;
      ASSERT_EQ(Call(echo.get(), c.id, DISPATCH_METHOD, {*arg}, &r), S_OK) << c.want;
      EXPECT_EQ(r.bstr(), c.want) << VarTypeName(arg->vt());
    }
    uint32_t argErr = 0xFFFF;
    EXPECT_EQ(Call(echo.get(), c.id, DISPATCH_METHOD, {Variant::Missing()}, nullptr, nullptr, &argErr),
              DISP_E_PARAMNOTOPTIONAL)
        << c.want;
    EXPECT_EQ(argErr, 0u);
    Variant refToMissing = Variant::Missing();
    argErr = 0xFFFF;
    EXPECT_EQ(Call(echo.get(), c.id, DISPATCH_METHOD, {Variant::ByRef(&refToMissing)}, nullptr, nullptr, &argErr),
              DISP_E_PARAMNOTOPTIONAL)
        << c.want;
    EXPECT_EQ(argErr, 0u);
  }
  // A text that is no number fails the numeric parameters at its index.
  for (DispId id : {1, 2, 3, 4}) {
    uint32_t argErr = 0xFFFF;
    EXPECT_EQ(Call(echo.get(), id, DISPATCH_METHOD, {Variant("x")}, nullptr, nullptr, &argErr), DISP_E_TYPEMISMATCH)
        << id;
    EXPECT_EQ(argErr, 0u);
  }
  // A Variant parameter takes any value as given, references and missing ones included.
  const struct {
    Variant arg;
    std::string want;
  } any[] = {
      {Variant(i4), "VT_I4:123456"},
      {Variant::ByRef(&inner), "VT_VARIANT|VT_BYREF:5"},
      {Variant::Missing(), "VT_ERROR:"},
      {Variant(text), "VT_BSTR:" + text},
  };
  for (const auto& a : any) {
    Variant r;
    ASSERT_EQ(Call(echo.get(), 6, DISPATCH_METHOD, {a.arg}, &r), S_OK) << a.want;
    EXPECT_EQ(r.bstr(), a.want);
  }
}

// ---------------------------------------------------------------- class table

class OleClassTable : public ::testing::Test {
 protected:
  void SetUp() override {
    self_ = ThisModule();
    ASSERT_NE(self_, nullptr);
    reg_ = RegisterClassObjects(
        self_, {
                   {kWidgetClsid, "Tolvex.TestWidget", [] { return MakeObject<Widget>(); }},
                   {kOtherClsid, "", []() -> ComPtr<Unknown> { throw DispatchException(12306, "no"); }},
               });
  }
  void TearDown() override {
    reg_.Revoke();
    UpdateRegistryAll(self_, false);
  }
  ModuleHandle self_ = nullptr;
  ClassRegistration reg_;
};

TEST_F(OleClassTable, CreatesLoadedClassesByProgIdAndClsid) {
  EXPECT_TRUE(IsClassLoaded(kWidgetClsid));
  EXPECT_EQ(ClassObjectCount(self_), 2u);
  int before = g_liveWidgets;
  {
    ComPtr<Dispatch> d;
    ASSERT_EQ(CreateByProgID("TOLVEX.testwidget", &d), S_OK);  // case-insensitive
    EXPECT_EQ(g_liveWidgets, before + 1);
    EXPECT_EQ(d->RefCount(), 1u);
    EXPECT_EQ(OleRun(d.get()), S_OK);
    ComPtr<Dispatch> e;
    ASSERT_EQ(CreateInstance(kWidgetClsid, &e), S_OK);
    EXPECT_NE(d.get(), e.get());
    void* p = nullptr;
    Widget outer;
    EXPECT_EQ(CreateInstance(kWidgetClsid, &outer, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CreateInstance(kWidgetClsid, nullptr, kEventsIid, &p), E_NOINTERFACE);
  }
  EXPECT_EQ(g_liveWidgets, before);
  ComPtr<Dispatch> d;
  EXPECT_EQ(CreateInstance(kOtherClsid, &d), static_cast<HResult>(0x80040000u | 12306));
  EXPECT_EQ(CreateByProgID("", &d), CO_E_CLASSSTRING);
  EXPECT_EQ(CreateByProgID("Tolvex.NoSuchClass", &d), CO_E_CLASSSTRING);
  EXPECT_EQ(OleRun(nullptr), E_POINTER);
  std::string progId;
  EXPECT_EQ(ProgIDFromCLSID(kWidgetClsid, &progId), S_OK);
  EXPECT_EQ(progId, "Tolvex.TestWidget");
  reg_.Revoke();
  EXPECT_FALSE(IsClassLoaded(kWidgetClsid));
  EXPECT_EQ(CreateByProgID("Tolvex.TestWidget", &d), CO_E_CLASSSTRING);
}

TEST_F(OleClassTable, RegistrationWritesAndRemovesOnlyItsOwnKeys) {
  ASSERT_TRUE(UpdateRegistryAll(self_, true));
  const std::string clsid = kWidgetClsid.ToString();
  std::string value;
  RegKey key;
  ASSERT_EQ(key.Open(RegRoot::HKCR, "Tolvex.TestWidget\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(key.GetString("", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, clsid);
  ASSERT_EQ(key.Open(RegRoot::HKCR, "CLSID\\" + clsid + "\\InprocServer32"), ERROR_SUCCESS);
  ASSERT_EQ(key.GetString("", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, GetModuleFileName(self_));
  ASSERT_EQ(key.Open(RegRoot::HKCR, "CLSID\\" + clsid + "\\ProgID"), ERROR_SUCCESS);
  ASSERT_EQ(key.GetString("", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, "Tolvex.TestWidget");
  key.Close();

  // the ProgID now names another module's class: it stays
  ASSERT_EQ(key.Create(RegRoot::HKCR, "Tolvex.TestWidget\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("", kOtherClsid.ToString()), ERROR_SUCCESS);
  key.Close();
  EXPECT_TRUE(UpdateRegistryAll(self_, false));
  EXPECT_NE(key.Open(RegRoot::HKCR, "CLSID\\" + clsid), ERROR_SUCCESS);
  EXPECT_EQ(key.Open(RegRoot::HKCR, "Tolvex.TestWidget"), ERROR_SUCCESS);
  key.Close();
  EXPECT_FALSE(UpdateRegistryAll(self_, false));  // nothing of this module is registered
  EXPECT_EQ(DeleteClassesKeyTree("Tolvex.TestWidget"), ERROR_SUCCESS);
  EXPECT_EQ(DeleteClassesKeyTree("Tolvex.TestWidget"), ERROR_FILE_NOT_FOUND);
}

TEST_F(OleClassTable, ServerRegistrationWithTypeLibrary) {
  TypeLibInfo tl;
  tl.libid = MakeGuid("{5B7D2E10-0000-4A11-8000-0000000000B1}");
  tl.major = 1;
  tl.minor = 2;
  tl.fileName = "TEST.TLB";
  ASSERT_EQ(RegisterServer(self_, &tl), S_OK);
  RegKey key;
  std::string value;
  const std::string tlKey = "TypeLib\\" + tl.libid.ToString() + "\\1.2";
  ASSERT_EQ(key.Open(RegRoot::HKCR, tlKey + "\\0\\linux"), ERROR_SUCCESS);
  ASSERT_EQ(key.GetString("", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, FolderOf(GetModuleFileName(self_)) + "TEST.TLB");
  key.Close();
  EXPECT_EQ(UnregisterServer(self_, &tl), S_OK);
  EXPECT_NE(key.Open(RegRoot::HKCR, "TypeLib\\" + tl.libid.ToString()), ERROR_SUCCESS);
  EXPECT_EQ(UnregisterServer(self_, &tl), SELFREG_E_TYPELIB);  // type library step fails first
  EXPECT_EQ(UnregisterServer(self_, nullptr), SELFREG_E_CLASS);
  EXPECT_EQ(UnRegisterTypeLib(tl.libid, 1, 2, 0), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(OleClassTable, RegisteredClassWithoutUsableModule) {
  const Guid ghost = MakeGuid("{5B7D2E10-0000-4A11-8000-0000000000D1}");
  RegKey key;
  ASSERT_EQ(key.Create(RegRoot::HKCR, "Tolvex.Ghost\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("", ghost.ToString()), ERROR_SUCCESS);
  key.Close();
  ComPtr<Dispatch> d;
  EXPECT_EQ(CreateByProgID("Tolvex.Ghost", &d), REGDB_E_CLASSNOTREG);  // no InprocServer32
  ASSERT_EQ(key.Create(RegRoot::HKCR, "CLSID\\" + ghost.ToString() + "\\InprocServer32"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("", "/nonexistent/ghost.so"), ERROR_SUCCESS);
  key.Close();
  EXPECT_EQ(CreateByProgID("Tolvex.Ghost", &d), CO_E_DLLNOTFOUND);
  // a module that loads but does not serve the class
  ASSERT_EQ(key.Create(RegRoot::HKCR, "CLSID\\" + ghost.ToString() + "\\InprocServer32"), ERROR_SUCCESS);
  const std::string platformLib = GetModuleFileName(ModuleFromAddress(reinterpret_cast<const void*>(&CreateByProgID)));
  ASSERT_NE(platformLib, "");
  ASSERT_EQ(key.SetString("", platformLib), ERROR_SUCCESS);
  key.Close();
  EXPECT_EQ(CreateByProgID("Tolvex.Ghost", &d), REGDB_E_CLASSNOTREG);
  ASSERT_EQ(key.Create(RegRoot::HKCR, "Tolvex.Broken\\CLSID"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("", "not a guid"), ERROR_SUCCESS);
  key.Close();
  EXPECT_EQ(CreateByProgID("Tolvex.Broken", &d), CO_E_CLASSSTRING);
  EXPECT_EQ(DeleteClassesKeyTree("Tolvex.Ghost"), ERROR_SUCCESS);
  EXPECT_EQ(DeleteClassesKeyTree("Tolvex.Broken"), ERROR_SUCCESS);
  EXPECT_EQ(DeleteClassesKeyTree("CLSID\\" + ghost.ToString()), ERROR_SUCCESS);
  FreeUnusedLibraries();
}

TEST(OleModule, LockCountsAndApartments) {
  int anchor = 0;
  ModuleHandle fake = &anchor;
  EXPECT_EQ(CanUnloadNow(fake), S_OK);
  {
    ModuleLock a(fake);
    ModuleLock b(fake);
    EXPECT_EQ(ModuleLockCount(fake), 2);
    EXPECT_EQ(CanUnloadNow(fake), S_FALSE);
  }
  EXPECT_EQ(CanUnloadNow(fake), S_OK);
  UnlockModule(fake);  // unbalanced unlock is ignored
  EXPECT_EQ(ModuleLockCount(fake), 0);

  EXPECT_EQ(CoInitializeCount(), 0u);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeCount(), 2u);
  CoUninitialize();
  CoUninitialize();
  CoUninitialize();  // one too many: ignored
  EXPECT_EQ(CoInitializeCount(), 0u);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}
