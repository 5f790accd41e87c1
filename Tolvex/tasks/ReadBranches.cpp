// The reading work behind the tasks: what a session forwards to its reader,
// and its sets table.
#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/read/VerifyingReader.h"
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine {

namespace {
// One maker serves all sessions; while it is null, SetsTableObject hands out its own facade.
SetsTableMaker theSetsTableMaker = nullptr;
FacadeClass kSegmentClass("CediDataSegment");
}  // namespace

// The latest call wins, and passing null brings the fallback back.
void SetSetsTableMaker(SetsTableMaker maker) { theSetsTableMaker = maker; }

// This and the other forwarding methods use reader_ untested, so the constructor must have got as
// far as creating it.
uint32_t CInternalInterchange::GetNextSegment() { return reader_->GetNextSegment(); }
uint32_t CInternalInterchange::GetFirstRecord() { return reader_->GetFirstRecord(); }
uint32_t CInternalInterchange::LoadSEF() { return reader_->LoadSEF(); }
uint32_t CInternalInterchange::ExportBlock(int32_t size) { return reader_->ExportBlock(size); }
uint32_t CInternalInterchange::CreateDataSegment(const SegmentControl& record, ole::ComPtr<ole::Dispatch>* out) {
  *out = nullptr;
  // Holds the segment until a facade exists; if none is made, the segment is deleted on return.
  std::unique_ptr<CInternalDataSegment> segment;
  // The cast holds because the constructor creates reader_ as a CVerifyingReader. rc is returned
  // even when a segment was also produced.
  const uint32_t rc = static_cast<CVerifyingReader&>(*reader_).Verifier().CreateDataSegment(record, &segment);
  if (segment) {
    *out = HandOutFacade(kSegmentClass, segment.get(), 1);
    if (*out) segment.release();  // the facade owns it
  }
  return rc;
}
uint32_t CInternalInterchange::SelectGuideByVersion(const std::string& agency, const std::string& version,
                                                    const std::string& industry) {
  return reader_->SelectGuideByVersion(agency, version, industry);
}
uint32_t CInternalInterchange::VerifyValue(const std::string& value, const std::string& dataType) {
  return CSegmentVerifier::VerifyValue(this, value, dataType);
}

uint32_t CInternalInterchange::LoadTransactionSet(const std::string& agency, const std::string& version,
                                                  const std::string& setId) {
  CImpGuideManager* manager = GuideManagerOf(GetEngine());
  if (!manager) return ReportTask(__LINE__, codes::kTaskNoGuideline);
  try {
    setsTable_.LoadTransactionSet(*manager, this, agency, version, setId);
    return 0;
  } catch (const ole::DispatchException& e) {
    // An exception carrying code 0 would read as success, so it becomes kFrameworkException. Other
    // exception types pass through to the caller.
    return e.code() ? static_cast<uint32_t>(e.code()) : codes::kFrameworkException;
  }
}

ole::ComPtr<ole::Dispatch> CInternalInterchange::SetsTableObject() {
  if (theSetsTableMaker) return theSetsTableMaker(*this);
  // setsTable_ is a member of the session, so unlike the segment in CreateDataSegment it is not
  // released to the facade.
  return HandOutFacade("CSefSetsTable", &setsTable_, 0);
}

// Gives an empty text when the session has no engine, since LastError clears it first.
std::string CInternalInterchange::LastErrorText() {
  uint32_t code = 0;
  std::string text;
  LastError(code, text);
  return text;
}

}  // namespace tolvex::engine
