#pragma once
// The attributes of a guideline step (a segment reference of a transaction
// set) as the step table copies them into a data segment.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::engine {

struct SegmentStep {
  int32_t area = 0;
  std::string requirement;
  int32_t position = 0;
  int32_t loopLevel = 0;
  std::string mask;
  int32_t loopRepeat = 0;
  int32_t maximumUse = 0;
  int32_t ordinal = 0;
  std::string reference;
  std::string tag;
  std::string userRequirement;
  int32_t sequence = 0;
  std::string loopSection;
  std::string loopRepeatDesc;
  std::string maximumUseDesc;

  // Mandatory by the guideline or by the user's requirement.
  bool Mandatory() const { return requirement.starts_with("M") || userRequirement == std::string_view("MUST USE"); }
  // As a new step, the texts keeping their room.
  void Clear() {
    for (std::string* text :
         {&requirement, &mask, &reference, &tag, &userRequirement, &loopSection, &loopRepeatDesc, &maximumUseDesc})
      text->clear();
    area = position = loopLevel = loopRepeat = maximumUse = ordinal = sequence = 0;
  }
};

}  // namespace tolvex::engine
