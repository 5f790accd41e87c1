#pragma once
// CInternalRelations: checks the syntax rules (dependency notes) of one
// segment or composite against the element values present. A violated rule
// is reported as a warning with the identifier and the positions concerned;
// the X12 rules also report each listed element on the segment record.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/validation/ElementToken.h"

namespace tolvex::engine {

// Element position text → value; an element is present when its value is
// found and not empty.
using RelationValues = std::map<std::string, std::string, std::less<>>;

class CInternalRelations {
 public:
  CInternalRelations(InterchangeContext* context, ElementRecord* record) : context_(context), record_(record) {}
  virtual ~CInternalRelations() = default;

  // 0 or the first nonzero report result; *violated is set when a rule is
  // violated and left as it was otherwise.
  uint32_t CheckSegmentRelations(const SegmentDefinition* segment, const RelationValues& values, int32_t* violated);
  uint32_t CheckCompositeRelations(const CompositeDefinition* composite, const RelationValues& values,
                                   int32_t* violated);
  uint32_t CheckRelations(const std::vector<SyntaxRule>& rules, const RelationValues& values, int32_t* violated);
  uint32_t CheckRule(const SyntaxRule& rule, const RelationValues& values, bool* violated);

  const std::string& Name() const { return name_; }

 private:
  void ReportRelationElement(std::string_view position, uint32_t code);

  InterchangeContext* context_;
  ElementRecord* record_;
  std::string name_;
};

}  // namespace tolvex::engine
