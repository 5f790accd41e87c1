#pragma once
// The .SEMREFS section: semantic rules attached to one place of the
// guideline, named by an ordinal path:
//   850/4///2=[A'Y'EQ:USAGE:1:][A'1'EQ:LOCALCODE:A1:]
// A rule is condition ":" type ":" setting ":" parameter. The condition
// compares object variables (.OBJVARS) with values; the action sets the user
// requirement of a set's segment reference (USAGE), names a local code set
// (LOCALCODE), an application value list (APPVALUE) or an exit routine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/SefSectionTable.h"
#include "Tolvex_SEF/model/oObject.h"
#include "Tolvex_SEF/model/sets/oOrdinal.h"

namespace tolvex::sef {

class CoSemRef;

class CoSemanticRule : public CoObject {
 public:
  explicit CoSemanticRule(CsefEngine* engine) : CoObject(engine, "") {}

  // Reads one rule from text[pos] (the character after "["); on success pos
  // indexes the "]" that ended it (or the end of the text).
  int32_t ParseRule(const std::string& key, const std::string& text, size_t& pos);
  // Condition ":" Type ":" Setting ":" Parameter.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  // *result := 1 when the condition holds (an empty one always does).
  // Comparisons are operand'value'operator; "&" and "|" join them, left to
  // right.
  int32_t EvaluateCondition(int32_t* result);
  // The object variable operand against value by the operator.
  int32_t Compare(const std::string& operand, const std::string& value, const std::string& op, int32_t* result);
  // Carries out the rule's action.
  int32_t Apply();

  CoSemRef* GetOwner() const { return owner_; }
  void SetOwner(CoSemRef* owner) { owner_ = owner; }

  // The automation properties, one per text.
  std::string Condition, Type, Setting, Parameter;
  std::string CodeSet, ValueList, ExitName, Program, Function;

 private:
  int32_t Fail(uint32_t code, const std::vector<std::string>& args);

  CoSemRef* owner_ = nullptr;
};

class CoSemRef : public CoObject {
 public:
  explicit CoSemRef(CsefEngine* engine) : CoObject(engine, "") {}
  ~CoSemRef() override;

  int32_t ParseLine() override;
  // The path, "=" and each rule in brackets.
  int32_t FormatLine(std::string& out, int32_t flag) override;

  // Attaches the record to the place its path names.
  int32_t Link();
  // Every rule whose condition holds is applied, in creation order. The
  // status of the last step.
  int32_t ApplySemanticRule();
  CoSemanticRule* GetSemanticRuleByNum(int32_t n) const;
  // The rule of creation index key ("0" for the first), or nullptr.
  CoSemanticRule* GetSemanticRuleByKey(const std::string& key) const;
  int32_t Count() const { return static_cast<int32_t>(rules_.size()); }

  // The readable description of the path (not the path text).
  std::string GetOrdinalPath() const;
  // A bad path is reported and changes nothing; the key stays.
  int32_t SetOrdinalPath(const std::string& text);
  std::string GetPathText() const { return parts_.Path(); }

  const COrdinalParts& GetParts() const { return parts_; }
  const std::string& GetSetId() const { return parts_.setId; }
  const std::string& GetSegmentOrdinal() const { return parts_.segmentOrdinal; }
  const std::string& GetSegmentId() const { return parts_.segmentId; }
  const std::string& GetCompositePart() const { return parts_.compositePart; }
  const std::string& GetElementOrdinal() const { return parts_.elementOrdinal; }
  const std::string& GetDictionaryElementId() const { return parts_.dictionaryElementId; }

 private:
  int32_t Fail(uint32_t code);

  COrdinalParts parts_;
  std::vector<std::unique_ptr<CoSemanticRule>> rules_;  // creation (and line) order
};

class CoSemRefsTable : public CoSectionTable {
 public:
  CoSemRefsTable(CsefEngine* engine, CSefDocument* document) : CoSectionTable(engine, document, ".SEMREFS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber) override;
  // The semantic-reference pass: every record attached to its place.
  int32_t MatchSemRefs();
  // The record whose key is that text (the six parts joined with ","), or
  // nullptr.
  CoSemRef* GetSemanticReference(const std::string& key) const;
  CoSemRef* GetSemanticReferenceByNum(int32_t n) const;

 protected:
  const char* ClassName() const override { return "CoSemRefsTable"; }
};

}  // namespace tolvex::sef
