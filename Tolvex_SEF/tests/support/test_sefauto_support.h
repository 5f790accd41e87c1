#pragma once
// Test support for the automation facades: the reader of the written
// interface description (interface/sef_interface.txt) and the drivers a
// client walks the facades with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ole/classes.h"
#include "platform/ole/driver.h"

namespace tolvex::sef::testing {

struct MemberLine {
  int id = 0;
  std::string name, kind, result;
  std::vector<std::string> args;
};

struct ClassBlock {
  std::string name, iid, progId, clsid, model;
  bool events = false;
  std::vector<MemberLine> members;
};

inline std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(s);
  while (std::getline(in, piece, sep)) out.push_back(Trim(piece));
  return out;
}

inline std::vector<ClassBlock> ReadDescription() {
  std::ifstream in(std::string(TOLVEX_TESTDATA) + "/../Tolvex_SEF/interface/sef_interface.txt");
  EXPECT_TRUE(in.good());
  std::vector<ClassBlock> blocks;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("library ", 0) == 0) continue;
    if (line.rfind("class ", 0) == 0 || line.rfind("events ", 0) == 0) {
      ClassBlock b;
      b.events = line[0] == 'e';
      b.name = Trim(line.substr(line.find(' ')));
      blocks.push_back(b);
      continue;
    }
    EXPECT_FALSE(blocks.empty()) << line;
    if (blocks.empty()) continue;
    ClassBlock& b = blocks.back();
    std::string t = Trim(line);
    if (t.find('|') == std::string::npos) {
      std::string key = t.substr(0, t.find(' '));
      std::string value = Trim(t.substr(key.size()));
      if (key == "iid")
        b.iid = value;
      else if (key == "progid")
        b.progId = value;
      else if (key == "clsid")
        b.clsid = value;
      else if (key == "model")
        b.model = value;
      else
        ADD_FAILURE() << "unknown line: " << line;
      continue;
    }
    std::vector<std::string> f = Split(t, '|');
    EXPECT_EQ(f.size(), 5u) << line;
    if (f.size() != 5) continue;
    MemberLine m;
    m.id = std::atoi(f[0].c_str());
    m.name = f[1];
    m.kind = f[2];
    if (f[3] != "-") m.args = Split(f[3], ',');
    m.result = f[4];
    b.members.push_back(m);
  }
  return blocks;
}

// An argument of a described type.
inline ole::Variant Arg(const std::string& type, const std::string& file) {
  if (type == "I2") return ole::Variant(int16_t(1));
  if (type == "I4") return ole::Variant(int32_t(1));
  if (type == "R8") return ole::Variant(1.0);
  if (type == "BOOL") return ole::Variant(true);
  if (type == "VARIANT") return ole::Variant(int32_t(1));
  return ole::Variant(file);  // BSTR: also the path of the Save members
}

// The empty value of a result type.
inline void ExpectEmpty(const ole::Variant& v, const std::string& type, const std::string& what) {
  if (type == "BSTR") {
    EXPECT_EQ(v.vt(), ole::VT_BSTR) << what;
    EXPECT_EQ(v.bstr(), "") << what;
  } else if (type == "I4" || type == "I2") {
    EXPECT_EQ(v.vt(), type == "I4" ? ole::VT_I4 : ole::VT_I2) << what;
    EXPECT_EQ(v.ToString(), "0") << what;
  } else if (type == "BOOL") {
    EXPECT_EQ(v.vt(), ole::VT_BOOL) << what;
    EXPECT_FALSE(v.boolVal()) << what;
  } else if (type == "SCODE") {
    EXPECT_EQ(v.vt(), ole::VT_ERROR) << what;
    EXPECT_EQ(v.scode(), 0) << what;
  } else {  // an object
    EXPECT_EQ(v.vt(), ole::VT_DISPATCH) << what;
    EXPECT_EQ(v.dispatch(), nullptr) << what;
  }
}

// Every member of a facade without a model object, called by id with
// arguments of its described types (file for the texts), answers "", 0 or
// nothing; a put changes nothing.
inline void ExpectAllEmpty(ole::DispatchDriver& facade, const ClassBlock& b, const std::string& file) {
  for (const MemberLine& m : b.members) {
    std::vector<ole::Variant> args;
    for (const std::string& t : m.args) args.push_back(Arg(t, file));
    const std::string what = b.name + "::" + m.name;
    uint16_t flags = m.kind == "method" ? ole::DISPATCH_METHOD : ole::DISPATCH_PROPERTYGET;
    ole::Variant result;
    ASSERT_NO_THROW(result = facade.InvokeHelper(m.id, flags, ole::VT_VARIANT, args)) << what;
    ExpectEmpty(result, m.result, what);
    if (m.kind == "get/put") {
      std::vector<ole::Variant> put = args;
      put.push_back(m.result == "I4" ? ole::Variant(int32_t(7)) : Arg(m.result, "changed"));
      ASSERT_NO_THROW(facade.InvokeHelper(m.id, ole::DISPATCH_PROPERTYPUT, ole::VT_EMPTY, put)) << what;
      ExpectEmpty(facade.InvokeHelper(m.id, ole::DISPATCH_PROPERTYGET, ole::VT_VARIANT, args), m.result, what);
    }
  }
}

// The block of a class, or nullptr.
inline const ClassBlock* FindBlock(const std::vector<ClassBlock>& blocks, const std::string& name) {
  for (const ClassBlock& b : blocks)
    if (!b.events && b.name == name) return &b;
  return nullptr;
}

// An object result of a method or a property, held by a new driver.
template <class Dr, class... A>
ole::DispatchDriver CallObj(Dr&& d, DispId id, A&&... args) {
  return ole::DispatchDriver(d.template Call<ole::ComPtr<ole::Dispatch>>(id, std::forward<A>(args)...));
}
template <class Dr, class... A>
ole::DispatchDriver GetObj(Dr&& d, DispId id, A&&... args) {
  return ole::DispatchDriver(d.template Get<ole::ComPtr<ole::Dispatch>>(id, std::forward<A>(args)...));
}

// The class of a facade, by the dispatch interface it answers.
inline std::string ClassOf(const ole::DispatchDriver& d, const std::vector<ClassBlock>& blocks) {
  for (const ClassBlock& b : blocks) {
    if (b.events) continue;
    ole::Guid iid;
    if (Failed(ole::CLSIDFromString(b.iid, &iid))) continue;
    void* p = nullptr;
    if (d.get() && d.get()->QueryInterface(iid, &p) == S_OK) {
      static_cast<ole::Dispatch*>(p)->Release();
      return b.name;
    }
  }
  return "";
}

}  // namespace tolvex::sef::testing
