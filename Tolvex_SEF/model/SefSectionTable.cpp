/*
 * Gives section tables a shared way to take in one body line and to write their records to a file.
 * A line goes through the record's SetLine and ParseLine before the table takes the record and the
 * document keeps a pointer to it. Writing visits the records by number from 1, and failures are
 * reported through the document's host when there is one.
 */
#include "Tolvex_SEF/model/SefSectionTable.h"

#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "platform/fs/file.h"

namespace tolvex::sef {

CoSectionTable::CoSectionTable(CsefEngine* engine, CSefDocument* document, std::string sectionName)
    : CoObjectTable(engine, document, std::move(sectionName)), document_(document) {}

CoSectionTable::~CoSectionTable() = default;

CSefHost* CoSectionTable::Host() const { return document_ ? document_->Host() : nullptr; }

int32_t CoSectionTable::ProcessRecordLine(std::unique_ptr<CoObject> record, const std::string& line, int32_t lineNumber,
                                          const std::string& agencyCode) {
  try {
    record->SetLine(document_, line, &lineNumber, agencyCode);
    int32_t result = record->ParseLine();
    if (result < 0) return result;
    // Taken before the move, which leaves record empty. It is passed on only when Add sets added,
    // because a record that was not added may no longer exist.
    CoObject* raw = record.get();
    int32_t added = 0;
    Add(std::move(record), &added);
    if (added && document_) document_->KeepSectionLine(GetSectionName(), raw);
    return result;
  } catch (const std::exception& e) {
    CSefHost* host = Host();
    return host ? host->ReportException(e, __FILE__, __LINE__) : -1;
  }
}

int32_t CoSectionTable::WriteSection(const std::string& fileName) {
  CSefHost* host = Host();
  auto fileError = [&](const File& f) {
    uint32_t code = 0x80001389u + static_cast<uint32_t>(f.cause());
    int32_t r = host ? host->ReportError(3, code, {fileName}) : -1;
    // The host answers 0 for a notice, so the fallback sets the top bit to keep the result
    // negative for Save.
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | (code & 0x0FFFFFFFu));
  };
  File file;
  if (!file.Open(fileName, File::kWrite)) return fileError(file);
  const int32_t flag = host && host->Option(2) ? 1 : 0;
  std::string text;
  for (int32_t n = 1;; ++n) {
    CoObject* record = nullptr;
    GetByNum(n, &record);
    if (!record) break;
    if (!WritesRecord(record)) continue;
    text.clear();
    record->FormatLine(text, flag);
    text += "\r\n";
    if (!file.Write(text)) {
      file.Close();
      return fileError(file);
    }
  }
  if (!file.Close()) return fileError(file);
  return 0;
}

int32_t CoSectionTable::Save(const std::string& fileName) {
  CSefHost* host = Host();
  if (host)
    host->LogFormat(kLogInfo, 0, std::string(ClassName()) + "::Save", __FILE__, __LINE__,
                    "Save method called.  File is %s", fileName);
  // ThrowLastError does not return, so after a failed write the 1 below is reached only without a
  // host.
  if (WriteSection(fileName) < 0 && host) host->ThrowLastError();
  return 1;
}

}  // namespace tolvex::sef
