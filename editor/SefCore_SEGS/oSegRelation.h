#pragma once
// Syntax relations of a segment or composite line ("+P0102C0304" in X12,
// "+D1(010,020)" in EDIFACT), their sentences, and the semantic rule
// records that semantic references hold.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "editor/SefCore_Global/ModelBases.h"

namespace tolvex::editor {

class CComposite;
class CoSegRelations;

// The kind word of an X12 relation letter (R, C, E, L, P), empty otherwise.
std::string RelationWordOf(const std::string& code);
// The kind word of an EDIFACT dependency note (D1 to D7), empty otherwise.
std::string DependencyWordOf(const std::string& code);

class CoSegRelation : public CoObject {
 public:
  CoSegRelation(CoSefEngine* engine, CSefDocumentLink* owner) : CoObject(engine, owner) {}

  void Set(CoSegRelations* relations, std::string code, std::string word, int32_t number);
  int32_t AddItem(const std::string& position);
  // Item i (1-based), empty when absent.
  std::string GetItem(int32_t i) const;
  int32_t GetItemCount() const { return static_cast<int32_t>(items_.size()); }
  const std::string& GetCode() const { return code_; }
  const std::string& GetKindWord() const { return word_; }
  int32_t GetNumber() const { return number_; }
  void SetNumber(int32_t n) { number_ = n; }
  CoSegRelations* GetRelations() const { return relations_; }
  // code + items ("P0102", "D1(010,020)"); empty without items.
  int32_t FormatLine(std::string& out, int32_t compact) const;
  // The rule in words.
  std::string GetRelationText() const;

 private:
  CoSegRelations* relations_ = nullptr;
  std::string word_;
  std::string code_;
  int32_t number_ = 0;
  std::vector<std::string> items_;  // [i - 1] is item i
};

class CoSegRelations : public CoObject {
 public:
  CoSegRelations(CoSefEngine* engine, CSefDocumentLink* owner) : CoObject(engine, owner) {}

  int32_t SetOwner(CComposite* owner) {
    composite_ = owner;
    return 1;
  }
  CComposite* GetComposite() const { return composite_; }
  int32_t AddRelation(const std::string& code, const std::string& word);
  // Appends to the relation added last.
  int32_t AddItem(const std::string& position);
  // Relation n (1-based) or nullptr.
  CoSegRelation* GetRelation(int32_t n) const;
  int32_t GetCount() const { return static_cast<int32_t>(relations_.size()); }
  // Removes relation n; the followers move down one number.
  int32_t RemoveRelation(int32_t n);
  void RemoveAll();
  // "+" and the relations; empty without relations.
  int32_t FormatLine(std::string& out, int32_t compact) const;
  std::string GetRelationText(int32_t n) const;
  bool IsEdifact() const;

 private:
  CComposite* composite_ = nullptr;
  CoSegRelation* last_ = nullptr;
  std::vector<std::unique_ptr<CoSegRelation>> relations_;  // [n - 1] is relation n
};

class CoSemanticRuleCondition : public CoObject {
 public:
  CoSemanticRuleCondition(CoSefEngine* engine, CSefDocumentLink* owner) : CoObject(engine, owner) {}
  void CopyFrom(const CoSemanticRuleCondition& other) { texts = other.texts; }
  std::array<std::string, 4> texts;
};

class CoSemanticRule : public CoObject {
 public:
  CoSemanticRule(CoSefEngine* engine, CSefDocumentLink* owner, CoObject* ruleOwner)
      : CoObject(engine, owner), ruleOwner_(ruleOwner), conditions_(engine, owner) {}

  const std::string& GetCondition() const { return condition_; }
  const std::string& GetType() const { return type_; }
  const std::string& GetSetting() const { return setting_; }
  const std::string& GetParameter() const { return parameter_; }
  const std::string& GetCodeSet() const { return codeSet_; }
  const std::string& GetValueList() const { return valueList_; }
  const std::string& GetExitName() const { return exitName_; }
  const std::string& GetProgram() const { return program_; }
  const std::string& GetFunction() const { return function_; }
  void SetCondition(const std::string& v) { condition_ = v; }
  void SetType(const std::string& v) { type_ = v; }
  void SetSetting(const std::string& v) { setting_ = v; }
  void SetParameter(const std::string& v) { parameter_ = v; }
  // condition:type:setting:parameter
  int32_t FormatText(std::string& out) const;
  void CopyFrom(const CoSemanticRule& other);
  // Moves every condition of the table in; the table is left empty.
  void AdoptConditions(CoObjectTable& conditions);
  int32_t GetConditionCount() const { return conditions_.GetCount(); }
  CoSemanticRuleCondition* GetConditionByNum(int32_t n) const {
    return static_cast<CoSemanticRuleCondition*>(conditions_.GetItem(n));
  }
  CoObject* GetRuleOwner() const { return ruleOwner_; }

 private:
  std::string condition_, type_, setting_, parameter_, codeSet_, valueList_, exitName_, program_, function_;
  CoObject* ruleOwner_;
  CoObjectTable conditions_;
};

}  // namespace tolvex::editor
