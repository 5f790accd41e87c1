// Binding of the translation core.
#include "Tolvex/frame/CoreServices.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ManagedEngine.h"
#include "Tolvex_Core/TolvexCore.h"

namespace tolvex::engine {

namespace {

// One index per entry of TOLVEX_CORE_EXPORTS. The slot names and the text names both come from
// that list, so an index means the same export in g_slots and kSlotNames. kSlotCount comes last
// and sizes the table.
enum Slot {
#define TOLVEX_CORE_SLOT(name, ret, params) k_##name,
  TOLVEX_CORE_EXPORTS(TOLVEX_CORE_SLOT)
#undef TOLVEX_CORE_SLOT
      kSlotCount
};
static_assert(static_cast<int>(kSlotCount) == static_cast<int>(TOLVEX_CORE_EXPORT_COUNT));

// Indexed by Slot. These texts are what GetDllFunction looks up in the library, so an entry's
// spelling in the list has to match the exported name exactly.
const char* const kSlotNames[] = {
#define TOLVEX_CORE_NAME(name, ret, params) #name,
    TOLVEX_CORE_EXPORTS(TOLVEX_CORE_NAME)
#undef TOLVEX_CORE_NAME
};

// The order the start-up binds in: the first missing name stops it.
const Slot kBindOrder[] = {
    k_InitDLL,
    k_TermDLL,
    k_Translate_Open,
    k_Translate_AssignAgencyCode,
    k_Translate_AssignDataElementTerminator,
    k_Translate_AssignDataSegmentTerminator,
    k_Translate_AssignCompositeTerminator,
    k_Translate_AssignReleaseIndicator,
    k_Translate_AssignDecimalNotation,
    k_Translate_Setup,
    k_Translate_Reset,
    k_Translate_NoMoreSegments,
    k_Translate_GetNextSegment,
    k_SegmentInfo,
    k_Translate_GetAgencyCode,
    k_Translate_ExportCurrentBlock,
    k_Translate_ExportSmallBlock,
    k_Translate_SetText,
    k_Translate_GetElementTerminator,
    k_Translate_GetSegmentTerminator,
    k_Translate_GetCompositeTerminator,
    k_Translate_GetReleaseIndicator,
    k_Translate_GetDecimalIndicator,
    k_Translate_Close,
    k_Translate_IsOpen,
    k_Translate_ExportHugeBlock,
    k_Translate_GetProgress,
    k_Translate_IsProgressChanged,
    k_Translate_SetProgressStep,
    k_Translate_StandardVersion,
    k_EngineInstance,
    k_Translate_IsBinaryExists,
    k_Translate_Init,
    k_EngineTerminate,
    k_Translate_End,
    k_Translate_StripCRLF,
    k_Translate_GetSegmentLayout,
};
// An export added to the list must also be placed in the bind order, or the build stops here. Only
// the counts are compared, so each slot has to appear exactly once.
static_assert(std::size(kBindOrder) == kSlotCount);

// The process-wide table of entry points.
void* g_slots[kSlotCount] = {};

constexpr uint32_t kCoreNameId = 12315;
// The missing-export code in the signed type the wrappers answer with.
constexpr int32_t kMissing = static_cast<int32_t>(codes::kExportMissing);

}  // namespace

// Gives the untyped slot its export's function type, pasting the name into both. The result is
// null while the slot is unbound, so it has to be tested before the call.
#define CORE_FN(name) reinterpret_cast<TolvexCoreFn_##name>(g_slots[k_##name])

// An exception leaving a destructor would end the process, so it is reported here instead. After
// an explicit TermDLL this call finds no library and does nothing.
CCoreServices::~CCoreServices() {
  try {
    TermDLL();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CCoreServices::~CCoreServices");
  }
}

// Reads the process-wide table, not one object's state: a single null slot, as after a bind that
// stopped half way, makes the answer false.
bool CCoreServices::IsBound() {
  for (void* s : g_slots)
    if (!s) return false;
  return true;
}

// Clears the old binding first, so a failure at any step leaves no slot from an earlier load. A
// missing name string or library still answers 0; IsLoaded tells that case from a bound core. When
// an export is missing, its code is returned, InitDLL is not called, and the library stays loaded
// with the slots bound so far until TermDLL.
uint32_t CCoreServices::LoadLibrary(ModuleHandle owner, const std::string& folder) {
  return Guarded("CCoreServices::LoadLibrary", [&]() -> uint32_t {
    owner_ = owner;
    folder_ = BoundedCopy(folder, 259);
    library_ = nullptr;
    for (void*& s : g_slots) s = nullptr;
    std::optional<std::string> name = LoadString(owner, kCoreNameId);
    if (!name) {
      TOLVEX_LAST_ERROR("(CCoreServices::LoadLibrary) Failed to load string", ERROR_RESOURCE_DATA_NOT_FOUND);
      return 0;
    }
    library_ = tolvex::LoadLibrary(folder_ + BoundedCopy(*name, 259), owner);
    if (!library_) {
      TOLVEX_LAST_ERROR("(CCoreServices::LoadLibrary) Failed to load Core Library", ERROR_MOD_NOT_FOUND);
      return 0;
    }
    for (Slot s : kBindOrder)
      if (uint32_t rc = GetDllFunction(s, kSlotNames[s])) return rc;
    // Needs no null test: the loop above returns early unless every slot, this one included, was
    // filled.
    CORE_FN(InitDLL)(owner);
    return 0;
  });
}

// Fills one slot of the shared table. An index outside the table is refused before anything is
// written; without a loaded library the slot becomes null and counts as missing, just like a name
// the library does not export.
uint32_t CCoreServices::GetDllFunction(int slot, const char* name) {
  return Guarded("CCoreServices::LoadLibrary", [&]() -> uint32_t {
    if (slot < 0 || slot >= kSlotCount) return codes::kExportMissing;
    g_slots[slot] = library_ ? tolvex::GetProcAddress(library_, name) : nullptr;
    if (!g_slots[slot]) {
      TOLVEX_LOG1(kLogInfo, 0, "CCoreServices::GetDllFunction", "DLL function '%s' not found.", name);
      return codes::kExportMissing;
    }
    return 0;
  });
}

// The order matters: the core's own TermDLL runs while its code is still loaded, then the slots
// are cleared so that no wrapper can call into an unloaded library, and only then is the library
// freed. Setting library_ to null makes a second call return at once.
void CCoreServices::TermDLL() {
  if (!library_) return;
  if (auto f = CORE_FN(TermDLL)) f();
  for (void*& s : g_slots) s = nullptr;
  tolvex::FreeLibrary(library_);
  library_ = nullptr;
}

// The answer 0 means only that the export was called. When the core refuses, the engine's handle
// is left as it was, so a caller has to look at CoreHandle to know whether an instance was made.
int32_t CCoreServices::EngineInstance(IManagedEngine* engine) {
  auto f = CORE_FN(EngineInstance);
  if (!f || !engine) return kMissing;
  void* handle = nullptr;
  if (f(&handle, engine->EngineId()) == 0) engine->SetCoreHandle(handle);
  return 0;
}

// An engine without a core handle succeeds even when the export is unbound, since there is nothing
// to end. The handle is cleared after the export call, so a repeated call does not end the same
// instance twice. If the export is missing, the handle is kept.
int32_t CCoreServices::EngineTerminate(IManagedEngine* engine) {
  auto f = CORE_FN(EngineTerminate);
  if (!engine) return kMissing;
  if (engine->CoreHandle()) {
    if (!f) return kMissing;
    f(engine->CoreHandle());
  }
  engine->SetCoreHandle(nullptr);
  return 0;
}

// Needs the handle that EngineInstance stored in the engine. *reader is written only when the core
// answers 0, while this method answers 0 either way, so the caller should set *reader to null
// beforehand and test it afterwards.
int32_t CCoreServices::Translate_Init(IManagedEngine* engine, void** reader) {
  auto f = CORE_FN(Translate_Init);
  if (!f || !engine) return kMissing;
  void* handle = nullptr;
  if (f(engine->CoreHandle(), &handle) == 0) *reader = handle;
  return 0;
}

// Drops the core's answer; Translate_EndWithResult makes the same call and passes it on.
int32_t CCoreServices::Translate_End(IManagedEngine* engine, void* reader) {
  auto f = CORE_FN(Translate_End);
  if (!f || !engine) return kMissing;
  f(engine->CoreHandle(), reader);
  return 0;
}

int32_t CCoreServices::Translate_EndWithResult(IManagedEngine* engine, void* reader) {
  auto f = CORE_FN(Translate_End);
  if (!f || !engine) return kMissing;
  return f(engine->CoreHandle(), reader);
}

int32_t CCoreServices::Translate_Open(void* reader, const char* path) {
  auto f = CORE_FN(Translate_Open);
  return f ? f(reader, path) : kMissing;
}

// 0 says only that the export was bound and called, not that the core accepted the values.
int32_t CCoreServices::Translate_Setup(void* reader, int32_t x12HeaderSwitch, int32_t headerLength,
                                       int32_t headerSeparatorCount, int32_t headerTailLength, int32_t stripCRLF) {
  auto f = CORE_FN(Translate_Setup);
  if (!f) return kMissing;
  f(reader, x12HeaderSwitch, headerLength, headerSeparatorCount, headerTailLength, stripCRLF);
  return 0;
}

int32_t CCoreServices::Translate_AssignAgencyCode(void* reader, int32_t agency) {
  auto f = CORE_FN(Translate_AssignAgencyCode);
  if (!f) return kMissing;
  f(reader, agency);
  return 0;
}

namespace {

// The five text setters answer 0 whatever the core says.
template <class F>
int32_t AssignText(F f, void* reader, const char* text) {
  if (!f) return kMissing;
  f(reader, text);
  return 0;
}

// The four flag queries: the flag when the export answers 0, else 0.
template <class F>
int32_t Flag(F f, void* reader, int32_t unbound) {
  // The unbound value stands in only for a missing export. A bound query that fails gives 0
  // whatever that value is, so Translate_NoMoreSegments answers 1 without its export but 0 when
  // the export reports an error.
  if (!f) return unbound;
  int32_t flag = 0;
  return f(reader, &flag) == 0 ? flag : 0;
}

// The six text getters copy the text at once.
template <class F>
std::string Text(F f, void* reader) {
  if (!f) return std::string();
  const char* text = nullptr;
  f(reader, &text);
  // The pointer starts as null, so an export that sets nothing yields an empty string, the same as
  // an unbound one.
  return text ? std::string(text) : std::string();
}

}  // namespace

int32_t CCoreServices::Translate_AssignDataElementTerminator(void* reader, const char* text) {
  return AssignText(CORE_FN(Translate_AssignDataElementTerminator), reader, text);
}
int32_t CCoreServices::Translate_AssignDataSegmentTerminator(void* reader, const char* text) {
  return AssignText(CORE_FN(Translate_AssignDataSegmentTerminator), reader, text);
}
int32_t CCoreServices::Translate_AssignCompositeTerminator(void* reader, const char* text) {
  return AssignText(CORE_FN(Translate_AssignCompositeTerminator), reader, text);
}
int32_t CCoreServices::Translate_AssignReleaseIndicator(void* reader, const char* text) {
  return AssignText(CORE_FN(Translate_AssignReleaseIndicator), reader, text);
}
int32_t CCoreServices::Translate_AssignDecimalNotation(void* reader, const char* text) {
  return AssignText(CORE_FN(Translate_AssignDecimalNotation), reader, text);
}

// Without the export the input counts as exhausted, so no reader loops on it.
int32_t CCoreServices::Translate_NoMoreSegments(void* reader) {
  return Flag(CORE_FN(Translate_NoMoreSegments), reader, 1);
}
int32_t CCoreServices::Translate_IsBinaryExists(void* reader) {
  return Flag(CORE_FN(Translate_IsBinaryExists), reader, 0);
}
int32_t CCoreServices::Translate_IsOpen(void* reader) { return Flag(CORE_FN(Translate_IsOpen), reader, 0); }
int32_t CCoreServices::Translate_IsProgressChanged(void* reader) {
  return Flag(CORE_FN(Translate_IsProgressChanged), reader, 0);
}
int32_t CCoreServices::Translate_GetProgress(void* reader) { return Flag(CORE_FN(Translate_GetProgress), reader, 0); }

// Both version and *version may be null. The core gets the text pointer by value, so the caller's
// own pointer is never changed.
int32_t CCoreServices::Translate_GetNextSegment(void* reader, const char** version) {
  auto f = CORE_FN(Translate_GetNextSegment);
  if (!f) return kMissing;
  return f(reader, version ? *version : nullptr);
}

// Unlike Translate_ExportHugeBlock, this does not pass on the core's answer: a failed export of
// the block also gives 0.
int32_t CCoreServices::Translate_ExportCurrentBlock(void* reader, int32_t count, char* fileName260) {
  auto f = CORE_FN(Translate_ExportCurrentBlock);
  if (!f) return kMissing;
  f(reader, count, fileName260);
  return 0;
}

int32_t CCoreServices::Translate_ExportHugeBlock(void* reader, int32_t count, char* fileName260) {
  auto f = CORE_FN(Translate_ExportHugeBlock);
  return f ? f(reader, count, fileName260) : kMissing;
}

int32_t CCoreServices::Translate_ExportSmallBlock(void* reader, int32_t count, const char* path) {
  auto f = CORE_FN(Translate_ExportSmallBlock);
  return f ? f(reader, count, path) : kMissing;
}

int32_t CCoreServices::Translate_PushText(void* reader, const char* path) {
  auto f = CORE_FN(Translate_SetText);
  return f ? f(reader, path) : kMissing;
}

int32_t CCoreServices::Translate_SetText(void* reader, const char* text) {
  return AssignText(CORE_FN(Translate_SetText), reader, text);
}

int32_t CCoreServices::Translate_Reset(void* reader) {
  auto f = CORE_FN(Translate_Reset);
  if (!f) return kMissing;
  f(reader);
  return 0;
}

// The core's answer is dropped, so a caller should set *out before the call to notice a query that
// stored nothing.
int32_t CCoreServices::SegmentInfo(void* reader, int32_t type, void** out, int32_t elementPosition, int32_t kind,
                                   int32_t componentPosition, int32_t componentKind) {
  auto f = CORE_FN(SegmentInfo);
  if (!f) return kMissing;
  f(reader, type, out, elementPosition, kind, componentPosition, componentKind);
  return 0;
}

// The pointer is a copy of the slot: TermDLL clears the table but not such copies, so a caller
// must fetch it again after a reload and must not use it once the core is unloaded.
CCoreServices::SegmentInfoFunction CCoreServices::SegmentInfoEntry() { return CORE_FN(SegmentInfo); }
CCoreServices::SegmentLayoutFunction CCoreServices::SegmentLayoutEntry() {
  return CORE_FN(Translate_GetSegmentLayout);
}

std::string CCoreServices::Translate_GetAgencyCode(void* reader) {
  return Text(CORE_FN(Translate_GetAgencyCode), reader);
}
std::string CCoreServices::Translate_GetElementTerminator(void* reader) {
  return Text(CORE_FN(Translate_GetElementTerminator), reader);
}
std::string CCoreServices::Translate_GetSegmentTerminator(void* reader) {
  return Text(CORE_FN(Translate_GetSegmentTerminator), reader);
}
std::string CCoreServices::Translate_GetCompositeTerminator(void* reader) {
  return Text(CORE_FN(Translate_GetCompositeTerminator), reader);
}
std::string CCoreServices::Translate_GetReleaseIndicator(void* reader) {
  return Text(CORE_FN(Translate_GetReleaseIndicator), reader);
}
std::string CCoreServices::Translate_GetDecimalIndicator(void* reader) {
  return Text(CORE_FN(Translate_GetDecimalIndicator), reader);
}

int32_t CCoreServices::Translate_SetProgressStep(void* reader, int32_t step) {
  auto f = CORE_FN(Translate_SetProgressStep);
  return f ? f(reader, step) : kMissing;
}

int32_t CCoreServices::Translate_StandardVersion(void* reader, char* dest30) {
  auto f = CORE_FN(Translate_StandardVersion);
  return f ? f(reader, dest30) : kMissing;
}

// With no answer to give, a missing export is passed over silently.
void CCoreServices::Translate_StripCRLF(void* reader, int32_t flag) {
  if (auto f = CORE_FN(Translate_StripCRLF)) f(reader, flag);
}

}  // namespace tolvex::engine
