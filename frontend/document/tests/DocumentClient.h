#pragma once
// What the document's client tests share: the registered servers reached
// only through automation, a sink that records the document's events, and
// an independent split of an EDI file into its segments (tag and line).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/document/DocumentIds.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/driver.h"

extern char** environ;

namespace doctest {

namespace ole = tolvex::ole;
using namespace tolvex::document;
using ole::ComPtr;
using ole::DispatchDriver;
using ole::Variant;
using tolvex::S_OK;

inline const std::string kBin = TOLVEX_BIN_DIR;
// The corpus: TOLVEX_CORPUS when set (a worktree outside the usual place).
inline const std::string kCorpus = getenv("TOLVEX_CORPUS") ? getenv("TOLVEX_CORPUS") : TOLVEX_CORPUS;
inline const std::string kEngineFixtures = std::string(TOLVEX_SOURCE_DIR) + "/Tolvex/tests/read/fixtures";
// Small guidelines of our own for the corpus sets no corpus guideline defines.
inline const std::string kFixtures = std::string(TOLVEX_SOURCE_DIR) + "/testdata/document";

// Runs a program with its arguments; its exit status (-1 when it did not run).
inline int Run(std::vector<std::string> args, std::string* out = nullptr) {
  std::string outFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) {
    outFile = std::string(getenv("TOLVEX_TEST_TMP") ? getenv("TOLVEX_TEST_TMP") : "/tmp") + "/run.out";
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  if (out) {
    std::ifstream in(outFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *out = text.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool RegisterServers() {
  static const bool done = [] {
    for (const char* module : {"Tolvex_SEF.so", "Tolvex.so", "Tolvex_Document.so"})
      if (Run({kBin + "/tolvex-regsvr", kBin + "/" + module, "/s"}) != 0) return false;
    return true;
  }();
  return done;
}

// Keeps the core loaded for the leak checker (its process tables).
inline const bool kCoreHeld = dlopen((kBin + "/Tolvex_Core.so").c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Event {
  int32_t id;  // the sink's member
  int32_t a, b;
  std::string text;
};

// Records every event of the document in arrival order.
class Recorder : public ole::AutoObject {
 public:
  Recorder() : AutoObject(Map()) {}
  static const ole::DispatchMap& Map() {
    using R = Recorder;
    static const ole::DispatchMap map = ole::DispatchMapBuilder<R>({kDocumentEventsIid})
                                            .Method(kEventNotify, "EventNotify",
                                                    [](R& r, int32_t t, int32_t c, const std::string& s) {
                                                      r.events.push_back({kEventNotify, t, c, s});
                                                      if (r.onNotify) r.onNotify(t);
                                                    })
                                            .Method(kEventProgressStart, "ProgressStart",
                                                    [](R& r, int32_t id) {
                                                      r.events.push_back({kEventProgressStart, id, 0, {}});
                                                    })
                                            .Method(kEventProgressUpdate, "ProgressUpdate",
                                                    [](R& r, int32_t id, int32_t p) {
                                                      r.events.push_back({kEventProgressUpdate, id, p, {}});
                                                    })
                                            .Method(kEventProgressComplete, "ProgressComplete",
                                                    [](R& r, int32_t id) {
                                                      r.events.push_back({kEventProgressComplete, id, 0, {}});
                                                    })
                                            .Method(kEventNotifyInfo, "EventNotify_Info",
                                                    [](R& r, int32_t k, int32_t v, const std::string& s) {
                                                      r.events.push_back({kEventNotifyInfo, k, v, s});
                                                    })
                                            .Build();
    return map;
  }
  // The EventNotify events of a type.
  std::vector<Event> Notes(int32_t type) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.id == kEventNotify && e.a == type) out.push_back(e);
    return out;
  }
  std::vector<Event> events;
  std::function<void(int32_t)> onNotify;  // called with each EventNotify type
};

// A segment as an independent split of the file finds it.
struct FileSegment {
  std::string tag;
  int line = 0;
  std::vector<std::string> elements;  // simple values as written (components joined)
};

// Splits X12 (delimiters from the ISA's fixed places) or EDIFACT (UNA, else
// the defaults); line breaks inside segments are not data unless they end
// them; the EDIFACT release character escapes the next character.
inline std::vector<FileSegment> SplitFile(const std::string& text) {
  std::vector<FileSegment> out;
  size_t start = text.find_first_not_of(" \r\n\t");
  if (start == std::string::npos) return out;
  char element = '*', segment = '~', release = 0;
  if (text.compare(start, 3, "ISA") == 0) {
    element = text[start + 3];
    size_t i = start + 3, separators = 0;
    bool wrapped = false;
    for (; i < text.size() && separators < 16; ++i) {
      wrapped = wrapped || text[i] == '\n';
      separators += text[i] == element;
    }
    while (i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
    ++i;  // the component separator
    while (wrapped && i < text.size() && (text[i] == '\n' || text[i] == '\r')) ++i;
    segment = text[i];
  } else {
    element = '+';
    segment = '\'';
    release = '?';
    if (text.compare(start, 3, "UNA") == 0) {
      element = text[start + 4];
      release = text[start + 6];
      segment = text[start + 8];
      start += 9;
    }
  }
  const bool breaksEnd = segment == '\n' || segment == '\r';
  FileSegment current;
  std::string value;
  int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
  bool inSegment = false;
  auto endElement = [&] {
    if (current.tag.empty())
      current.tag = value;
    else
      current.elements.push_back(value);
    value.clear();
  };
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (!inSegment) {
      if (c == '\n') ++line;
      if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
      inSegment = true;
      current = FileSegment{};
      current.line = line;
    }
    if (release && c == release && i + 1 < text.size()) {
      value += text[++i];
    } else if (c == segment) {
      endElement();
      out.push_back(current);
      inSegment = false;
      if (c == '\n') ++line;
      // The rest of a terminator written as one UTF-8 character.
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
    } else if (c == '\n' || c == '\r') {
      if (c == '\n') ++line;
      if (breaksEnd) {
        endElement();
        out.push_back(current);
        inSegment = false;
      }
    } else if (c == element) {
      endElement();
    } else {
      value += c;
    }
  }
  if (inSegment) {
    endElement();
    out.push_back(current);
  }
  return out;
}

}  // namespace doctest
