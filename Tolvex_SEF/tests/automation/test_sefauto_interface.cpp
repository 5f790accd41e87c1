// The server's dispatch tables against its written interface description
// (interface/sef_interface.txt, the stand-in for the type library): every
// class, member, id, kind, argument and result type, and the class table's
// ProgIDs, class ids and interface ids.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tolvex_SEF/automation/sefAutoTable.h"
#include "Tolvex_SEF/engine/sefClasses.h"
#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/tests/support/test_sefauto_support.h"
#include "platform/base/text.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::sef;
using namespace tolvex::sef::testing;

namespace {

// Translates a type word of the description into the variant type the table should hold. A word
// that is not a basic type must name one or two described classes, as in "X or Y", and stands for
// an object. An unknown class fails the test but still yields VT_DISPATCH, so the comparison goes
// on.
ole::VarType TypeOf(const std::string& t, const std::set<std::string>& classes) {
  static const std::map<std::string, ole::VarType> kTypes = {
      {"BSTR", ole::VT_BSTR}, {"I2", ole::VT_I2},       {"I4", ole::VT_I4},           {"R8", ole::VT_R8},
      {"BOOL", ole::VT_BOOL}, {"SCODE", ole::VT_ERROR}, {"VARIANT", ole::VT_VARIANT}, {"DISPATCH", ole::VT_DISPATCH},
      {"-", ole::VT_EMPTY}};
  auto it = kTypes.find(t);
  if (it != kTypes.end()) return it->second;
  // A class handed out, or one of two.
  for (const std::string& c : Split(t, ' '))
    if (c != "or") {
      EXPECT_TRUE(classes.count(c)) << "unknown class " << c;
    }
  return ole::VT_DISPATCH;
}

// The engine has its own map and is not looked up among the facade classes; an unknown name gives
// null, which the callers assert against.
const ole::DispatchMap* MapOf(const std::string& className) {
  if (className == "CsefEngine") return &CsefEngine::Map();
  const SefFacadeClass* c = FindSefFacadeClass(className);
  return c ? &c->map() : nullptr;
}

// Reads the description afresh for each test. Event blocks stay in blocks_ but not in classes_, so
// the tests skip them and no type may refer to them.
class InterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    blocks_ = ReadDescription();
    for (const ClassBlock& b : blocks_)
      if (!b.events) classes_.insert(b.name);
  }
  std::vector<ClassBlock> blocks_;
  std::set<std::string> classes_;
};

TEST_F(InterfaceTest, DescriptionCoversEveryClassOfTheServer) {
  // The engine and the 54 facade classes, each once.
  EXPECT_EQ(classes_.size(), 55u);
  size_t plain = 0;
  // The set merges repeated names while this count does not, so the two differ as soon as a class
  // is described twice.
  for (const ClassBlock& b : blocks_) plain += b.events ? 0 : 1;
  EXPECT_EQ(plain, classes_.size()) << "a class is described twice";
  // Equal sizes alone would not notice a renamed class, so the names of both tables are looked up
  // as well.
  for (const SefClassInfo& info : SefClasses()) EXPECT_TRUE(classes_.count(info.className)) << info.className;
  for (const SefFacadeClass& c : SefFacadeClasses()) EXPECT_TRUE(classes_.count(c.className)) << c.className;
  EXPECT_EQ(SefFacadeClasses().size(), 54u);
  EXPECT_EQ(SefClasses().size(), 55u);
}

TEST_F(InterfaceTest, ClassTableMatchesDescription) {
  for (const ClassBlock& b : blocks_) {
    if (b.events) continue;
    SCOPED_TRACE(b.name);
    const SefClassInfo* info = FindSefClass(b.name);
    // Asserted because info is dereferenced below; a failure here ends the whole test, and later
    // classes go unchecked.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->iid.ToString(), b.iid);
    // A class without a ProgID must have no class id either, in the table and in the description.
    if (b.progId == "none") {
      EXPECT_STREQ(info->progId, "");
      EXPECT_TRUE(info->clsid.IsNull());
      EXPECT_EQ(b.clsid, "none");
    } else {
      EXPECT_EQ(info->progId, b.progId);  // exact case form
      EXPECT_EQ(info->clsid.ToString(), b.clsid);
    }
    const ole::DispatchMap* map = MapOf(b.name);
    ASSERT_NE(map, nullptr);
    ole::Guid iid;
    ASSERT_EQ(ole::CLSIDFromString(b.iid, &iid), S_OK);
    EXPECT_TRUE(map->Supports(iid)) << "the dispatch table does not answer its interface id";
  }
  // The class factory rows: every ProgID of the table but the engine's (the
  // module registers that one itself).
  std::vector<ole::ClassObjectRow> rows = SefFacadeClassRows();
  // The loop below only proves that no ProgID of the class table lacks a row; this count catches a
  // surplus row.
  EXPECT_EQ(rows.size(), 50u);
  std::set<std::string> progIds;
  for (const auto& row : rows) progIds.insert(row.progId);
  for (const SefClassInfo& info : SefClasses())
    if (*info.progId && std::string(info.className) != "CsefEngine") {
      EXPECT_TRUE(progIds.count(info.progId)) << info.progId;
    }
}

TEST_F(InterfaceTest, DispatchTablesMatchDescription) {
  for (const ClassBlock& b : blocks_) {
    if (b.events) continue;
    SCOPED_TRACE(b.name);
    const ole::DispatchMap* map = MapOf(b.name);
    ASSERT_NE(map, nullptr);
    // Members are compared by position from here on, so the counts must agree before the
    // description's index is used on the table.
    ASSERT_EQ(map->members().size(), b.members.size());
    for (size_t i = 0; i < b.members.size(); ++i) {
      const MemberLine& want = b.members[i];
      const ole::DispatchMap::Member& have = map->members()[i];
      SCOPED_TRACE(want.name);
      // This checks the description itself, the next line the table: the member at index 0 must
      // have id 1 in both.
      EXPECT_EQ(want.id, static_cast<int>(i + 1)) << "ids are the 1-based positions";
      EXPECT_EQ(have.id, want.id);
      EXPECT_EQ(have.name, want.name);
      // The first member of a name is the one its name finds.
      const ole::DispatchMap::Member* byName = map->FindByName(ToLower(want.name));
      ASSERT_NE(byName, nullptr);
      bool firstOfName = true;
      // Names are compared without regard to case. If the third and fifth members share a name,
      // the lookup is expected to give id 3, and the fifth is checked only for being found at all.
      for (size_t k = 0; k < i; ++k) firstOfName = firstOfName && !EqualsNoCase(b.members[k].name, want.name);
      if (firstOfName) {
        EXPECT_EQ(byName->id, want.id);
      }
      // Kind.
      if (want.kind == "method") {
        EXPECT_FALSE(have.isProperty);
      } else if (want.kind == "get") {
        EXPECT_TRUE(have.isProperty);
        EXPECT_TRUE(have.call);
        EXPECT_FALSE(have.put) << "read-only";
      } else if (want.kind == "get/put") {
        EXPECT_TRUE(have.isProperty);
        EXPECT_TRUE(have.call);
        EXPECT_TRUE(have.put);
        // The described arguments are the indexes only, without the value being put: a property
        // with one index has a put index count of 1.
        EXPECT_EQ(have.putIndexCount, want.args.size());
      } else {
        // A misspelled kind in the description fails here instead of skipping the checks.
        ADD_FAILURE() << "unknown kind " << want.kind;
      }
      // Arguments and result.
      ASSERT_EQ(have.paramTypes.size(), want.args.size());
      EXPECT_EQ(have.paramCount, want.args.size());
      // Required and total counts are both held to the described number, so no member may have
      // optional arguments.
      EXPECT_EQ(have.requiredCount, want.args.size());
      for (size_t k = 0; k < want.args.size(); ++k)
        EXPECT_EQ(have.paramTypes[k], TypeOf(want.args[k], classes_)) << "argument " << k + 1;
      // A member without a result is written "-" and must have VT_EMPTY in the table.
      EXPECT_EQ(have.resultType, TypeOf(want.result, classes_));
    }
  }
}

}  // namespace
