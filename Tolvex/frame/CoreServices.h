#pragma once
// Binding of the translation core Tolvex_Core: loaded from the engine
// library's folder under the name in string 12315, its exports bound by name
// into one process-wide table, one wrapper per export. A wrapper whose export
// is not bound never calls it: it answers 12359 (flags and texts: their
// empty value; "no more segments" for Translate_NoMoreSegments).
#include <cstdint>
#include <string>

#include "platform/module/module.h"

struct TolvexSegmentLayout;  // Tolvex_Core/TolvexCore.h

namespace tolvex::engine {

class IManagedEngine;

class CCoreServices {
 public:
  CCoreServices() = default;
  ~CCoreServices();
  CCoreServices(const CCoreServices&) = delete;
  CCoreServices& operator=(const CCoreServices&) = delete;

  // 0 bound (or core missing: logged), 12359 an export missing, 12204 exception.
  uint32_t LoadLibrary(ModuleHandle owner, const std::string& folder);
  // 0 found, 12359 missing (logged).
  uint32_t GetDllFunction(int slot, const char* name);
  // TermDLL, then unload; harmless when not loaded.
  void TermDLL();
  bool IsLoaded() const { return library_ != nullptr; }
  // Every export bound (the last start-up's binding).
  static bool IsBound();

  // Per engine.
  int32_t EngineInstance(IManagedEngine* engine);
  int32_t EngineTerminate(IManagedEngine* engine);
  // Per reader.
  int32_t Translate_Init(IManagedEngine* engine, void** reader);
  int32_t Translate_End(IManagedEngine* engine, void* reader);
  int32_t Translate_EndWithResult(IManagedEngine* engine, void* reader);
  int32_t Translate_Open(void* reader, const char* path);
  int32_t Translate_Setup(void* reader, int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount,
                          int32_t headerTailLength, int32_t stripCRLF);
  int32_t Translate_AssignAgencyCode(void* reader, int32_t agency);
  int32_t Translate_AssignDataElementTerminator(void* reader, const char* text);
  int32_t Translate_AssignDataSegmentTerminator(void* reader, const char* text);
  int32_t Translate_AssignCompositeTerminator(void* reader, const char* text);
  int32_t Translate_AssignReleaseIndicator(void* reader, const char* text);
  int32_t Translate_AssignDecimalNotation(void* reader, const char* text);
  int32_t Translate_NoMoreSegments(void* reader);
  int32_t Translate_IsBinaryExists(void* reader);
  int32_t Translate_IsOpen(void* reader);
  int32_t Translate_IsProgressChanged(void* reader);
  int32_t Translate_GetProgress(void* reader);
  int32_t Translate_GetNextSegment(void* reader, const char** version);
  int32_t Translate_ExportCurrentBlock(void* reader, int32_t count, char* fileName260);
  int32_t Translate_ExportHugeBlock(void* reader, int32_t count, char* fileName260);
  // The next count bytes of the current input copied to path, left unread.
  int32_t Translate_ExportSmallBlock(void* reader, int32_t count, const char* path);
  // Translate_SetText with the core's own answer.
  int32_t Translate_PushText(void* reader, const char* path);
  int32_t Translate_SetText(void* reader, const char* text);
  int32_t Translate_Reset(void* reader);
  int32_t SegmentInfo(void* reader, int32_t type, void** out, int32_t elementPosition, int32_t kind,
                      int32_t componentPosition, int32_t componentKind);
  // The bound SegmentInfo export itself (null when unbound), for a caller
  // that queries many times per segment.
  using SegmentInfoFunction = int (*)(void* reader, int32_t type, void** out, int32_t elementPosition, int32_t kind,
                                      int32_t componentPosition, int32_t componentKind);
  static SegmentInfoFunction SegmentInfoEntry();
  // The bound Translate_GetSegmentLayout export (null when unbound): the
  // whole segment in one call.
  using SegmentLayoutFunction = int (*)(void* reader, const TolvexSegmentLayout** layout);
  static SegmentLayoutFunction SegmentLayoutEntry();
  std::string Translate_GetAgencyCode(void* reader);
  std::string Translate_GetElementTerminator(void* reader);
  std::string Translate_GetSegmentTerminator(void* reader);
  std::string Translate_GetCompositeTerminator(void* reader);
  std::string Translate_GetReleaseIndicator(void* reader);
  std::string Translate_GetDecimalIndicator(void* reader);
  int32_t Translate_SetProgressStep(void* reader, int32_t step);
  int32_t Translate_StandardVersion(void* reader, char* dest30);
  void Translate_StripCRLF(void* reader, int32_t flag);

 private:
  ModuleHandle library_ = nullptr;
  ModuleHandle owner_ = nullptr;
  std::string folder_;
};

}  // namespace tolvex::engine
