#pragma once
// The .SEMREFS section: semantic rules for places of transaction sets. A line
// is an ordinal path, "=", and rules in brackets ("850/2=[A'Y'EQ:USAGE:1:P]");
// lines of one path are merged into one reference, which is linked to the
// model object at its place after a load. Objects that can carry one derive
// from CTypeSemRefHolder.
#include <string>

#include "editor/SefCore_SEGS/oSegRelation.h"
#include "editor/SefCore_VALREF/oValRef.h"

namespace tolvex::editor {

class CTypeSemRefHolder;

class CoSemRef : public CTypeParser {
 public:
  CoSemRef(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeParser(engine, owner, ".SEMREFS") {}
  ~CoSemRef() override { Unlink(); }
  int32_t PrepareForSave() override { return ReturnZero(); }
  // path "=" "[" rule "]" ...
  int32_t FormatLine(std::string& out, int32_t flag) override;
  int32_t ParseLine() override;

  // Rule n (1-based), or nullptr.
  int32_t GetSemanticRuleByNum(int32_t n, CoSemanticRule** rule) const;
  int32_t GetRuleCount() const { return GetCount(); }
  int32_t AddSemanticRule(const std::string& text, CoSemanticRule** rule);
  // Copies the other's rules in; rules of a text already here are dropped.
  int32_t MergeRules(const CoSemRef& other);
  int32_t AttachToSet();
  void Unlink();

  const std::string& GetPathText() const { return pathText_; }
  CTypeSemRefHolder* GetHolder() const { return holder_; }
  void SetLinkedElement(CTypeSemRefHolder* holder) { holder_ = holder; }

 private:
  // One rule from text[pos] (the character after "["); pos then indexes the
  // "]" that ended it, or the end.
  int32_t ReadRule(const std::string& text, size_t& pos, CoSemanticRule** rule);
  int32_t SplitConditions(const std::string& text, CoObjectTable& conditions);
  int32_t Fail(uint32_t code);

  std::string pathText_;
  CTypeSemRefHolder* holder_ = nullptr;
};

class CoSemRefsTable : public CTypeSection {
 public:
  CoSemRefsTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".SEMREFS") {}
  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  // A path met again gives its rules to the reference of that path.
  int32_t AddOrMerge(CoSemRef* reference, bool& added);
  int32_t GetSemRef(const std::string& path, CoSemRef** reference) const {
    if (reference) *reference = static_cast<CoSemRef*>(Lookup(path));
    return 0;
  }
  int32_t AddSemRef(const std::string& path, const std::string& rule, CoSemRef** reference);
  int32_t RemoveSemRef(CoSemRef* reference);
  int32_t RemoveSemRefByNum(int32_t n);
};

// An object that can carry a semantic reference (not owned).
class CTypeSemRefHolder : public CTypeValRefHolder {
 public:
  using CTypeValRefHolder::CTypeValRefHolder;
  ~CTypeSemRefHolder() override;
  CoSemRef* GetSemRef() const { return semRef_; }
  int32_t SetSemRef(CoSemRef* reference);
  int32_t ClearSemRef() {
    semRef_ = nullptr;
    return 0;
  }

 private:
  CoSemRef* semRef_ = nullptr;
};

// Adds the rule to the holder's reference, made at the holder's path when
// it has none; reference: the holder's reference afterwards.
int32_t AddSemanticRuleToObject(CTypeSemRefHolder& holder, const std::string& rule, CoSemRef** reference);

}  // namespace tolvex::editor
