#pragma once
// What ediFunctionalGroup forwards to a group being written, short of the
// tasks: header and trailer elements, the security options, the text-file
// precondition and the check of a transaction-set identifier.
#include <cstdint>
#include <string>

#include "platform/ole/variant.h"

namespace tolvex::engine {

class CInternalGroup;
class InterchangeContext;

class CGroupWriteInterface {
 public:
  CGroupWriteInterface(CInternalGroup& group, InterchangeContext* context) : group_(group), context_(context) {}

  // TRUE, or FALSE when the report (12237/12239 or the segment's) stops.
  int32_t SetHeaderElement(const ole::Variant& key, const ole::Variant& value, const ole::Variant& compositeKey);
  int32_t SetTrailerElement(const ole::Variant& key, const ole::Variant& value, const ole::Variant& compositeKey);
  // 0..3; another index reports 0x80002FFA and yields 0.
  int16_t GetOption(int32_t index);
  // 0x80002FFC / 0x80002FFA reported; the options always reach the
  // security object, whose failure is thrown as ole::DispatchException.
  void SetOption(int32_t index, int16_t value);
  // PlainText / CipherText set: 12338 until the group text is prepared;
  // throws ole::DispatchException with the engine's last error.
  void CheckTextFileAllowed();
  // A transaction-set identifier the task record can hold (255 characters);
  // a longer one is reported and refused (the report's result or its number).
  uint32_t CheckSetId(const std::string& setId, const char* method);

 private:
  [[noreturn]] void RaiseLastError(uint32_t code);

  CInternalGroup& group_;
  InterchangeContext* context_;
};

}  // namespace tolvex::engine
