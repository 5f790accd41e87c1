#pragma once
// The .SETS section: the transaction sets (messages) by set id. It reads
// their lines, runs the two passes after a load (references to segments,
// then .TEXT,SETS texts to sets and references), places objects whose path
// names a set, writes the section and adds and removes whole sets.
#include <map>
#include <string>

#include "editor/SefCore_Global/SetPlaces.h"
#include "editor/SefCore_SETS/oSets.h"

namespace tolvex::editor {

class CoTransactionsetTable : public CTypeSection, public CSetPlaces {
 public:
  CoTransactionsetTable(CoSefEngine* engine, CSefDocumentLink* owner) : CTypeSection(engine, owner, ".SETS") {}

  int32_t ProcessLine(const std::string& line, int32_t lineNumber, CTypeParser** made) override;
  int32_t Save(const std::string& path) override { return SaveRecordLines(path); }

  CoSets* GetTransactionset(const std::string& id) const { return static_cast<CoSets*>(Lookup(id)); }
  int32_t GetTransactionset(const std::string& id, CoSets** set) const {
    if (set) *set = GetTransactionset(id);
    return 0;
  }
  int32_t AddTransactionset(const std::string& id, CoSets** set);
  int32_t RemoveTransactionset(const std::string& id);

  int32_t MatchSegments();
  int32_t MatchTexts();
  // The text pass for one set: the first set gathers the .TEXT,SETS texts,
  // the last lets them go.
  int32_t MatchSetTexts(CoSets& set);
  // The reference at the object's path (set id, ordinal), or nullptr.
  CoSetsSegment* ReferenceOfPath(const CTypeParser& object) const;
  int32_t AttachObjectVariable(CTypeParser& group) override;
  int32_t AttachValueReference(CTypeParser& group) override;
  int32_t AttachSemanticReference(CTypeParser& reference) override;
  void ForgetSegment(const CTypeParser* segment) override;

 private:
  void GatherTexts();
  std::map<std::string, CoTextObj*> unplaced_;  // during the text pass; not owned
};

}  // namespace tolvex::editor
