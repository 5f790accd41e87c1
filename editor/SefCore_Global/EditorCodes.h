#pragma once
// Numbers of the editor model: notification codes of the engine, message
// codes of its reports (flag bits 31..28 announce 1..4 text arguments, the
// rest is the text's string id), severities and option ids.
#include <cstdint>

#include "Tolvex_SEF/shared/MessageText.h"

namespace tolvex::editor {

enum Severity : int32_t { kSevNotify = 1, kSevWarning = 2, kSevError = 3 };

// Codes of CoSefEngine::Notify: per progress pane a completion, a start and a
// percent code; 3028 is a message-list row.
enum NotifyCode : int32_t {
  kNotifyLoadComplete = 3025,
  kNotifyLoadStart = 3026,
  kNotifyLoadPercent = 3027,
  kNotifyMessage = 3028,
  kNotifySaveComplete = 3029,
  kNotifySaveStart = 3030,
  kNotifySavePercent = 3031,
  kNotifyReport = 3032,  // a report's second notice; no effect here
  kNotifyMatchComplete = 3033,
  kNotifyMatchStart = 3034,
  kNotifyMatchPercent = 3035,
  kNotifyCloseComplete = 3036,
  kNotifyCloseStart = 3037,
  kNotifyClosePercent = 3038,
  kNotifyTreeStart = 3043,
  kNotifyTreeComplete = 3044,
  kNotifyTreePercent = 3045,
  kNotifySpareStart = 3046,
  kNotifySpareComplete = 3047,
  kNotifySparePercent = 3048,
};

// Message codes.
enum MessageCode : uint32_t {
  kMsgOsVersion = 12203,                   // the OS version cannot be read
  kMsgException = 0x40002FACu,             // place tag, exception text
  kMsgBadOptionId = 0x80002FFAu,           // the id
  kMsgBadOptionValue = 0x80002FFCu,        // the value
  kMsgPublicDataLine = 12399,              // a data line under .PUBLIC
  kMsgTableLineInPrivate = 12400,          // a table line inside a private area
  kMsgTextKindUnknown = 0x800030D1u,       // the digit
  kMsgTextEndsInPath = 0x400030E9u,        // "", line number
  kMsgTextEndsInKind = 0x400030EAu,        // "", line number
  kMsgTextPathEndsWithTilde = 0x400030F4u, // "", line number
  kMsgCodeRangeLengths = 0x40003141u,      // from, to
  kMsgCodeRangeInvalid = 0x33D4u,          // a range that cannot be counted
};

// The engine's option ids (CoSefEngine::SetOption).
enum EngineOption : int32_t {
  kOptionOpened = 1,     // stored only
  kOptionCompact = 2,    // compact writing
  kOptionSkipTexts = 3,  // .TEXT lines and text passes skipped
  kOptionNoDirectory = 4 // no code-description directory
};

// A report's failure value: the string id with bit 31 set.
inline int32_t FailureOf(uint32_t stringId) { return static_cast<int32_t>(stringId | 0x80000000u); }
inline int32_t FailureOfCode(uint32_t code) { return FailureOf(sef::MessageNumber(code)); }

}  // namespace tolvex::editor
