#pragma once
// What ediFunctionalGroup forwards to a group being written, short of the
// tasks: header and trailer elements, the security options, the text-file
// precondition and the check of a transaction-set identifier.
#include <cstdint>
#include <string>

#include "platform/ole/dispatch.h"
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

  // Task 2044 with the security kind (0, 1, 2): the new ediTransactionset,
  // none when refused with nothing more; another failure (an identifier
  // over 255 characters included) raises the last error.
  ole::ComPtr<ole::Dispatch> BeginTransactionset(const std::string& setId, int32_t securityKind);
  // Task 2084: TRUE when done, FALSE when refused with nothing more;
  // another failure raises the last error.
  int32_t Close();

  // The security object's header and trailer: none reports 12327/12328;
  // every failure raises the last error.
  int32_t SetSecurityHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                   const ole::Variant& compositeKey);
  int32_t SetSecurityTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                    const ole::Variant& compositeKey);
  // PlainText / CipherText: the getters answer empty while there is no
  // text; the setters need the group text prepared and raise on failure.
  std::string GetPlainText();
  void SetPlainText(const std::string& fileName);
  std::string GetCipherText();
  void SetCipherText(const std::string& fileName);
  int32_t GetCipherTextSize();
  int32_t GetPlainTextSize();
  // Selects the guideline of agency, version and release; on success the
  // group's version becomes version and release. TRUE on success, FALSE
  // (reported by the selection) otherwise.
  int32_t SetControlVersion(const std::string& agency, const std::string& version, const std::string& release);

 private:
  [[noreturn]] void RaiseLastError(uint32_t code);
  int32_t SetSecurityElement(bool header, const ole::Variant& key, const ole::Variant& value,
                             const ole::Variant& compositeKey);

  CInternalGroup& group_;
  InterchangeContext* context_;
};

}  // namespace tolvex::engine
