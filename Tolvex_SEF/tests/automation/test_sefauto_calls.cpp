// Facade calls the framework refuses (argument count and types, unknown ids,
// puts on read-only members, missing out pointers), the guards of the key
// lookups, and the detach rule: a facade whose model object dies first
// answers empty values.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Tolvex_SEF/automation/sefAuto.h"
#include "Tolvex_SEF/automation/sefAutoTable.h"
#include "Tolvex_SEF/model/oPrivate.h"
#include "Tolvex_SEF/model/oValList.h"
#include "Tolvex_SEF/model/sets/oSemRef.h"
#include "platform/ole/driver.h"

using namespace tolvex;
using namespace tolvex::sef;
using ole::ComPtr;
using ole::DispParams;
using ole::Variant;

namespace {

ComPtr<ole::Dispatch> Over(const char* className, CInternalObject* model) {
  const SefFacadeClass* c = FindSefFacadeClass(className);
  EXPECT_NE(c, nullptr) << className;
  return c ? c->maker(nullptr, model) : nullptr;
}

HResult Call(ole::Dispatch* d, DispId id, uint16_t flags, const DispParams& params, Variant* result = nullptr,
             uint32_t* argErr = nullptr) {
  ole::ExcepInfo info;
  return d->Invoke(id, flags, params, result, &info, argErr);
}

// CsefValList: 1 VariableName (get/put), 2 VariableDescription, 3 Count (get),
// 4 ListValue (get/put, I4 index).
class FacadeCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = std::make_unique<CoValList>(nullptr);
    list_->SetName("COLORS");
    list_->SetValueByNum(1, "'RED");
    list_->SetValueByNum(2, "'BLUE");
    facade_ = Over("CsefValList", list_.get());
    ASSERT_NE(facade_, nullptr);
  }
  std::unique_ptr<CoValList> list_;
  ComPtr<ole::Dispatch> facade_;
};

TEST_F(FacadeCalls, ReadsAndWritesThroughTheModel) {
  ole::DispatchDriver d(facade_);
  EXPECT_EQ(d.Get<std::string>(1), "COLORS");
  EXPECT_EQ(d.Get<int32_t>(3), 2);
  EXPECT_EQ(d.Get<std::string>(4, int32_t(2)), "BLUE");
  d.Put(4, int32_t(2), std::string("'GREEN"));
  EXPECT_EQ(list_->GetValueByNum(2), "GREEN");
  d.Put(1, std::string("HUES"));
  EXPECT_EQ(list_->GetName(), "HUES");
  // An index argument in another type is converted ("2" reads as 2).
  EXPECT_EQ(d.Get<std::string>(4, std::string("2")), "GREEN");
}

TEST_F(FacadeCalls, FrameworkErrorsForBadCalls) {
  Variant result;
  uint32_t argErr = 99;
  // Unknown ids.
  for (DispId id : {0, 5, 999, -1})
    EXPECT_EQ(Call(facade_.get(), id, ole::DISPATCH_PROPERTYGET, DispParams()), DISP_E_MEMBERNOTFOUND) << id;
  // Wrong argument counts: Count takes none, ListValue one index.
  EXPECT_EQ(Call(facade_.get(), 3, ole::DISPATCH_PROPERTYGET, DispParams::Natural({Variant(int32_t(1))})),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(facade_.get(), 4, ole::DISPATCH_PROPERTYGET, DispParams()), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(facade_.get(), 4, ole::DISPATCH_PROPERTYGET,
                 DispParams::Natural({Variant(int32_t(1)), Variant(int32_t(2))})),
            DISP_E_BADPARAMCOUNT);
  // An index that does not convert to I4: its argument is named.
  EXPECT_EQ(Call(facade_.get(), 4, ole::DISPATCH_PROPERTYGET, DispParams::Natural({Variant("abc")}), &result, &argErr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argErr, 0u);
  // A null object where a number or a text is wanted.
  EXPECT_EQ(Call(facade_.get(), 4, ole::DISPATCH_PROPERTYGET,
                 DispParams::Natural({Variant(static_cast<ole::Dispatch*>(nullptr))})),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Call(facade_.get(), 1, ole::DISPATCH_PROPERTYPUT,
                 DispParams::ForPut({Variant(static_cast<ole::Dispatch*>(nullptr))})),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(list_->GetName(), "COLORS");
  // A put on a read-only property; a missing value for a parameter.
  EXPECT_EQ(Call(facade_.get(), 3, ole::DISPATCH_PROPERTYPUT, DispParams::ForPut({Variant(int32_t(5))})),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Call(facade_.get(), 4, ole::DISPATCH_PROPERTYGET, DispParams::Natural({Variant::Missing()})),
            DISP_E_PARAMNOTOPTIONAL);
  // No out pointers at all.
  EXPECT_EQ(facade_->Invoke(3, ole::DISPATCH_PROPERTYGET, DispParams(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(
      facade_->Invoke(4, ole::DISPATCH_PROPERTYGET, DispParams::Natural({Variant("x")}), nullptr, nullptr, nullptr),
      DISP_E_TYPEMISMATCH);
  // Names: case-insensitive, unknown ones refused.
  DispId id = 0;
  EXPECT_EQ(facade_->GetIDOfName("count", &id), S_OK);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(facade_->GetIDOfName("LISTVALUE", &id), S_OK);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(facade_->GetIDOfName("NoSuchMember", &id), DISP_E_UNKNOWNNAME);
}

TEST_F(FacadeCalls, FacadesOutlivingTheirModelAnswerEmpty) {
  ComPtr<ole::Dispatch> second = Over("CsefValList", list_.get());
  EXPECT_EQ(list_->WrapperCount(), 2u);
  // The model object dies first: both facades are detached.
  list_.reset();
  for (ole::Dispatch* f : {facade_.get(), second.get()}) {
    ole::DispatchDriver d(ComPtr<ole::Dispatch>{f});
    EXPECT_EQ(d.Get<std::string>(1), "");
    EXPECT_EQ(d.Get<int32_t>(3), 0);
    EXPECT_EQ(d.Get<std::string>(4, int32_t(1)), "");
    EXPECT_NO_THROW(d.Put(1, std::string("ignored")));
    EXPECT_EQ(d.Get<std::string>(1), "");
  }
  // Releasing detached facades deletes nothing (no double free under ASan).
  facade_.Reset();
  second.Reset();
}

TEST(FacadeHandOut, EveryCallMakesANewFacadeOverTheSameObject) {
  CoSemRef reference(nullptr);
  CoPrivate block(nullptr);
  block.SetPrivateItem("NAME", "one");
  ComPtr<ole::Dispatch> a = Over("CsefPrivate", &block);
  ComPtr<ole::Dispatch> b = Over("CsefPrivate", &block);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->RefCount(), 1u) << "the caller holds the one reference";
  ole::DispatchDriver da(a), db(b);
  da.Put(4, std::string("NAME"), std::string("two"));
  EXPECT_EQ(db.Get<std::string>(4, std::string("NAME")), "two");
  // A facade over a model of another class has no model: it answers empty.
  ComPtr<ole::Dispatch> wrong = Over("CsefPrivate", &reference);
  ole::DispatchDriver dw(wrong);
  EXPECT_EQ(dw.Get<int32_t>(1), 0);
  // No model, no facade.
  EXPECT_EQ(Over("CsefPrivate", nullptr), nullptr);
}

TEST(FacadeGuards, DispatchExceptionsPassWithTheirCodeOthersBecome12306) {
  try {
    Guarded("Test::Lookup", []() -> int { throw ole::DispatchException(0x12345, "the text", 77); });
    FAIL();
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 0x2345);  // low 16 bits
    EXPECT_EQ(e.description(), "the text");
    EXPECT_EQ(e.helpContext(), 0u);
  }
  try {
    Guarded("Test::Lookup", []() -> int { throw std::runtime_error("broken"); });
    FAIL();
  } catch (const ole::DispatchException& e) {
    EXPECT_EQ(e.code(), 12306);
    EXPECT_EQ(e.description(), "");  // the module holds no string 12306
    EXPECT_EQ(e.helpContext(), 12306u);
  }
  EXPECT_EQ(Guarded("Test::Lookup", [] { return 5; }), 5);
}

}  // namespace
