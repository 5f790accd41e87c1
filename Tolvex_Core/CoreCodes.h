#pragma once
// The result codes of the translation core and the message codes it reports
// through the engine's LogExternalError. A reported code's number is the id
// of its text in the message library TOLVEX_SEC (Tolvex_SEF/sec/core.txt and,
// for the file errors, the SEF engine's strings.txt); bit 31 says the text
// takes one detail text, bit 30 two.
#include <cstdint>

namespace tolvex::core {

// Result codes shared by the whole core (0 is success).
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFileError = 5002;
inline constexpr int32_t kNoSuchFile = 5003;
inline constexpr int32_t kTooManyFiles = 5005;
inline constexpr int32_t kAccessDenied = 5006;
inline constexpr int32_t kBadFileHandle = 5007;
inline constexpr int32_t kFileExists = 5012;
inline constexpr int32_t kDiskFull = 5014;
inline constexpr int32_t kEndOfFile = 5015;
inline constexpr int32_t kOutOfMemory = 6014;
inline constexpr int32_t kNoBlockMemory = 6071;
inline constexpr int32_t kMoreText = 12088;           // also: empty element separator
inline constexpr int32_t kNoTerminatorFound = 12089;  // UNA without UNB, no ISA terminator
inline constexpr int32_t kNeedMoreText = 12092;
inline constexpr int32_t kException = 12204;
inline constexpr int32_t kNoTempName = 12286;
inline constexpr int32_t kSecurityNoSeparator = 12352;
inline constexpr int32_t kEmptyTerminator = 12353;
inline constexpr int32_t kServiceExportMissing = 12359;
inline constexpr int32_t kStatusNoSeparator = 12377;
inline constexpr int32_t kBinaryMalformed = 12395;
inline constexpr int32_t kStatusEmptyTag = 12418;
inline constexpr int32_t kSecuritySegment = 19886;
inline constexpr int32_t kVersionChanged = 19887;

// Argument-count bits of a reported code (one and two detail texts); a
// file error is reported as kErrorFlag | its result code with the path.
inline constexpr uint32_t kErrorFlag = 0x80000000u;
inline constexpr uint32_t kWarningFlag = 0x40000000u;
inline constexpr uint32_t kSeekFailed = 0x80001392u;
inline constexpr uint32_t kSegmentTooLong = 0x80002FC5u;
inline constexpr uint32_t kTerminatorMismatch = 0x8000303Du;
inline constexpr uint32_t kTruncatedSegment = 0x4000305Eu;
inline constexpr uint32_t kHeaderLengthDiffers = 0x400030A7u;
inline constexpr uint32_t kHeaderWithoutSeparator = 0x400030B0u;

}  // namespace tolvex::core
