#pragma once
// Message codes of the frame: the library bindings, the transfer and the
// general helpers. Listed codes have texts in TOLVEX_SEC
// (Tolvex_SEF/sec/engine_frame.txt); the plain results below them are answered
// by operations but never given a text of their own (their numbers carry other
// libraries' texts, or none).
#include <cstdint>
#include <initializer_list>

#define TOLVEX_CODES_FRAME(X)                                                        \
  X(kGeneralException, 0x00003012u)        /* 12306: caught exception, automation */ \
  X(kExportMissing, 0x00003047u)           /* 12359: a library export is missing */  \
  X(kSendFailed, 0x80003048u)              /* 12360: file path */                    \
  X(kUnknownProtocol, 0x80003057u)         /* 12375: protocol */                     \
  X(kMailNoAddress, 0x00003069u)           /* 12393 */                               \
  X(kSendNoServer, 0x0000306Eu)            /* 12398 */                               \
  X(kVariantNotConverted, 0x00002FD1u)     /* 12241 */                               \
  X(kVariantConversionFailed, 0x00002FC9u) /* 12233 */                               \
  X(kVariantNotText, 0x00003039u)          /* 12345 */                               \
  X(kAppendOpenFailed, 0x0000303Au)        /* 12346 */                               \
  X(kAppendSeekFailed, 0x0000303Bu)        /* 12347 */                               \
  X(kAppendWriteFailed, 0x0000303Cu)       /* 12348 */                               \
  X(kOutOfMemory, 0x0000177Eu)             /* 6014 */

namespace tolvex::engine::codes {
// Results without a text of their own.
inline constexpr uint32_t kFrameworkException = 12204;  // an exception was caught and logged
inline constexpr uint32_t kNothingMore = 12198;         // nothing more: FALSE, 0 or no object
inline constexpr uint32_t kNoText = 19999;              // a message number without text
inline constexpr uint32_t kVersionNotNumeric = 12312;   // a version number holds a non-digit
inline constexpr uint32_t kCommNameMissing = 12372;     // transfer library name not in the strings
inline constexpr uint32_t kCommLoadFailed = 12373;      // transfer library not loaded
inline constexpr uint32_t kFileErrorBase = 5001;        // 5001 + file exception cause (0..14)
inline constexpr uint32_t kBadKey = 1010;               // empty registry key name

// Argument-count flags of a message code, in the order they are tested.
inline constexpr uint32_t kOneArgument = 0x80000000u;
inline constexpr uint32_t kTwoArguments = 0x40000000u;
inline constexpr uint32_t kThreeArguments = 0x20000000u;
inline constexpr uint32_t kFourArguments = 0x10000000u;

// The number of insertion texts a message code takes (the first flag found).
constexpr int ArgumentCount(uint32_t code) {
  if (code & kOneArgument) return 1;
  if (code & kTwoArguments) return 2;
  if (code & kThreeArguments) return 3;
  if (code & kFourArguments) return 4;
  return 0;
}
// The message number: the code without the first flag found.
constexpr uint32_t MessageNumber(uint32_t code) {
  for (uint32_t bit : {kOneArgument, kTwoArguments, kThreeArguments, kFourArguments})
    if (code & bit) return code & ~bit;
  return code;
}
}  // namespace tolvex::engine::codes
