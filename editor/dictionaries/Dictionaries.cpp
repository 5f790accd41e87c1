/*
 * Builds the dictionary of one standard, chosen by agency code, and hands out its four tables. The
 * tables stay owned by the dictionary, so a pointer from an accessor is good only while the
 * dictionary lives.
 */
#include "editor/dictionaries/Dictionaries.h"

#include "editor/dictionaries/EdifactTables.h"
#include "editor/dictionaries/UntdidDirectory.h"
#include "editor/dictionaries/X12Tables.h"

namespace tolvex::editor {

// Resetting by hand deletes the tables in the order they were created; left to the compiler,
// members go in reverse order.
CTableDictionary::~CTableDictionary() {
  m_pComposites.reset();
  m_pElements.reset();
  m_pSegments.reset();
  m_pMessages.reset();
}

int32_t CTableDictionary::GetElements(const CStdDictionaryTable*& table) const {
  table = m_pElements.get();
  return kDictionaryOk;
}

int32_t CTableDictionary::GetSegments(const CStdDictionaryTable*& table) const {
  table = m_pSegments.get();
  return kDictionaryOk;
}

int32_t CTableDictionary::GetComposites(const CStdDictionaryTable*& table) const {
  table = m_pComposites.get();
  return kDictionaryOk;
}

int32_t CTableDictionary::GetMessages(const CStdDictionaryTable*& table) const {
  table = m_pMessages.get();
  return kDictionaryOk;
}

CEdifactDictionary::CEdifactDictionary() {
  m_pComposites = std::make_unique<CEdifactCompositeTable>();
  m_pElements = std::make_unique<CEdifactElementTable>();
  m_pSegments = std::make_unique<CEdifactSegmentTable>();
  m_pMessages = std::make_unique<CEdifactMessageTable>();
  // Called for its effect of loading the directory names now; the result is not needed here.
  InstalledUntdidNames();
}

CX12Dictionary::CX12Dictionary() {
  m_pComposites = std::make_unique<CX12CompositeTable>();
  m_pElements = std::make_unique<CX12ElementTable>();
  m_pSegments = std::make_unique<CX12SegmentTable>();
  m_pMessages = std::make_unique<CX12TransactionSetTable>();
}

// The match is exact, so "x" or an unknown agency gives null, which callers must check.
std::unique_ptr<CStdDictionary> MakeStdDictionary(const std::string& agency) {
  if (agency == "X") return std::make_unique<CX12Dictionary>();
  if (agency == "UN") return std::make_unique<CEdifactDictionary>();
  return nullptr;
}

}  // namespace tolvex::editor
