/*
 * Keeps the code lists of a document's .CODES section, with lookup, adding and removal on top of
 * the generic section table. Parsed and added entries are CoCode records handed to the base table,
 * and lookups cast the base's record back to that type. Adding and removing also update the
 * document's kept section lines, so that table and kept text stay in step.
 */
#include "Tolvex_SEF/model/codes/oCodeTable.h"

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/codes/oCodeSupport.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oElementLink.h"

namespace tolvex::sef {

using namespace codes;

CoCodeTable::CoCodeTable(CsefEngine* engine, CSefDocument* document) : CoSectionTable(engine, document, ".CODES") {}

CoCodeTable::~CoCodeTable() { RemoveAll(); }

int32_t CoCodeTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return ProcessRecordLine(std::make_unique<CoCode>(GetEngine()), line, lineNumber,
                           doc ? doc->GetAgencyCode() : std::string());
}

int32_t CoCodeTable::GetCode(const std::string& elementId, CoCode** out) const {
  if (out) *out = nullptr;
  try {
    CoObject* record = nullptr;
    LookupUnguarded(elementId, &record);
    if (out) *out = dynamic_cast<CoCode*>(record);
    // 0 says only that the lookup did not throw; out stays null when there is no CoCode for the
    // id, so callers must test the pointer.
    return 0;
  } catch (const std::exception& e) {
    CSefHost* host = Host();
    return host ? host->ReportException(e, __FILE__, __LINE__) : -1;
  }
}

int32_t CoCodeTable::GetCodes(const ole::Variant& key, CoCode** out, std::string* errorText) const {
  if (out) *out = nullptr;
  const ole::Variant k = key.Deref();
  // Numbers are looked up as id text, not as positions; GetCodesByNum is the way by position.
  if (k.vt() == ole::VT_I2) return GetCode(IntToString(k.i2()), out);
  if (k.vt() == ole::VT_I4) return GetCode(IntToString(k.i4()), out);
  if (k.vt() == ole::VT_BSTR) return GetCode(k.bstr(), out);
  return WithLastErrorText(Document(), Report(Document(), 3, kBadTableKeyType, {}), errorText);
}

int32_t CoCodeTable::GetCodesByNum(int32_t n, CoCode** out) const {
  CoObject* record = nullptr;
  int32_t status = GetByNum(n, &record);
  if (out) *out = dynamic_cast<CoCode*>(record);
  return status;
}

int32_t CoCodeTable::Save(const std::string& path) {
  CoSectionTable::Save(path);
  return 0;
}

int32_t CoCodeTable::AddCode(const std::string& elementId) {
  CSefDocument* doc = Document();
  CoObjectTable* elements = doc ? doc->GetElementTable() : nullptr;
  CoObject* element = nullptr;
  if (elements) elements->Lookup(elementId, &element);
  if (!element) return Report(doc, 2, kNoSuchElement, {elementId});
  CoObject* present = nullptr;
  Lookup(elementId, &present);
  if (present) return Report(doc, 2, kCodeListExists, {elementId});
  auto code = std::make_unique<CoCode>(GetEngine());
  code->InitForElement(doc, element);
  // std::move leaves code empty, so the pointer is taken first; it is used only when Add reports
  // that the record went in.
  CoObject* raw = code.get();
  int32_t added = 0;
  int32_t status = Add(std::move(code), &added);
  if (status >= 0 && added && doc) doc->KeepSectionLine(GetSectionName(), raw);
  return status;
}

int32_t CoCodeTable::RemoveCodeByNum(int32_t n) {
  try {
    CoObject* record = nullptr;
    GetByNum(n, &record);
    if (!record) return 0;
    // The kept line goes with the record (found by the record itself, so the
    // numbering of the kept section cannot mislead).
    if (CSefDocument* doc = Document()) doc->RemoveRecordLine(record);
    int32_t removed = 0, lineNumber = 0;
    // Only now may the record go: the kept line above was found through its pointer.
    return RemoveByNum(n, &removed, &lineNumber);
  } catch (const ole::DispatchException&) {
    // Passed on as it is; the handler below would replace its code and text with the general
    // unexpected error.
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CoCodeTable::RemoveCodeByNum");
    throw UnexpectedError(GetEngine());
  }
}

}  // namespace tolvex::sef
