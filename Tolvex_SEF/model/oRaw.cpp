/*
 * Files each line of a section as a record of its own, keyed by a running number, through the
 * shared record processing.
 */
#include "Tolvex_SEF/model/oRaw.h"

#include "Tolvex_SEF/model/oDocument.h"

namespace tolvex::sef {

int32_t CoRawTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  auto record = std::make_unique<CoRawLine>(GetEngine());
  // An emptied table numbers its lines from 1 again.
  if (Count() == 0) next_ = 0;
  record->SetKey(std::to_string(++next_));
  CSefDocument* doc = Document();
  return ProcessRecordLine(std::move(record), line, lineNumber, doc ? doc->GetAgencyCode() : std::string());
}

}  // namespace tolvex::sef
