/*
 * Ties each of the four text directories to its table in the engine and to its label. The shared
 * Expand, CommitText and RemoveText reach the records through GetTable, which asks the engine anew
 * on each call and gives null without one; they then return kNodeNotFound.
 */
#include "editor/tree/NodeTexts.h"

#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::korvantide {

editor::CTypeSection* CNodeTextSets::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetTextSetsTable() : nullptr;
}

// Only this label depends on the standard; without an engine it takes the message wording.
std::string CNodeTextSets::LabelText() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine && engine->IsX12() ? "Transaction Set Text Information (.TEXT,SETS)"
                                   : "Message Text Information (.TEXT,SETS)";
}

editor::CTypeSection* CNodeTextSegs::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetTextSegsTable() : nullptr;
}

std::string CNodeTextSegs::LabelText() const { return "Data Segment Text Information (.TEXT,SEGS)"; }

editor::CTypeSection* CNodeTextComs::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetTextComsTable() : nullptr;
}

std::string CNodeTextComs::LabelText() const { return "Composite Element Text Information (.TEXT,COMS)"; }

editor::CTypeSection* CNodeTextElms::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetTextElmsTable() : nullptr;
}

std::string CNodeTextElms::LabelText() const { return "Data Element Text Information (.TEXT,ELMS)"; }

}  // namespace tolvex::korvantide
