/*
 * Turns group and set header records into model units and passes the reader's later questions on
 * to those units. The creating calls build a unit with this object as its host, fill it from the
 * header and hand it over only when each step returned 0. Later calls get the unit back as a
 * ControlledUnit and cast it down to its model type. In the other direction, the host methods
 * answer a unit's requests from the reader, or refuse them, as with streams and set steps.
 */
#include "Tolvex/read/ModelReadUnits.h"

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/read/InterchangeReader.h"

namespace tolvex::engine {

namespace {

// The casts are unchecked, so a unit passed here must have come from LoadGroup, and one passed to
// SetOf from AddTransactionSet. A unit of another ReadUnits implementation, or a set given as a
// group, would be undefined behaviour.
CInternalGroup& GroupOf(ControlledUnit& unit) { return static_cast<CInternalGroup&>(unit); }
const CInternalGroup& GroupOf(const ControlledUnit& unit) { return static_cast<const CInternalGroup&>(unit); }
CInternalTransactionSet& SetOf(ControlledUnit& unit) { return static_cast<CInternalTransactionSet&>(unit); }
const CInternalTransactionSet& SetOf(const ControlledUnit& unit) {
  return static_cast<const CInternalTransactionSet&>(unit);
}

}  // namespace

// The reader is held by reference and must outlive this object; it owns its CModelReadUnits
// through modelUnits_.
CModelReadUnits::CModelReadUnits(CInterchangeReader& reader) : reader_(reader) {}

uint32_t CModelReadUnits::LoadGroup(const SegmentControl& header, int32_t standard,
                                    std::unique_ptr<ControlledUnit>* out) {
  return Guarded("CInternalInterchange::LoadGroup", [&]() -> uint32_t {
    InterchangeContext* context = Context();
    // UnitHost is a private base, so the conversion has to be made here: make_unique would attempt
    // it in library code, where the base is not accessible.
    auto group = std::make_unique<CInternalGroup>(static_cast<UnitHost*>(this));
    // Without a context both options count as 0. Initialize comes before the header is processed,
    // and a nonzero code from either step destroys the group and leaves *out untouched.
    if (uint32_t r = group->Initialize(nullptr, standard, context ? context->Option(kOptStrictVersion) : 0,
                                       context ? context->Option(kOptOnDemandGuides) : 0))
      return r;
    if (uint32_t r = group->ProcessControlHeader(header, standard)) return r;
    *out = std::move(group);
    return 0;
  });
}

uint32_t CModelReadUnits::VerifyGroupTrailer(ControlledUnit& group, const SegmentControl& trailer) {
  CInternalGroup& g = GroupOf(group);
  // The group's own standard picks the check; any value other than kStandardEdifact takes the X12
  // path.
  return g.Standard() == kStandardEdifact ? g.VerifyTrailer_EDIFACT(trailer) : g.VerifyTrailer_X12(trailer);
}

std::string CModelReadUnits::GroupVersion(const ControlledUnit& group) const { return GroupOf(group).Version(); }

std::string CModelReadUnits::GroupControlNumber(const ControlledUnit& group) const {
  return GroupOf(group).ControlNumber();
}

uint32_t CModelReadUnits::SelectGroupGuide(ControlledUnit& group) {
  CInternalGroup& g = GroupOf(group);
  return g.Standard() == kStandardEdifact ? g.SelectGroupVersion_EDIFACT() : g.SelectGroupVersion_X12();
}

uint32_t CModelReadUnits::AddSetToGroup(ControlledUnit& group, const ControlledUnit& set) {
  // The set supplies both its control number and its key, so it must already have been filled from
  // its header.
  return GroupOf(group).RecordSetControlNumber(SetOf(set).ControlNumber(), SetOf(set).Key());
}

uint32_t CModelReadUnits::AddTransactionSet(const SegmentControl& header, int32_t ordinal, int32_t standard,
                                            std::unique_ptr<ControlledUnit>* out) {
  return Guarded("CInternalInterchange::AddTransactionSet", [&]() -> uint32_t {
    auto set = std::make_unique<CInternalTransactionSet>(static_cast<UnitHost*>(this));
    // The ordinal is set before Initialize, which for a set also takes the header; there is no
    // separate header step as for a group.
    set->SetSetNumber(ordinal);
    if (uint32_t r = set->Initialize(nullptr, header, standard)) return r;
    *out = std::move(set);
    return 0;
  });
}

std::string CModelReadUnits::SetControlNumber(const ControlledUnit& set) const { return SetOf(set).ControlNumber(); }

std::string CModelReadUnits::SetVersion(const ControlledUnit& set) const {
  // Only a message header names a version of its own.
  return SetOf(set).Standard() == kStandardEdifact ? SetOf(set).Version() : std::string();
}

uint32_t CModelReadUnits::SelectSetGuide(ControlledUnit& set, const std::string& agency, int32_t) {
  return SetOf(set).SelectGuideForVersion(agency);
}

int32_t CModelReadUnits::IncrementSegmentCount(ControlledUnit& set) { return SetOf(set).IncrementSegmentCount(); }

uint32_t CModelReadUnits::VerifySetTrailer(ControlledUnit& set, const SegmentControl& trailer) {
  return SetOf(set).VerifyTrailer(trailer);
}

// ---- the host of the units ----

InterchangeContext* CModelReadUnits::Context() { return reader_.Context(); }

int32_t CModelReadUnits::Operation() const { return reader_.Operation(); }

std::string CModelReadUnits::StandardVersion() const { return reader_.CurrentVersion(); }

std::unique_ptr<SetStore> CModelReadUnits::CreateSetStore(AssignedSetOwner* owner) { return MakeSetStore(owner); }

void CModelReadUnits::Notify(int32_t severity, std::string_view text) {
  // Without an engine the notice is dropped silently.
  if (CediEngine* engine = reader_.Engine())
    engine->NotifyEvent(kNoteEvent, severity, 0, std::string(text), std::string());
}

uint32_t CModelReadUnits::CreateTempStream(std::string_view, CTempStream** out) {
  *out = nullptr;
  return codes::kFrameworkException;
}

uint32_t CModelReadUnits::LoadSetSteps(std::string_view, std::string_view, std::string_view) {
  return codes::kReadSetTableMissing;
}

uint32_t CModelReadUnits::SetStepAt(std::string_view, int32_t, const SetStep** out) {
  *out = nullptr;
  // Returns 0 with a null step, so a caller must test the pointer and not just the code.
  return 0;
}

uint32_t CModelReadUnits::SelectGuideByVersion(std::string_view agency, std::string_view version,
                                               std::string_view release) {
  return reader_.SelectGuideByVersion(std::string(agency), std::string(version), std::string(release));
}

bool CModelReadUnits::GuideVersions(std::string* version, std::string* release, std::string* third) {
  CImpGuideObject* guide = reader_.Guide();
  // With no guideline selected the three strings keep their old contents; only a true result means
  // they were filled.
  if (!guide) return false;
  *version = guide->GetVersion();
  *release = guide->GetRelease();
  *third = guide->GetIndustry();
  return true;
}

uint32_t CModelReadUnits::PrepareSegment(std::string_view, std::unique_ptr<CInternalDataSegment>* out) {
  // A segment the caller still held in *out is destroyed before the request is refused.
  out->reset();
  return codes::kFrameworkException;
}

}  // namespace tolvex::engine
