#include "Tolvex/security/SecuredSection.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <limits>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/SegmentControl.h"
#include "Tolvex/security/Security.h"

namespace tolvex::engine {

namespace {

// Decimal text as a 32-bit number; anything else (or out of range) is 0.
int32_t Length(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || v < std::numeric_limits<int32_t>::min() ||
      v > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(v);
}

std::string ValueAt(const SegmentControl& header, int32_t position, bool firstComponent = false) {
  if (position <= 0) return {};
  CElementToken* token = header.FindItem(std::to_string(position));
  if (!token) return {};
  if (firstComponent) {
    if (ElementRecord* components = token->GetComponents()) {
      CElementToken* first = components->FindItem("1");
      return first ? first->GetValue() : std::string();
    }
  }
  return token->GetValue();
}

}  // namespace

uint32_t GetSecurityParameters(const SegmentControl& header, SecurityParameters* out) {
  try {
    *out = SecurityParameters{};
    SecurityElementMap map;
    if (!BuildSecurityElementMap(header.GetSegmentId(), &map)) return 0;
    out->macKeyName = ValueAt(header, map.PositionOf("995"));
    out->sessionKeyName = ValueAt(header, map.PositionOf("C031"), true);
    out->length = Length(ValueAt(header, map.PositionOf("995", 2)));
    out->ivKeyName = ValueAt(header, map.PositionOf("996"));
    return 0;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CToken::GetSecurityParameters");
    return codes::kFrameworkException;
  }
}

bool SecuredLengthAcceptable(int64_t length, uint64_t remaining) {
  return length > 0 && static_cast<uint64_t>(length) <= remaining;
}

}  // namespace tolvex::engine
