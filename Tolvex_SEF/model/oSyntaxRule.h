#pragma once
// Syntax rules of a segment or composite definition: X12 rules (a code letter
// and two-digit positions, "+P0304") and EDIFACT syntax notes ("+D5(010,020)"),
// their check against the positions present in an occurrence, their sentence
// and their text in a definition line.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/oObject.h"

namespace tolvex::sef {

class CComposite;
class CoSegRelations;

// "R" "REQUIRED", "C" "CONDITIONAL", "E" "EXCLUSION", "L" "LIST", "P" "PAIRED";
// anything else "".
std::string RelationKindFromCode(const std::string& code);
// "D1" "ONE_ONLY" ... "D7" "IF_FIRST_THEN_NONE"; anything else "".
std::string EdifactRuleKindFromCode(const std::string& code);

// One rule.
class CoSegRelation : public CoObject {
 public:
  explicit CoSegRelation(CsefEngine* engine);

  // Owner, kind word and code; the document with an empty line.
  void Init(CSefDocument* document, CoSegRelations* owner, const std::string& code, const std::string& kind);
  // "P0304" (X12) or "D5(010,020)" (a code D1..D7). The flag is not used.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  // Appends a position (its number is the count + 1).
  void AddPosition(const std::string& position);
  // Position n (from 1), or "".
  std::string GetRelationPosition(int32_t n) const;
  // Replaces position n, or appends it when n is the count + 1; other n are
  // ignored (positions stay numbered without a gap).
  void SetRelationPosition(int32_t n, const std::string& text);
  int32_t GetCount() const { return static_cast<int32_t>(positions_.size()); }
  const std::vector<std::string>& GetPositions() const { return positions_; }

  const std::string& GetRelationId() const { return kindWord_; }
  const std::string& GetRelationCode() const { return code_; }
  // The kind word stays: the check keeps the old kind.
  void SetRelationCode(const std::string& code) { code_ = code; }
  int32_t GetReference() const { return number_; }
  void SetReference(int32_t n) { number_ = n; }
  CoSegRelations* GetOwner() const { return owner_; }

  // Checks the rule against the present positions; a violated rule reports
  // a warning, sets *violated and returns the report's negative result.
  int32_t Check(const std::set<std::string>& present, int32_t* violated);
  // The rule's sentence (the five X12 kinds), else "".
  std::string GetDescription() const;
  // One position alone; more: all but the last joined by ", ", then the
  // conjunction and the last. *count: the number of positions.
  std::string BuildList(const std::string& conjunction, int32_t* count) const;
  // The first position, and the rest as BuildList would join them.
  void BuildFirstAndRest(const std::string& conjunction, std::string* first, std::string* rest, int32_t* count) const;

 private:
  int32_t Violation(uint32_t code, const std::vector<std::string>& list, int32_t* violated);

  CoSegRelations* owner_ = nullptr;
  std::string kindWord_;
  std::string code_;
  int32_t number_ = 0;
  std::vector<std::string> positions_;  // position n at index n - 1
};

// All rules of one definition, numbered from 1.
class CoSegRelations : public CoObject {
 public:
  explicit CoSegRelations(CsefEngine* engine);
  ~CoSegRelations() override;

  void SetOwner(CComposite* owner) { owner_ = owner; }
  CComposite* GetOwner() const { return owner_; }

  // A new rule numbered count + 1; it becomes the rule created last. 1.
  int32_t AddRelation(const std::string& code, const std::string& kindWord);
  // Appends a position to the rule created last. 1.
  int32_t AddPosition(const std::string& position, const std::string& kindWord);

  // The rules in number order until one is violated or fails.
  int32_t CheckRules(const std::set<std::string>& present, int32_t* violated);
  // *out := rule n, left unchanged when there is none.
  void GetRelation(int32_t n, CoSegRelation** out) const;
  CoSegRelation* GetRelation(int32_t n) const;
  std::string GetFriendlyDescription(int32_t n) const;
  int32_t GetCount() const { return static_cast<int32_t>(rules_.size()); }
  // "" without rules, else "+" and every rule.
  int32_t FormatLine(std::string& out, int32_t flag) override;
  void RemoveAll();

 private:
  CComposite* owner_ = nullptr;
  CoSegRelation* last_ = nullptr;
  std::vector<std::unique_ptr<CoSegRelation>> rules_;  // rule n at index n - 1
};

}  // namespace tolvex::sef
