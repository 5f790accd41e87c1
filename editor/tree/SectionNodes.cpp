/*
 * Ties each plain section directory to its table in the engine and to its label. Each GetTable
 * fetches the engine anew and holds no pointer between calls, so a directory follows whatever
 * table the engine gives at that moment. Without an engine the result is null, which callers must
 * expect.
 */
#include "editor/tree/SectionNodes.h"

#include "editor/SefCore_Global/SefEngine.h"

namespace tolvex::korvantide {

// The root shows this directory by testing the same engine table in kSections. Both places must
// name the same table, or the directory would appear for one section and stand for another; this
// holds for the other classes here too.
editor::CTypeSection* CNodePrivates::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetPrivatesTable() : nullptr;
}

std::string CNodePrivates::LabelText() const { return "Private (.PRIVATE)"; }

editor::CTypeSection* CNodeSegs::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetSegmentTable() : nullptr;
}

std::string CNodeSegs::LabelText() const { return "Data Segments Directory (.SEGS)"; }

editor::CTypeSection* CNodeComs::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetCompositeTable() : nullptr;
}

std::string CNodeComs::LabelText() const { return "Composite Elements Directory (.COMS)"; }

editor::CTypeSection* CNodeElms::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetElementTable() : nullptr;
}

std::string CNodeElms::LabelText() const { return "Data Elements Directory (.ELMS)"; }

editor::CTypeSection* CNodeCodes::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetCodeTable() : nullptr;
}

std::string CNodeCodes::LabelText() const { return "Codes Directory (.CODES)"; }

editor::CTypeSection* CNodeValRefs::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetValRefsTable() : nullptr;
}

std::string CNodeValRefs::LabelText() const { return "Value References (.VALREFS)"; }

// Serves the .VALLISTS table, although the class name is in the singular.
editor::CTypeSection* CNodeValList::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetValListsTable() : nullptr;
}

std::string CNodeValList::LabelText() const { return "Value Lists (.VALLISTS)"; }

editor::CTypeSection* CNodeSemRefs::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetSemRefsTable() : nullptr;
}

std::string CNodeSemRefs::LabelText() const { return "Semantic Rules (.SEMREFS)"; }

editor::CTypeSection* CNodeObjVars::GetTable() const {
  editor::CoSefEngine* engine = GetSefEngine();
  return engine ? engine->GetObjVarsTable() : nullptr;
}

std::string CNodeObjVars::LabelText() const { return "Variable Names (.OBJVARS)"; }

}  // namespace tolvex::korvantide
