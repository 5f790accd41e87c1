/*
 * Passes the messages of records on to their document's host and keeps links between records from
 * dangling. Links come in two forms: a CLinkBase and its CLinkTarget know each other, so whichever
 * dies first unhooks itself, while CTextLinks holds only text keys and resolves them in the text
 * table at each use. The free functions at the end combine such links with the table to read,
 * create, attach or remove an owner's text.
 */
#include "Tolvex_SEF/model/oElementLink.h"

#include <algorithm>

#include "Tolvex_SEF/engine/sefEngine.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "Tolvex_SEF/model/oText.h"
#include "platform/base/text.h"

namespace tolvex::sef {

int32_t ReportFrom(const CSefDocument* document, int32_t severity, uint32_t code,
                   const std::vector<std::string>& args) {
  if (CSefHost* host = DocumentHost(document)) return host->ReportError(severity, code, args);
  // The top bit makes the int32_t negative, so a caller testing for < 0 sees the failure even when
  // there is no host to report to.
  return severity == 1 ? 0 : static_cast<int32_t>(0x80000000u | MessageNumber(code));
}

int32_t ReportExceptionFrom(const CSefDocument* document, const std::exception& e, const char* sourceFile,
                            int32_t line) {
  if (CSefHost* host = DocumentHost(document)) return host->ReportException(e, sourceFile, line);
  return static_cast<int32_t>(0x80000000u | 12204u);
}

void LogFrom(const CSefDocument* document, int32_t level, const std::string& method, const char* sourceFile,
             int32_t line, const std::string& text) {
  if (CSefHost* host = DocumentHost(document)) host->Log(level, 0, method, sourceFile, line, text);
}

void LogFormatFrom(const CSefDocument* document, int32_t level, const std::string& method, const char* sourceFile,
                   int32_t line, const std::string& format, const std::string& arg) {
  if (CSefHost* host = DocumentHost(document)) host->LogFormat(level, 0, method, sourceFile, line, format, arg);
}

int32_t WithLastErrorText(const CSefDocument* document, int32_t result, std::string* message) {
  if (result < 0 && message)
    if (CSefHost* host = DocumentHost(document)) {
      uint32_t code = 0;
      host->GetLastErrorInfo(code, *message);
    }
  return result;
}

CLinkTarget::~CLinkTarget() {
  // Writes target_ directly, because going through Set would erase from links_ while this loop
  // walks it.
  for (CLinkBase* link : links_) link->target_ = nullptr;
  links_.clear();
}

void CLinkBase::Set(CLinkTarget* target) {
  if (target_ == target) return;
  // The old target has to forget this link first; otherwise its destructor would later write to a
  // link that has moved on or been destroyed.
  if (target_) target_->links_.erase(this);
  target_ = target;
  if (target_) target_->links_.insert(this);
}

// *found is set to 1 on success and otherwise left as it was, so the caller must initialise it.
void CTextLinks::Add(CoTextObj* record, int32_t* found, bool skipEmptyKind) {
  if (!record) return;
  const std::string kind = record->GetDescriptionType();
  if (skipEmptyKind && kind.empty()) return;
  if (byKind_.Contains(kind)) return;
  byKind_.Set(kind, record->GetKey());
  byNumber_.push_back(record->GetKey());
  if (found) *found = 1;
}

CoTextObj* CTextLinks::Get(const std::string& kind, const CoTextTable* table) const {
  if (!table) return nullptr;
  const std::string* key = byKind_.Find(kind);
  return key ? table->GetTextObject(*key) : nullptr;
}

CoTextObj* CTextLinks::GetByNum(int32_t n, const CoTextTable* table) const {
  if (!table || n < 1) return nullptr;
  for (const std::string& key : byNumber_) {
    CoTextObj* record = table->GetTextObject(key);
    // Keys whose record has left the table use up no number: with keys A, B, C and B gone, n = 2
    // yields C.
    if (record && --n == 0) return record;
  }
  return nullptr;
}

int32_t CTextLinks::Count(const CoTextTable* table) const {
  if (!table) return 0;
  int32_t n = 0;
  for (const auto& e : byKind_) n += table->GetTextObject(e.second) != nullptr;
  return n;
}

void CTextLinks::Remove(const std::string& kind) {
  const std::string* key = byKind_.Find(kind);
  if (!key) return;
  // A copy, since Erase destroys the string that key points to and the search below still needs
  // it.
  const std::string k = *key;
  byKind_.Erase(kind);
  auto it = std::find(byNumber_.begin(), byNumber_.end(), k);
  if (it != byNumber_.end()) byNumber_.erase(it);
}

void CTextLinks::Clear() {
  byKind_.Clear();
  byNumber_.clear();
}

CSefDocument* DocumentOf(const CSefDocument* document) {
  return dynamic_cast<CSefDocument*>(const_cast<CSefDocument*>(document));
}

std::string GetTextOfKind(const CTextLinks& links, const CoTextTable* table, const std::string& kind) {
  CoTextObj* record = links.Get(kind, table);
  return record ? record->GetText() : std::string();
}

void SetTextOfKind(CTextLinks& links, CoTextTable* table, const std::string& kind, const std::string& caption,
                   const std::string& key, const std::string& text) {
  if (CoTextObj* record = links.Get(kind, table)) {
    record->SetText(text);
    return;
  }
  if (!table || key.empty()) return;
  CoTextObj* record = table->GetTextObject(key);
  if (record) {
    record->SetText(text);
  } else {
    // Only a status comes back from ProcessLine, so the new record is fetched by its key
    // afterwards.
    if (table->ProcessLine(key + "," + text, 0) < 0) return;
    record = table->GetTextObject(key);
    if (!record) return;
  }
  // The caption must be in place before Add, which files the record under its description type.
  record->SetDescriptionType(caption);
  int32_t found = 0;
  links.Add(record, &found);
}

int32_t RemoveTextOfKind(CTextLinks& links, CoTextTable* table, CSefDocument* document, const std::string& kind,
                         const std::string& key) {
  if (!table) return 0;
  CoTextObj* record = links.Get(kind, table);
  std::string name = kind;
  if (!record) {
    // The exact name is tried first, then its lower-case form; name keeps the form tried last, so
    // the final Remove drops the matching entry.
    name = ToLower(kind);
    record = links.Get(name, table);
  }
  if (!record && !key.empty()) record = table->GetTextObject(key);
  if (record) {
    // The kept line is removed while the record is still alive and in its table.
    if (CSefDocument* doc = DocumentOf(document)) doc->RemoveRecordLine(record);
    // Receives ownership so that the record is destroyed at the end of this block; without it the
    // table would merely let go of the pointer.
    std::unique_ptr<CoObject> taken;
    table->Remove(record->GetKey(), &taken);
  }
  // Runs even when no record was found, which clears a key whose text has already left the table.
  links.Remove(name);
  return 0;
}

const char* TextKindNumber(std::string_view kind, const TextKind* kinds, size_t count) {
  const std::string lower = ToLower(kind);
  for (size_t i = 0; i < count; ++i)
    if (lower == kinds[i].name) return kinds[i].number;
  return nullptr;
}

}  // namespace tolvex::sef
