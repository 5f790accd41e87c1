#pragma once
// Reading an X12.58 secured section: the parameters of its security header,
// taken by the same element map the writer fills (both header pairs), and
// the check of the data length it announces.
#include <cstdint>
#include <string>

namespace tolvex::engine {

class SegmentControl;

struct SecurityParameters {
  int32_t length = 0;  // bytes of secured data; 0 when absent or not a number
  std::string macKeyName;
  std::string sessionKeyName;
  std::string ivKeyName;
};

// 0; 12204 after an exception. Headers without a map yield nothing.
uint32_t GetSecurityParameters(const SegmentControl& header, SecurityParameters* out);

// A secured section's length is taken only when 0 < length <= the input that
// remains after its header.
bool SecuredLengthAcceptable(int64_t length, uint64_t remaining);

}  // namespace tolvex::engine
