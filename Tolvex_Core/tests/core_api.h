/*
 * Drives the core through one translator and turns what it answers into plain values a test can
 * compare. CoreApi holds the bound functions and small helpers that turn out-pointers into strings
 * and numbers. ReadAll takes a translator from Init to End and calls ReadSegment for each segment,
 * which copies it field by field and then has ExpectLayoutAgrees compare that copy with the
 * one-call layout. CoreApi::Load has to succeed first, and the caller supplies the engine
 * instance. Mismatches are recorded as test failures, mostly without stopping the read.
 */
#pragma once
// The core's exports bound by name from build/bin/Tolvex_Core.so, as the
// engine library binds them, and a reader that drives them in the engine's
// order and collects every segment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Tolvex_Core/CoreExports.h"
#include "platform/module/module.h"

namespace core_test {

// The short names are references into fn, so they show whatever Load binds later, although they
// are set up at construction.
struct CoreApi {
  void* module = nullptr;
  // Every export, bound through the core's one export list.
  tolvex::core::CoreExports fn;
  // The short names the tests use.
  TolvexCoreFn_InitDLL& InitDLL = fn.InitDLL;
  TolvexCoreFn_TermDLL& TermDLL = fn.TermDLL;
  TolvexCoreFn_EngineInstance& EngineInstance = fn.EngineInstance;
  TolvexCoreFn_EngineTerminate& EngineTerminate = fn.EngineTerminate;
  TolvexCoreFn_Translate_Init& Init = fn.Translate_Init;
  TolvexCoreFn_Translate_End& End = fn.Translate_End;
  TolvexCoreFn_Translate_Open& Open = fn.Translate_Open;
  TolvexCoreFn_Translate_Close& Close = fn.Translate_Close;
  TolvexCoreFn_Translate_Setup& Setup = fn.Translate_Setup;
  TolvexCoreFn_Translate_StripCRLF& StripCRLF = fn.Translate_StripCRLF;
  TolvexCoreFn_Translate_SetProgressStep& SetProgressStep = fn.Translate_SetProgressStep;
  TolvexCoreFn_Translate_AssignAgencyCode& AssignAgencyCode = fn.Translate_AssignAgencyCode;
  TolvexCoreFn_Translate_AssignDataElementTerminator& AssignElement = fn.Translate_AssignDataElementTerminator;
  TolvexCoreFn_Translate_AssignDataSegmentTerminator& AssignSegment = fn.Translate_AssignDataSegmentTerminator;
  TolvexCoreFn_Translate_AssignCompositeTerminator& AssignComposite = fn.Translate_AssignCompositeTerminator;
  TolvexCoreFn_Translate_AssignReleaseIndicator& AssignRelease = fn.Translate_AssignReleaseIndicator;
  TolvexCoreFn_Translate_AssignDecimalNotation& AssignDecimal = fn.Translate_AssignDecimalNotation;
  TolvexCoreFn_Translate_GetAgencyCode& GetAgencyCode = fn.Translate_GetAgencyCode;
  TolvexCoreFn_Translate_GetElementTerminator& GetElement = fn.Translate_GetElementTerminator;
  TolvexCoreFn_Translate_GetSegmentTerminator& GetSegment = fn.Translate_GetSegmentTerminator;
  TolvexCoreFn_Translate_GetCompositeTerminator& GetComposite = fn.Translate_GetCompositeTerminator;
  TolvexCoreFn_Translate_GetReleaseIndicator& GetRelease = fn.Translate_GetReleaseIndicator;
  TolvexCoreFn_Translate_GetDecimalIndicator& GetDecimal = fn.Translate_GetDecimalIndicator;
  TolvexCoreFn_Translate_Reset& Reset = fn.Translate_Reset;
  TolvexCoreFn_Translate_NoMoreSegments& NoMoreSegments = fn.Translate_NoMoreSegments;
  TolvexCoreFn_Translate_IsOpen& IsOpen = fn.Translate_IsOpen;
  TolvexCoreFn_Translate_IsBinaryExists& IsBinaryExists = fn.Translate_IsBinaryExists;
  TolvexCoreFn_Translate_GetProgress& GetProgress = fn.Translate_GetProgress;
  TolvexCoreFn_Translate_IsProgressChanged& IsProgressChanged = fn.Translate_IsProgressChanged;
  TolvexCoreFn_Translate_GetNextSegment& GetNextSegment = fn.Translate_GetNextSegment;
  TolvexCoreFn_SegmentInfo& SegmentInfo = fn.SegmentInfo;
  TolvexCoreFn_Translate_GetSegmentLayout& GetSegmentLayout = fn.Translate_GetSegmentLayout;
  TolvexCoreFn_Translate_StandardVersion& StandardVersion = fn.Translate_StandardVersion;
  TolvexCoreFn_Translate_ExportCurrentBlock& ExportCurrentBlock = fn.Translate_ExportCurrentBlock;
  TolvexCoreFn_Translate_ExportHugeBlock& ExportHugeBlock = fn.Translate_ExportHugeBlock;
  TolvexCoreFn_Translate_ExportSmallBlock& ExportSmallBlock = fn.Translate_ExportSmallBlock;
  TolvexCoreFn_Translate_SetText& SetText = fn.Translate_SetText;

  CoreApi() = default;
  // A copied reference would still refer to the source object's fn, so a copy would call through
  // another object's table.
  CoreApi(const CoreApi&) = delete;
  CoreApi& operator=(const CoreApi&) = delete;

  // Loads the core at path (default: the build's own) and binds every export.
  bool Load(const std::string& path = std::string(TOLVEX_BIN_DIR) + "/Tolvex_Core.DLL") {
    module = tolvex::LoadLibrary(path);
    if (!module) {
      ADD_FAILURE() << tolvex::LastModuleError();
      return false;
    }
    // The callback records a test failure with the export's name; the result of Bind becomes the
    // result of Load.
    return fn.Bind(module, [](const char* name) { ADD_FAILURE() << "the core lacks " << name; });
  }

  // A null text comes back as "<null>", so a test can tell it from an empty one; Info makes no
  // such difference.
  std::string Text(TolvexCore_Translate_GetText get, void* h) const {
    const char* t = nullptr;
    EXPECT_EQ(get(h, &t), 0);
    return t ? std::string(t) : std::string("<null>");
  }
  // A text field of the current segment ("" for a null pointer).
  std::string Info(void* h, int32_t type, int32_t pos = 0, int32_t kind = 0, int32_t cpos = 0,
                   int32_t ckind = 0) const {
    // Starts null, so a query that stores nothing gives "". The text ends at its first zero byte,
    // which is why ReadSegment fetches element values together with their length.
    void* p = nullptr;
    EXPECT_EQ(SegmentInfo(h, type, &p, pos, kind, cpos, ckind), 0);
    return p ? std::string(static_cast<const char*>(p)) : std::string();
  }
  int32_t Number(void* h, int32_t type, int32_t pos = 0, int32_t kind = 0) const {
    void* p = nullptr;
    EXPECT_EQ(SegmentInfo(h, type, &p, pos, kind, 0, 0), 0);
    // -999 marks a null answer. As an element count it is harmless: the loop in ReadSegment starts
    // at 1, and 1 <= -999 is false, so no element is read.
    return p ? *static_cast<int32_t*>(p) : -999;
  }
  int32_t Flag(TolvexCore_Translate_Flag f, void* h) const {
    // A call that leaves the flag unwritten shows up as -1, which is neither 0 nor 1 but still
    // counts as true in a condition.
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
  // components[e] belongs to values[e]; ReadSegment adds to both or to neither.
  std::vector<std::vector<std::string>> components;
  int32_t result = 0;  // what Translate_GetNextSegment gave for it
};

// The layout of the current segment in one call answers what the SegmentInfo
// queries answered (s), with the same texts.
inline void ExpectLayoutAgrees(const CoreApi& api, void* h, const Seg& s) {
  // The ASSERT checks return from this function only, so the caller goes on. They guard what
  // follows: the null check comes before the first use of layout, and the size checks come before
  // the indexing.
  const TolvexSegmentLayout* layout = nullptr;
  ASSERT_EQ(api.GetSegmentLayout(h, &layout), 0);
  ASSERT_NE(layout, nullptr);
  void* tag = nullptr;
  api.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &tag, 0, 0, 0, 0);
  // Compares addresses, not characters: both calls must give the very same pointer. The terminator
  // and separator below are compared as text.
  EXPECT_EQ(layout->tag, tag);
  EXPECT_EQ(layout->terminator, s.terminator);
  EXPECT_EQ(layout->separator, s.separator);
  // s.raw came through Info and stops at a zero byte, so c_str() cuts the layout's text at the
  // same place. Five raw bytes A, B, zero, C, D compare as "AB" on both sides.
  EXPECT_EQ(std::string(layout->raw, static_cast<size_t>(layout->rawLength)).c_str(), s.raw);
  EXPECT_EQ(layout->reserved, 0);
  EXPECT_EQ(layout->ordinal, s.ordinal);
  EXPECT_EQ(layout->status, s.status);
  ASSERT_EQ(static_cast<size_t>(layout->elementCount), s.values.size());
  auto text = [](const TolvexItemView& v) { return std::string(v.value, static_cast<size_t>(v.valueLength)); };
  for (size_t e = 0; e < s.values.size(); ++e) {
    // The layout counts elements from 0, the SegmentInfo queries from 1: elements[0] is checked
    // against the value queried with position 1.
    const TolvexItemView& element = layout->elements[e];
    EXPECT_EQ(text(element), s.values[e]) << s.raw << " element " << e + 1;
    ASSERT_EQ(static_cast<size_t>(element.componentCount), s.components[e].size()) << s.raw << " element " << e + 1;
    for (size_t c = 0; c < s.components[e].size(); ++c)
      EXPECT_EQ(text(element.components[c]), s.components[e][c]) << s.raw << " element " << e + 1;
  }
}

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
    // Both pointers are in use at once, so this relies on the length query leaving the value's
    // pointer usable.
    EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &v, e, TOLVEX_ELEMENT_VALUE, 0, 0), 0);
    EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &len, e, TOLVEX_ELEMENT_VALUE_LENGTH, 0, 0), 0);
    EXPECT_TRUE(v && len);
    // Skipping here, before either vector grows, keeps values and components in step. The element
    // then missing makes the count check in ExpectLayoutAgrees fail.
    if (!v || !len) continue;
    s.values.emplace_back(static_cast<const char*>(v), static_cast<size_t>(*static_cast<int32_t*>(len)));
    int32_t n = api.Number(h, TOLVEX_SEGINFO_ELEMENT, e, TOLVEX_ELEMENT_COMPONENT_COUNT);
    std::vector<std::string> comps;
    for (int32_t c = 1; c <= n; ++c) {
      // Here the kind argument selects a component, c says which one, and the last argument picks
      // its value or its length.
      EXPECT_EQ(api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &v, e, TOLVEX_ELEMENT_COMPONENT, c, TOLVEX_ELEMENT_VALUE),
                0);
      EXPECT_EQ(
          api.SegmentInfo(h, TOLVEX_SEGINFO_ELEMENT, &len, e, TOLVEX_ELEMENT_COMPONENT, c, TOLVEX_ELEMENT_VALUE_LENGTH),
          0);
      if (v && len) comps.emplace_back(static_cast<const char*>(v), static_cast<size_t>(*static_cast<int32_t*>(len)));
    }
    s.components.push_back(comps);
  }
  // Comes last because it needs the complete copy, while h still stands on the same segment.
  ExpectLayoutAgrees(api, h, s);
  return s;
}

// Reading options and what the driving engine does.
struct ReadOptions {
  int32_t stripCRLF = 0;
  int32_t headerLength = 102;  // ISA01..ISA16 of the usual guideline
  int32_t separatorCount = 17;
  int32_t tailLength = 1;
  bool x12Composite = true;     // take ISA16 as the composite separator, as the engine does
  bool edifactDefaults = true;  // assign the EDIFACT defaults before reading
  size_t limit = 100000;        // stop after this many GetNextSegment calls
  // After every segment, hand the five delimiters back as the engine library
  // does (it copies each text it gets and assigns it again).
  bool reassign = false;
};

struct ReadResult {
  int32_t open = 0;
  std::string agency;
  std::vector<Seg> segments;
  // Also stays 0 when Open fails or the call limit is reached, so check open and calls too.
  int32_t last = 0;  // the result that ended the read (0: the input ended)
  // Counts version changes and calls without a tag as well. One version change and three segments
  // give 4 calls but 3 entries in segments.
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
      // An unwritten flag (-1) ends the loop too.
      if (api.Flag(api.NoMoreSegments, h)) break;
      ++rr.calls;
      int32_t r = api.GetNextSegment(h, version.c_str());
      // This result brings no segment. The new version is stored and passed to the next call; it
      // must differ from the one just passed, or the same answer could repeat until the limit.
      if (r == TOLVEX_CORE_VERSION_CHANGED) {
        char v[30] = {};
        EXPECT_EQ(api.StandardVersion(h, v), 0);
        EXPECT_NE(version, std::string(v));
        version = v;
        continue;
      }
      void* p = nullptr;
      api.SegmentInfo(h, TOLVEX_SEGINFO_TAG, &p, 0, 0, 0, 0);
      // A result that ends the read must leave no current tag. A security segment is read like an
      // ordinary one.
      if (r != 0 && r != TOLVEX_CORE_SECURITY_SEGMENT) {
        EXPECT_EQ(p, nullptr);
        rr.last = r;
        break;
      }
      if (!p) continue;
      Seg s = ReadSegment(api, h);
      s.result = r;
      // ISA16 is values[15], hence the check for 16 values. Assigned before the next
      // GetNextSegment call, so later segments are read with it.
      if (s.tag == "ISA" && o.x12Composite && s.values.size() >= 16) api.AssignComposite(h, s.values[15].c_str());
      if (o.reassign) {
        // All five texts are copied before the first assignment, so each Assign call gets the
        // test's own copy.
        std::string element = api.Text(api.GetElement, h), segment = api.Text(api.GetSegment, h),
                    composite = api.Text(api.GetComposite, h), release = api.Text(api.GetRelease, h),
                    decimal = api.Text(api.GetDecimal, h);
        EXPECT_EQ(api.AssignElement(h, element.c_str()), 0);
        EXPECT_EQ(api.AssignSegment(h, segment.c_str()), 0);
        EXPECT_EQ(api.AssignComposite(h, composite.c_str()), 0);
        EXPECT_EQ(api.AssignRelease(h, release.c_str()), 0);
        EXPECT_EQ(api.AssignDecimal(h, decimal.c_str()), 0);
        int32_t open = api.Flag(api.IsOpen, h);
        EXPECT_TRUE(open == 0 || open == 1);
      }
      rr.segments.push_back(s);
      int32_t changed = api.Flag(api.IsProgressChanged, h);
      if (changed) api.Flag(api.GetProgress, h);
    }
    // The limit must exceed the calls needed: with limit 3, a read that ends after exactly 3 calls
    // still fails here.
    EXPECT_LT(static_cast<size_t>(rr.calls), o.limit) << "the read did not end";
  }
  // Each way out of the loop, and a failed Open, leads here, so the translator is ended in every
  // case. The instance stays with the caller.
  EXPECT_EQ(api.End(instance, h), 0);
  return rr;
}

}  // namespace core_test
