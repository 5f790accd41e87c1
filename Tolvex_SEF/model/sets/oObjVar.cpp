/*
 * Turns a line that names a place by path into a record found by its variable name, and back.
 * ReadPathLine and SetPathParts do the path work for the record passed in and report through its
 * document and engine. The variable name is the record's key, which is how a semantic rule gets at
 * the value kept there at run time.
 */
#include "Tolvex_SEF/model/sets/oObjVar.h"

#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/sets/oSetsSupport.h"

namespace tolvex::sef {

int32_t ReadPathLine(CoObject& record, const std::string& line, int32_t lineNumber, uint32_t noEqualSign,
                     COrdinalParts& parts, std::string& pathText, std::string& after) {
  CSetsReporter reporter(record.GetEngine(), record.GetDocument());
  COrdinalPath path(lineNumber, &reporter);
  size_t pos = 0;
  int32_t status = path.Parse(line, pos);
  if (status < 0) return status;
  // parts and pathText are filled before "=" is checked, so after a failure the caller must go by
  // the status, not by their content.
  parts.From(path);
  pathText = path.GetPathText();
  // When the path runs to the end of the line its last character is the one
  // in hand, which is never "=".
  if (pos >= line.size() || line[pos] != '=') {
    int32_t r = SetsReport(record.GetDocument(), record.GetEngine(), 3, noEqualSign,
                           {std::string(), std::to_string(lineNumber)});
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | MessageNumber(noEqualSign));
  }
  // The rest is kept as it stands, with blanks and further "=" signs included.
  after = line.substr(pos + 1);
  return 0;
}

int32_t SetPathParts(CoObject& record, const std::string& text, COrdinalParts& parts) {
  CSetsReporter reporter(record.GetEngine(), record.GetDocument());
  COrdinalPath path(record.GetLineNumber(), &reporter);
  size_t pos = 0;
  int32_t status = path.Parse(text, pos);
  if (status >= 0) parts.From(path);
  return status;
}

// Parsing again also drops the run-time value, and since the key is cleared first, a failed parse
// leaves it empty.
int32_t CoObjVar::ParseLine() {
  parts_ = COrdinalParts();
  variable_.clear();
  value_.clear();
  key_.clear();
  std::string pathText;
  int32_t status = ReadPathLine(*this, line_, lineNumber_, kObjVarNoEqualSign, parts_, pathText, variable_);
  if (status < 0) return status;
  // 850/010///02=PONumber is filed under PONumber, not under its path.
  key_ = variable_;
  return 0;
}

int32_t CoObjVar::FormatLine(std::string& out, int32_t /*flag*/) {
  out = parts_.Path() + "=" + variable_;
  return 0;
}

int32_t CoObjVar::SetOrdinalPath(const std::string& text) { return SetPathParts(*this, text, parts_); }

int32_t CoObjVarsTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return ProcessRecordLine(std::make_unique<CoObjVar>(GetEngine()), line, lineNumber,
                           doc ? doc->GetAgencyCode() : std::string());
}

int32_t CoObjVarsTable::GetObjectVariable(const std::string& name, CoObjVar** out) const {
  if (out) *out = GetObjectVariable(name);
  return 0;
}

CoObjVar* CoObjVarsTable::GetObjectVariable(const std::string& name) const {
  CoObject* record = nullptr;
  Lookup(name, &record);
  return static_cast<CoObjVar*>(record);
}

CoObjVar* CoObjVarsTable::GetObjectVariableByNum(int32_t n) const {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  return static_cast<CoObjVar*>(record);
}

}  // namespace tolvex::sef
