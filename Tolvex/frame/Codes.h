#pragma once
// Message codes the engine raises, by name. Each area names its own codes in
// Tolvex/codes/<Area>Codes.h as an X-list: TOLVEX_CODES_<AREA>(X) with entries
// X(name, value). A name appears once in the library: look in the other
// lists before adding one. Every code listed here must have a text in
// TOLVEX_SEC (Tolvex_SEF/sec/engine_*.txt) with as many %s as its flag bits
// say (bit 31 one, bit 30 two, bit 29 three, bit 28 four); a test checks it.
#include <cstdint>

#include "Tolvex/codes/FrameCodes.h"
#include "Tolvex/codes/EngineCodes.h"
#include "Tolvex/codes/GuideCodes.h"
#include "Tolvex/codes/ValidationCodes.h"
#include "Tolvex/codes/ModelCodes.h"
#include "Tolvex/codes/StorageCodes.h"
#include "Tolvex/codes/TaskCodes.h"
#include "Tolvex/codes/ReadCodes.h"
#include "Tolvex/codes/WriteCodes.h"
#include "Tolvex/codes/SecurityCodes.h"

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
  TOLVEX_CODES_SECURITY(X)
// clang-format on

namespace tolvex::engine::codes {
#define TOLVEX_CODE_CONSTANT(name, value) inline constexpr uint32_t name = value;
TOLVEX_ENGINE_CODES(TOLVEX_CODE_CONSTANT)
#undef TOLVEX_CODE_CONSTANT
}  // namespace tolvex::engine::codes
