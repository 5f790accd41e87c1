#pragma once
// Message codes the engine raises, by name. Each area names its own codes in
// <area>/<Area>Codes.h as an X-list: TOLVEX_CODES_<AREA>(X) with entries
// X(name, value). A name appears once in the library: look in the other
// lists before adding one. Every code listed here must have a text in
// TOLVEX_SEC (Tolvex_SEF/sec/engine_*.txt) with as many %s as its flag bits
// say (bit 31 one, bit 30 two, bit 29 three, bit 28 four); a test checks it.
#include <cstdint>

#define TOLVEX_CODES_EMPTY(X)

#if __has_include("Tolvex/frame/FrameCodes.h")
#include "Tolvex/frame/FrameCodes.h"
#else
#define TOLVEX_CODES_FRAME TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/frame/EngineCodes.h")
#include "Tolvex/frame/EngineCodes.h"
#else
#define TOLVEX_CODES_ENGINE TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/ImpGuideMgr/GuideCodes.h")
#include "Tolvex/ImpGuideMgr/GuideCodes.h"
#else
#define TOLVEX_CODES_GUIDES TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/validation/ValidationCodes.h")
#include "Tolvex/validation/ValidationCodes.h"
#else
#define TOLVEX_CODES_VALIDATION TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/model/ModelCodes.h")
#include "Tolvex/model/ModelCodes.h"
#else
#define TOLVEX_CODES_MODEL TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/TempStorage/StorageCodes.h")
#include "Tolvex/TempStorage/StorageCodes.h"
#else
#define TOLVEX_CODES_STORAGE TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/tasks/TaskCodes.h")
#include "Tolvex/tasks/TaskCodes.h"
#else
#define TOLVEX_CODES_TASKS TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/read/ReadCodes.h")
#include "Tolvex/read/ReadCodes.h"
#else
#define TOLVEX_CODES_READ TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/write/WriteCodes.h")
#include "Tolvex/write/WriteCodes.h"
#else
#define TOLVEX_CODES_WRITE TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/security/SecurityCodes.h")
#include "Tolvex/security/SecurityCodes.h"
#else
#define TOLVEX_CODES_SECURITY TOLVEX_CODES_EMPTY
#endif
#if __has_include("Tolvex/automation/AutomationCodes.h")
#include "Tolvex/automation/AutomationCodes.h"
#else
#define TOLVEX_CODES_AUTOMATION TOLVEX_CODES_EMPTY
#endif

// clang-format off
#define TOLVEX_ENGINE_CODES(X) \
  TOLVEX_CODES_FRAME(X)        \
  TOLVEX_CODES_ENGINE(X)       \
  TOLVEX_CODES_GUIDES(X)       \
  TOLVEX_CODES_VALIDATION(X)   \
  TOLVEX_CODES_MODEL(X)        \
  TOLVEX_CODES_STORAGE(X)      \
  TOLVEX_CODES_TASKS(X)        \
  TOLVEX_CODES_READ(X)         \
  TOLVEX_CODES_WRITE(X)        \
  TOLVEX_CODES_SECURITY(X)     \
  TOLVEX_CODES_AUTOMATION(X)
// clang-format on

namespace tolvex::engine::codes {
#define TOLVEX_CODE_CONSTANT(name, value) inline constexpr uint32_t name = value;
TOLVEX_ENGINE_CODES(TOLVEX_CODE_CONSTANT)
#undef TOLVEX_CODE_CONSTANT
}  // namespace tolvex::engine::codes
