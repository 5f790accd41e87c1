#pragma once
// The core's exports bound by name from build/bin/Tolvex_Core.so, as the
// engine library binds them, and a reader that drives them in the engine's
// order and collects every segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_Core/TolvexCore.h"
#include "platform/module/module.h"

namespace core_test {

struct CoreApi {
  void* module = nullptr;
  TolvexCore_InitDLL InitDLL = nullptr;
  TolvexCore_TermDLL TermDLL = nullptr;
  TolvexCore_EngineInstance EngineInstance = nullptr;
  TolvexCore_EngineTerminate EngineTerminate = nullptr;
  TolvexCore_Translate_Init Init = nullptr;
  TolvexCore_Translate_End End = nullptr;
  TolvexCore_Translate_Open Open = nullptr;
  TolvexCore_Translate_Close Close = nullptr;
  TolvexCore_Translate_Setup Setup = nullptr;
  TolvexCore_Translate_StripCRLF StripCRLF = nullptr;
  TolvexCore_Translate_SetProgressStep SetProgressStep = nullptr;
  TolvexCore_Translate_AssignAgencyCode AssignAgencyCode = nullptr;
  TolvexCore_Translate_AssignText AssignElement = nullptr, AssignSegment = nullptr, AssignComposite = nullptr,
                                  AssignRelease = nullptr, AssignDecimal = nullptr;
  TolvexCore_Translate_GetText GetAgencyCode = nullptr, GetElement = nullptr, GetSegment = nullptr,
                               GetComposite = nullptr, GetRelease = nullptr, GetDecimal = nullptr;
  TolvexCore_Translate_Reset Reset = nullptr;
  TolvexCore_Translate_Flag NoMoreSegments = nullptr, IsOpen = nullptr, IsBinaryExists = nullptr,
                            GetProgress = nullptr, IsProgressChanged = nullptr;
  TolvexCore_Translate_GetNextSegment GetNextSegment = nullptr;
  TolvexCore_SegmentInfo SegmentInfo = nullptr;
  TolvexCore_Translate_StandardVersion StandardVersion = nullptr;
  TolvexCore_Translate_ExportBlock ExportCurrentBlock = nullptr, ExportHugeBlock = nullptr;
  TolvexCore_Translate_ExportSmallBlock ExportSmallBlock = nullptr;
  TolvexCore_Translate_SetText SetText = nullptr;

  template <class F>
  void Bind(F& slot, const char* name) {
    slot = reinterpret_cast<F>(tolvex::GetProcAddress(module, name));
    EXPECT_NE(slot, nullptr) << name;
  }

  // Loads the core at path (default: the build's own) and binds every export.
  bool Load(const std::string& path = std::string(TOLVEX_BIN_DIR) + "/Tolvex_Core.DLL") {
    module = tolvex::LoadLibrary(path);
    if (!module) {
      ADD_FAILURE() << tolvex::LastModuleError();
      return false;
    }
    Bind(InitDLL, "InitDLL");
    Bind(TermDLL, "TermDLL");
    Bind(EngineInstance, "EngineInstance");
    Bind(EngineTerminate, "EngineTerminate");
    Bind(Init, "Translate_Init");
    Bind(End, "Translate_End");
    Bind(Open, "Translate_Open");
    Bind(Close, "Translate_Close");
    Bind(Setup, "Translate_Setup");
    Bind(StripCRLF, "Translate_StripCRLF");
    Bind(SetProgressStep, "Translate_SetProgressStep");
    Bind(AssignAgencyCode, "Translate_AssignAgencyCode");
    Bind(AssignElement, "Translate_AssignDataElementTerminator");
    Bind(AssignSegment, "Translate_AssignDataSegmentTerminator");
    Bind(AssignComposite, "Translate_AssignCompositeTerminator");
    Bind(AssignRelease, "Translate_AssignReleaseIndicator");
    Bind(AssignDecimal, "Translate_AssignDecimalNotation");
    Bind(GetAgencyCode, "Translate_GetAgencyCode");
    Bind(GetElement, "Translate_GetElementTerminator");
    Bind(GetSegment, "Translate_GetSegmentTerminator");
    Bind(GetComposite, "Translate_GetCompositeTerminator");
    Bind(GetRelease, "Translate_GetReleaseIndicator");
    Bind(GetDecimal, "Translate_GetDecimalIndicator");
    Bind(Reset, "Translate_Reset");
    Bind(NoMoreSegments, "Translate_NoMoreSegments");
    Bind(IsOpen, "Translate_IsOpen");
    Bind(IsBinaryExists, "Translate_IsBinaryExists");
    Bind(GetProgress, "Translate_GetProgress");
    Bind(IsProgressChanged, "Translate_IsProgressChanged");
    Bind(GetNextSegment, "Translate_GetNextSegment");
    Bind(SegmentInfo, "SegmentInfo");
    Bind(StandardVersion, "Translate_StandardVersion");
    Bind(ExportCurrentBlock, "Translate_ExportCurrentBlock");
    Bind(ExportHugeBlock, "Translate_ExportHugeBlock");
    Bind(ExportSmallBlock, "Translate_ExportSmallBlock");
    Bind(SetText, "Translate_SetText");
    return true;
  }

  std::string Text(TolvexCore_Translate_GetText get, void* h) const {
    const char* t = nullptr;
    EXPECT_EQ(get(h, &t), 0);
    return t ? std::string(t) : std::string("<null>");
  }
  // A text field of the current segment ("" for a null pointer).
  std::string Info(void* h, int32_t type, int32_t pos = 0, int32_t kind = 0, int32_t cpos = 0,
                   int32_t ckind = 0) const {
    void* p = nullptr;
    EXPECT_EQ(SegmentInfo(h, type, &p, pos, kind, cpos, ckind), 0);
    return p ? std::string(static_cast<const char*>(p)) : std::string();
  }
  int32_t Number(void* h, int32_t type, int32_t pos = 0, int32_t kind = 0) const {
    void* p = nullptr;
    EXPECT_EQ(SegmentInfo(h, type, &p, pos, kind, 0, 0), 0);
    return p ? *static_cast<int32_t*>(p) : -999;
  }
  int32_t Flag(TolvexCore_Translate_Flag f, void* h) const {
    int32_t v = -1;
    EXPECT_EQ(f(h, &v), 0);
    return v;
  }
};

// One segment as the engine reads it.
struct Seg {
  std::string tag, terminator, separator, raw;
  int32_t ordinal = 0, status = 0;
  std::vector<std::string> values;
  std::vector<std::vector<std::string>> components;
  int32_t result = 0;  // what Translate_GetNextSegment gave for it
};

// Reads the current segment with the engine's SegmentInfo queries.
inline Seg ReadSegment(const CoreApi& api, void* h) {
  Seg s;
  s.tag = api.Info(h, TOLVEX_SEGINFO_TAG);
  EXPECT_EQ(api.Number(h, TOLVEX_SEGINFO_RESERVED), 0);
  s.terminator = api.Info(h, TOLVEX_SEGINFO_TERMINATOR);
  s.separator = api.Info(h, TOLVEX_SEGINFO_SEPARATOR);
  s.raw = api.Info(h, TOLVEX_SEGINFO_RAW);
  s.ordinal = api.Number(h, TOLVEX_SEGINFO_ORDINAL);
  s.status = api.Number(h, TOLVEX_SEGINFO_STATUS);
  int32_t count = api.Number(h, TOLVEX_SEGINFO_COUNT);
  for (int32_t e = 1; e <= count; ++e) {
    // The value with its length in bytes (a value may hold a zero byte).
    void* v = nullptr;
    void* len = nullptr;
    EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &v, e, TOLVEX_ELEMENT_VALUE, 0, 0), 0);
    EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &len, e, TOLVEX_ELEMENT_VALUE_LENGTH, 0, 0), 0);
    EXPECT_TRUE(v && len);
    if (!v || !len) continue;
    s.values.emplace_back(static_cast<const char*>(v), static_cast<size_t>(*static_cast<int32_t*>(len)));
    int32_t n = api.Number(h, TOLVEX_SEGINFO_ELEMENT, e, TOLVEX_ELEMENT_COMPONENT_COUNT);
    std::vector<std::string> comps;
    for (int32_t c = 1; c <= n; ++c) {
      EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &v, e, TOLVEX_ELEMENT_COMPONENT, c, TOLVEX_ELEMENT_VALUE), 0);
      EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &len, e, TOLVEX_ELEMENT_COMPONENT, c,
                                TOLVEX_ELEMENT_VALUE_LENGTH), 0);
      if (v && len) comps.emplace_back(static_cast<const char*>(v), static_cast<size_t>(*static_cast<int32_t*>(len)));
    }
    s.components.push_back(comps);
  }
  return s;
}

// Reading options and what the driving engine does.
struct ReadOptions {
  int32_t stripCRLF = 0;
  int32_t headerLength = 102;  // ISA01..ISA16 of the usual guideline
  int32_t separatorCount = 17;
  int32_t tailLength = 1;
  bool x12Composite = true;      // take ISA16 as the composite separator, as the engine does
  bool edifactDefaults = true;   // assign the EDIFACT defaults before reading
  size_t limit = 100000;         // stop after this many GetNextSegment calls
};

struct ReadResult {
  int32_t open = 0;
  std::string agency;
  std::vector<Seg> segments;
  int32_t last = 0;     // the result that ended the read (0: the input ended)
  int calls = 0;
};

// Reads a whole file in the engine's call order on a new translator.
inline ReadResult ReadAll(const CoreApi& api, void* instance, const std::string& path,
                          const ReadOptions& o = ReadOptions()) {
  ReadResult rr;
  void* h = nullptr;
  EXPECT_EQ(api.Init(instance, &h), 0);
  api.StripCRLF(h, o.stripCRLF);
  rr.open = api.Open(h, path.c_str());
  if (rr.open == 0) {
    EXPECT_EQ(api.SetProgressStep(h, 5), 0);
    rr.agency = api.Text(api.GetAgencyCode, h);
    EXPECT_EQ(api.Setup(h, 1, o.headerLength, o.separatorCount, o.tailLength, o.stripCRLF), 0);
    if (rr.agency == "UN" && o.edifactDefaults) {
      api.AssignElement(h, "+");
      api.AssignSegment(h, "'");
      api.AssignComposite(h, ":");
      api.AssignRelease(h, "?");
      api.AssignDecimal(h, ".");
    }
    api.Reset(h);
    std::string version;
    while (static_cast<size_t>(rr.calls) < o.limit) {
      if (api.Flag(api.NoMoreSegments, h)) break;
      ++rr.calls;
      int32_t r = api.GetNextSegment(h, version.c_str());
      if (r == TOLVEX_CORE_VERSION_CHANGED) {
        char v[30] = {};
        EXPECT_EQ(api.StandardVersion(h, v), 0);
        EXPECT_NE(version, std::string(v));
        version = v;
        continue;
      }
      void* p = nullptr;
      api.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &p, 0, 0, 0, 0);
      if (r != 0 && r != TOLVEX_CORE_SECURITY_SEGMENT) {
        EXPECT_EQ(p, nullptr);
        rr.last = r;
        break;
      }
      if (!p) continue;
      Seg s = ReadSegment(api, h);
      s.result = r;
      if (s.tag == "ISA" && o.x12Composite && s.values.size() >= 16) api.AssignComposite(h, s.values[15].c_str());
      rr.segments.push_back(s);
      int32_t changed = api.Flag(api.IsProgressChanged, h);
      if (changed) api.Flag(api.GetProgress, h);
    }
    EXPECT_LT(static_cast<size_t>(rr.calls), o.limit) << "the read did not end";
  }
  EXPECT_EQ(api.End(instance, h), 0);
  return rr;
}

}  // namespace core_test
