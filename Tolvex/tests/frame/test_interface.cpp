// The server's class table and dispatch tables against its written
// interface description (interface/engine_interface.txt, the stand-in for
// the type library): classes, ids, ProgIDs, every member with its dispatch
// id, kind, argument and result types, and the event interface.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef TOLVEX_TEST_AUTOMATION
#include "Tolvex/automation/ediCollections.h"
#include "Tolvex/automation/ediCompositeElement.h"
#include "Tolvex/automation/ediDataElement.h"
#include "Tolvex/automation/ediDataSegment.h"
#include "Tolvex/automation/ediFunctionalGroup.h"
#include "Tolvex/automation/ediInterchange.h"
#include "Tolvex/automation/ediLoop.h"
#include "Tolvex/automation/ediLoops.h"
#include "Tolvex/automation/ediTransactionset.h"
#endif
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/frame/ediErrors.h"
#include "platform/base/text.h"
#include "platform/ole/dispatch.h"

using namespace tolvex;
using namespace tolvex::engine;

namespace {

// One member line of the description, "id|name|kind|arguments|result", still as text. TypeOf later
// turns the argument and result names into variant types.
struct MemberLine {
  int id = 0;
  std::string name, kind, result;
  std::vector<std::string> args;
};

// A class or the event interface, from its heading line to the next heading. With membersLater
// set, the class has an identity but no members to compare yet.
struct Block {
  bool events = false;
  bool membersLater = false;
  std::string name, iid, progId, clsid;
  std::vector<MemberLine> members;
};

// Strips blanks but no tabs or line ends. For "  a b " the ends are at 2 and 4, giving three
// characters. A text of blanks alone has no such position, and substr would throw without the
// check.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// An empty field in the middle is kept, but getline yields none after a final separator: "1|x|"
// gives two parts, not three. Empty arguments and results are therefore written as "-".
std::vector<std::string> SplitOn(const std::string& s, char c) {
  std::vector<std::string> parts;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, c)) parts.push_back(Trim(part));
  return parts;
}

// Reads the description line by line; each heading opens a block, and the lines after it fill the
// last block opened, so order in the file matters. A missing file is reported and gives an empty
// list.
std::vector<Block> ReadDescription() {
  std::ifstream in(std::string(TOLVEX_TESTDATA) + "/../Tolvex/interface/engine_interface.txt");
  EXPECT_TRUE(in) << "engine_interface.txt not found";
  std::vector<Block> blocks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string t = Trim(line);
    // Finding the word with rfind at position 0 means the line starts with it; the search goes no
    // further into the line.
    if (t.rfind("class ", 0) == 0 || t.rfind("events ", 0) == 0) {
      blocks.emplace_back();
      blocks.back().events = t[0] == 'e';
      blocks.back().name = t.substr(t.find(' ') + 1);
    } else if (blocks.empty()) {
      continue;  // the library line
    } else if (t.rfind("iid ", 0) == 0) {
      blocks.back().iid = t.substr(4);
    } else if (t.rfind("progid ", 0) == 0) {
      blocks.back().progId = t.substr(7);
    } else if (t.rfind("clsid ", 0) == 0) {
      blocks.back().clsid = t.substr(6);
    } else if (t == "members later") {
      blocks.back().membersLater = true;
    } else if (t.rfind("model ", 0) == 0) {
    } else {
      // Whatever matches none of the words above is taken as a member line, so a misspelt keyword
      // shows up here as a wrong number of fields.
      std::vector<std::string> f = SplitOn(t, '|');
      EXPECT_EQ(f.size(), 5u) << line;
      // EXPECT_EQ does not stop the function, so a malformed line is skipped here before its
      // fields are read by index.
      if (f.size() != 5) continue;
      MemberLine m;
      m.id = std::stoi(f[0]);
      m.name = f[1];
      m.kind = f[2];
      // Splitting "-" would give one argument of that name; leaving the list empty is what lets
      // the argument counts match.
      if (f[3] != "-") m.args = SplitOn(f[3], ',');
      m.result = f[4];
      blocks.back().members.push_back(m);
    }
  }
  return blocks;
}

// An object may be described by the name of its class or as DISPATCH; both are VT_DISPATCH in the
// tables. An unknown name is reported and then treated as an object, so the comparison can go on.
// "-" stands for no result, VT_EMPTY.
ole::VarType TypeOf(const std::string& t) {
  static const std::map<std::string, ole::VarType> kTypes = {
      {"BSTR", ole::VT_BSTR}, {"I2", ole::VT_I2},       {"I4", ole::VT_I4},           {"R8", ole::VT_R8},
      {"BOOL", ole::VT_BOOL}, {"SCODE", ole::VT_ERROR}, {"VARIANT", ole::VT_VARIANT}, {"-", ole::VT_EMPTY}};
  auto it = kTypes.find(t);
  if (it != kTypes.end()) return it->second;
  EXPECT_TRUE(FindEngineClass(t) || t == "DISPATCH") << "unknown type " << t;
  return ole::VT_DISPATCH;
}

// Null means that there is no table to compare for the class. A newly built class has to be added
// here, or its description is never held against its table.
const ole::DispatchMap* MapOf(const std::string& className) {
#ifdef TOLVEX_TEST_AUTOMATION
  if (className == "CediInterchange") return &CediInterchange::Map();
  if (className == "CediDataSegment") return &CediDataSegment::Map();
  if (className == "CediDataElement") return &CediDataElement::Map();
  if (className == "CediCompositeElement") return &CediCompositeElement::Map();
  if (className == "CediFunctionalGroup") return &CediFunctionalGroup::Map();
  if (className == "CediFunctionalGroups") return &CediFunctionalGroups::Map();
  if (className == "CediTransactionset") return &CediTransactionset::Map();
  if (className == "CediTransactionsets") return &CediTransactionsets::Map();
  if (className == "CediLoop") return &CediLoop::Map();
  if (className == "CediLoops") return &CediLoops::Map();
  if (className == "CediAssignedLoopInstance") return &CediAssignedLoopInstance::Map();
#endif
  if (className == "CediEngine") return &CediEngine::Map();
  if (className == "CediErrors") return &CediErrors::Map();
  if (className == "CediError") return &CediError::Map();
  return nullptr;
}

void CheckMembers(const Block& b, const ole::DispatchMap& map) {
  // The members are matched by position, so a differing count ends the check before an index can
  // run past the shorter list.
  ASSERT_EQ(map.members().size(), b.members.size());
  for (size_t i = 0; i < b.members.size(); ++i) {
    const MemberLine& want = b.members[i];
    const ole::DispatchMap::Member& have = map.members()[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(want.id, static_cast<int>(i + 1)) << "ids are the 1-based positions";
    EXPECT_EQ(have.id, want.id);
    EXPECT_EQ(have.name, want.name);
    // The look-up takes the name in lower case. It must lead back to the same id, which would fail
    // if two members had the same name apart from case.
    ASSERT_NE(map.FindByName(ToLower(want.name)), nullptr);
    EXPECT_EQ(map.FindByName(ToLower(want.name))->id, want.id);
    if (want.kind == "method") {
      EXPECT_FALSE(have.isProperty);
    } else if (want.kind == "get") {
      EXPECT_TRUE(have.isProperty && have.call && !have.put);
    } else if (want.kind == "get/put") {
      EXPECT_TRUE(have.isProperty && have.call && have.put);
      // The count covers the index arguments of the put and leaves out the value being assigned.
      EXPECT_EQ(have.putIndexCount, want.args.size());
    } else {
      ADD_FAILURE() << "unknown kind " << want.kind;
    }
    // This has to stop the function on a difference, because the loop below indexes the table's
    // types by the description's count.
    ASSERT_EQ(have.paramTypes.size(), want.args.size());
    // Required and described counts are equal, so no described argument is optional.
    EXPECT_EQ(have.requiredCount, want.args.size());
    for (size_t k = 0; k < want.args.size(); ++k) EXPECT_EQ(have.paramTypes[k], TypeOf(want.args[k])) << k + 1;
    EXPECT_EQ(have.resultType, TypeOf(want.result));
  }
}

TEST(EngineInterface, EveryClassOnceWithItsIdentity) {
  std::vector<Block> blocks = ReadDescription();
  std::set<std::string> seen;
  for (const Block& b : blocks) {
    // The event block bears the name of the engine class, so without this skip that class would
    // count as described twice.
    if (b.events) continue;
    SCOPED_TRACE(b.name);
    EXPECT_TRUE(seen.insert(b.name).second) << "described twice";
    const EngineClassInfo* info = FindEngineClass(b.name);
    // The entry is dereferenced just below, so an unknown class ends the whole test here.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->progId, b.progId);
    EXPECT_EQ(info->clsid.ToString(), b.clsid);
    EXPECT_EQ(info->iid.ToString(), b.iid);
  }
  EXPECT_EQ(seen.size(), 21u);
  EXPECT_EQ(EngineClasses().size(), 21u);
  // The loop above goes from description to table; this one goes back, so that a class in the
  // table but not in the description is named in the failure.
  for (const EngineClassInfo& info : EngineClasses()) EXPECT_TRUE(seen.count(info.className)) << info.className;
}

TEST(EngineInterface, DispatchTablesMatchTheDescription) {
  size_t checked = 0;
  for (const Block& b : ReadDescription()) {
    if (b.events) continue;
    SCOPED_TRACE(b.name);
    const ole::DispatchMap* map = MapOf(b.name);
    if (b.membersLater) {
      // A class marked as "members later" must have no table yet. Once MapOf returns one, this
      // fails until the members are described.
      EXPECT_EQ(map, nullptr) << "the class is built: describe its members";
      continue;
    }
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->Supports(FindEngineClass(b.name)->iid));
    // A fatal failure inside CheckMembers returns from that function alone; the class is still
    // counted and the loop moves on to the next.
    CheckMembers(b, *map);
    ++checked;
  }
#ifdef TOLVEX_TEST_AUTOMATION
  // Eleven tables from the automation classes and three from the frame, as listed in MapOf.
  EXPECT_EQ(checked, 14u);
#else
  EXPECT_EQ(checked, 3u);
#endif
}

TEST(EngineInterface, EventInterface) {
  // The list is kept in a variable because the pointer below refers to one of its blocks.
  std::vector<Block> blocks = ReadDescription();
  const Block* events = nullptr;
  for (const Block& b : blocks)
    if (b.events) events = &b;
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->name, "CediEngine");
  EXPECT_EQ(events->iid, kEngineEventsIid.ToString());
  // The order matters: the position in this list plus one is the dispatch id of the event, from 1
  // for ImportComplete to 11 for EventNotify2.
  const char* names[] = {"ImportComplete",  "TranslateComplete", "GenerateComplete", "BeforeImport",
                         "BeforeTranslate", "BeforeGenerate",    "PercentImport",    "PercentTranslate",
                         "PercentGenerate", "EventNotify",       "EventNotify2"};
  ASSERT_EQ(events->members.size(), 11u);
  for (size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(events->members[i].id, static_cast<int>(i + 1));
    EXPECT_EQ(events->members[i].name, names[i]);
    // Events return nothing to the engine, so each result is written as "-".
    EXPECT_EQ(events->members[i].result, "-");
  }
}

}  // namespace
