/*
 * Builds one outgoing interchange, X12 or EDIFACT, from control segments held in memory and a body
 * that the group list and the list of loose sets collect in streams of their own. Initialize has
 * to come first: it stores the output and the standard, prepares header and trailer and fills the
 * header's defaults, which the Assign calls can then overwrite. CloseWrite puts the parts together
 * in file order and ends the writing. The control number links both ends: defaults or an
 * assignment store it with the header, and the trailer repeats it. Throughout, a nonzero result
 * means stop, and zero means go on.
 */
#include "Tolvex/write/GenInterchange.h"

#include <exception>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/model/InternalDataElement.h"
#include "Tolvex/write/PrepareSegment.h"

namespace tolvex::engine {

namespace {

// The component of a composite element of segment, or null.
CInternalDataElement* Component(CInternalDataSegment& segment, std::string_view compositeId,
                                std::string_view componentId) {
  // Null covers three cases alike: the element is absent, it is simple, or its composite lacks the
  // component. The header defaults take null as "not in this guideline" and skip that value.
  CInternalDataElement* element = segment.GetElementByKey(compositeId);
  if (!element || !element->GetComposite()) return nullptr;
  return element->GetComposite()->GetElementByKey(componentId);
}

// The value is set through the composite that owns the component, not on the component itself. An
// owner that is not a composite element makes the cast null and gives kFrameworkException.
// component must not be null.
uint32_t SetComponent(CInternalDataElement* component, const ole::Variant& value) {
  CInternalComposite* owner = component->GetOwner();
  auto* composite = dynamic_cast<CInternalCompositeElement*>(owner);
  if (!composite) return codes::kFrameworkException;
  return composite->SetValue(component, value, -1);
}

}  // namespace

// The control segments are not prepared here, because the standard that selects them is known only
// in Initialize.
CGenInterchange::CGenInterchange(WriteHost& host)
    : host_(host),
      context_(host.Context()),
      acknowledgments_(host.Context()),
      deliveryNotices_(host.Context()),
      groups_(host.MakeGroupList()),
      sets_(host.MakeLooseSetList()) {}

CGenInterchange::~CGenInterchange() {
  // Groups first (closing a group may still reach the interchange), then the
  // loose sets; the segments and lists go with the members.
  groups_.reset();
  sets_.reset();
}

// Gives back what the context answers, or 0 without a context. Callers that must fail in any case
// therefore put their own code in place of a zero.
uint32_t CGenInterchange::Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1,
                                 std::string_view t2) {
  return context_ ? context_->ReportError(severity, method, __FILE__, line, code, t1, t2) : 0;
}

// The standard is stored before the segments are prepared, since it selects them; any value other
// than kStandardEdifact is handled as X12. The two options are only kept here and handed to each
// group and loose set when it is added.
uint32_t CGenInterchange::Initialize(CTempStream* output, int32_t standard, int32_t option11, int32_t option12) {
  return Guarded("CGenInterchange::Initialize", [&]() -> uint32_t {
    output_ = output;
    standard_ = standard;
    setOptions_ = {option11, option12};
    acknowledgments_.SetOutputStream(output);
    deliveryNotices_.SetOutputStream(output);
    if (sets_) sets_->Initialize(standard);
    return standard == kStandardEdifact ? PrepareControlSegments_EDIFACT() : PrepareControlSegments_X12();
  });
}

// The flag is kept as well as passed on, because groups and sets added later receive it from
// xmlOutput_.
uint32_t CGenInterchange::SetXmlOutput(int32_t on) {
  xmlOutput_ = on;
  if (groups_) groups_->SetXmlOutput(on);
  if (sets_) sets_->SetXmlOutput(on);
  return 0;
}

// ISA and IEA are required, so a failure there ends the preparation. ISB and ISE are optional: the
// guideline is asked first, and a missing one is logged and its pointer left as it was, which
// later makes its Assign call report and CloseWrite pass over it.
uint32_t CGenInterchange::PrepareControlSegments_X12() {
  const char* method = "CGenInterchange::PrepareControlSegments_X12";
  if (const uint32_t r = PrepareSegment(context_, "ISA", &header_)) return r;
  if (const uint32_t r = PrepareSegment(context_, "IEA", &trailer_)) return r;
  // A zero result from PrepareSegment is not enough: the code below uses both segments without
  // checking them again.
  if (!header_ || !trailer_) return codes::kWriteSegmentUndefined;
  GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
  const SegmentDefinition* definition = nullptr;
  if (guide && guide->LookupSegment("ISB", definition) == 0 && definition) {
    if (const uint32_t r = PrepareSegment(context_, "ISB", &gradeOfService_)) return r;
  } else {
    TOLVEX_LOG(1, 1, method, "Grade of Service Request (ISB) not present in this implementaion guideline.");
  }
  // Cleared so that the definition found for ISB cannot pass for one of ISE.
  definition = nullptr;
  if (guide && guide->LookupSegment("ISE", definition) == 0 && definition) {
    if (const uint32_t r = PrepareSegment(context_, "ISE", &deferredDelivery_)) return r;
  } else {
    TOLVEX_LOG(1, 1, method, "Deferred Delivery Request (ISE) control segment not present in this guideline.");
  }
  // Comes last because it fills header_. Without a context no option can switch the defaults off,
  // so they are applied.
  if (!context_ || !context_->Option(kOptNoControlDefaults)) ControlHeaderDefaults_X12();
  return 0;
}

// Here the result of the defaults is passed on, so a component that refuses its default makes
// Initialize fail.
uint32_t CGenInterchange::PrepareControlSegments_EDIFACT() {
  if (const uint32_t r = PrepareSegment(context_, "UNB", &header_)) return r;
  if (const uint32_t r = PrepareSegment(context_, "UNZ", &trailer_)) return r;
  if (!header_ || !trailer_) return codes::kWriteSegmentUndefined;
  if (!context_ || !context_->Option(kOptNoControlDefaults)) return ControlHeaderDefaults_EDIFACT();
  return 0;
}

// A source number 123 and a minimum length of 9 give 000000123. A maximum of 0 means no upper
// limit. On a nonzero result *number already holds the long text, so callers must leave before
// they store it.
uint32_t CGenInterchange::DefaultControlNumber(const CInternalDataElement& element, std::string* number) {
  // Padded to the minimum, never cut: a number that has outgrown the
  // element is reported instead of written short.
  PadLeftZerosTo(number, controlNumberSource_, element.GetMinimumLength());
  if (element.GetMaximumLength() > 0 && number->size() > element.GetMaximumLength()) {
    const uint32_t r = Report(kSeverityError, "CGenInterchange::ControlHeaderDefaults", __LINE__,
                              codes::kWriteControlNumberLong, *number, element.GetElementId());
    // Nonzero even when the report answers 0, so the caller does not write the number.
    return r ? r : codes::MessageNumber(codes::kWriteControlNumberLong);
  }
  return 0;
}

// Goes through the header once and picks each value by element id, so an id that occurs at two
// positions is filled at both. Ids outside the chain keep what they have. A break ends the pass
// and leaves the later positions without defaults, but the result is still 0, so Initialize goes
// on.
uint32_t CGenInterchange::ControlHeaderDefaults_X12() {
  const char* method = "CGenInterchange::ControlHeaderDefaults_X12";
  try {
    const std::time_t now = Now();
    const std::string composite = context_ ? std::string(context_->Delimiters().composite) : std::string();
    const int32_t count = header_->GetElementCount();
    for (int32_t position = 1; position <= count; ++position) {
      CInternalDataElement* element = header_->GetElementByNum(position);
      if (!element) break;
      const std::string& id = element->GetElementId();
      // Date and time are formatted to the element's maximum length, so their form follows the
      // guideline.
      const auto width = static_cast<int32_t>(element->GetMaximumLength());
      std::string value;
      bool set = true;
      if (id == "I01" || id == "I03") {
        value = "00";
      } else if (id == "I05") {
        value = "ZZ";  // ISA05 and ISA07: each set by its own position
      } else if (id == "I08") {
        value = FormatDate(now, width);
      } else if (id == "I09") {
        value = FormatTime(now, width);
      } else if (id == "I10") {
        value = "U";
      } else if (id == "I11") {
        std::string version, release, third;
        host_.GuideVersion(&version, &release, &third);
        if (version.empty()) {
          // Nothing to write: zeros would pass for a version.
          if (Report(kSeverityWarning, method, __LINE__, codes::kWriteNoVersion, id)) break;
          continue;
        }
        if (PadVersionNumbers(&version, &release)) break;  // 12312: not numeric
        // Three characters of the version and two of the release: 004 and 010 give 00401.
        value = version.substr(0, 3) + release.substr(0, 2);
        // A value still below the element's minimum is not written, and the pass ends here.
        if (value.size() < element->GetMinimumLength()) break;
      } else if (id == "I12") {
        if (DefaultControlNumber(*element, &value)) break;
        // Kept for TrailerDefaults, which writes the same text into the trailer.
        controlNumber_ = value;
      } else if (id == "I13") {
        value = "0";
      } else if (id == "I14") {
        value = "T";
      } else if (id == "I15") {
        // The header carries the component separator itself as data; without a context it is
        // empty.
        value = composite;
      } else {
        set = false;
      }
      if (set && header_->SetValue(element, ole::Variant(value), -1)) break;
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
  }
  return 0;
}

// Sets syntax identifier, date, time and control number, each only if the guideline's header has
// the place for it. A failed SetValue is returned, while an exception is handled and answered with
// 0.
uint32_t CGenInterchange::ControlHeaderDefaults_EDIFACT() {
  const char* method = "CGenInterchange::ControlHeaderDefaults_EDIFACT";
  try {
    const std::time_t now = Now();
    if (CInternalDataElement* c = Component(*header_, "S001", "0001")) {
      if (const uint32_t r = SetComponent(c, ole::Variant("UNOA"))) return r;
    }
    if (CInternalDataElement* c = Component(*header_, "S004", "0017")) {
      if (const uint32_t r =
              SetComponent(c, ole::Variant(FormatDate(now, static_cast<int32_t>(c->GetMaximumLength())))))
        return r;
    }
    if (CInternalDataElement* c = Component(*header_, "S004", "0019")) {
      if (const uint32_t r =
              SetComponent(c, ole::Variant(FormatTime(now, static_cast<int32_t>(c->GetMaximumLength())))))
        return r;
    }
    CInternalDataElement* number = header_->GetElementByKey("0020");
    if (!number) return 0;
    std::string value;
    // The number was too long and has been reported. Neither the header element nor controlNumber_
    // receives it, and the preparation continues.
    if (DefaultControlNumber(*number, &value)) return 0;
    controlNumber_ = value;
    return header_->SetValue(number, ole::Variant(value), -1);
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    return 0;
  }
}

uint32_t CGenInterchange::AddFunctionalGroup(std::string name, int32_t securityKind, CInternalObject** out) {
  const char* method = "CGenInterchange::AddFunctionalGroup";
  *out = nullptr;
  return Guarded(method, [&]() -> uint32_t {
    if (!groups_) return codes::kFrameworkException;
    if (name.empty()) {
      for (int32_t n = groupCount_ + 1;; ++n) {
        if (!groups_->ContainsKey(std::to_string(n))) {
          name = std::to_string(n);
          break;
        }
      }
    }
    if (groups_->ContainsKey(name)) {
      const uint32_t r = Report(kSeverityError, method, __LINE__, codes::kWriteGroupNameTaken, name);
      if (r) return r;
    }
    const uint32_t r = groups_->AddGroup(groupCount_, standard_, securityKind, setOptions_, xmlOutput_, out);
    if (r) {
      *out = nullptr;
      return r;
    }
    // Raised only after the group was added, because this count numbers the next group and is what
    // the trailer states.
    ++groupCount_;
    return 0;
  });
}

uint32_t CGenInterchange::CreateTransactionSet(const std::string& setId, int32_t* counter, CInternalObject** out,
                                               int32_t securityKind) {
  const char* method = "CGenInterchange::CreateTransactionSet";
  *out = nullptr;
  return Guarded(method, [&]() -> uint32_t {
    if (!sets_) return codes::kFrameworkException;
    // The list works on a copy, so the caller's counter moves only when a set was really created.
    int32_t count = *counter;
    const uint32_t r = sets_->AddSet(setId, *counter, securityKind, setOptions_, xmlOutput_, out, &count);
    // A zero result without an object counts as a failure too. The code returned is the report's,
    // else the list's, else kWriteSetNotInitialized, so it is not zero by accident.
    if (r || !*out) {
      *out = nullptr;
      TOLVEX_LOG2(2, 0, method, "Failed to initialize new Transactionset = %s", setId);
      const uint32_t reported = Report(kSeverityError, method, __LINE__, codes::kWriteSetNotInitialized);
      return reported ? reported : (r ? r : codes::kWriteSetNotInitialized);
    }
    *counter = count;
    TOLVEX_LOG2(1, 1, method, "New Transactionset created. Transactionset = %s", setId);
    return 0;
  });
}

// Sets one header value and, when that is the control number, also remembers it for the trailer.
// numberId is the element id by which the number is recognised.
uint32_t CGenInterchange::AssignControlHeader(const char* method, const char* numberId, const ole::Variant& key,
                                              const ole::Variant& value, const ole::Variant& compositeKey) {
  return Guarded(method, [&]() -> uint32_t {
    if (!header_) return codes::kFrameworkException;
    // Every form of "no component" is the simple element's key.
    const bool simpleKey = NamesNoComponent(compositeKey);
    const ole::Variant none;
    CInternalDataElement* element = nullptr;
    CInternalDataElement* simple = header_->FindDataElement(key);
    if (simple && simpleKey) element = simple;
    // element is set only when no component was named, so a component's value is not taken for the
    // control number. Assigning 77 to the element with numberId makes controlNumber_ "77".
    if (element && element->GetElementId() == numberId) {
      std::string text;
      if (const uint32_t converted = VariantToString(value, &text)) {
        const uint32_t r = Report(kSeverityError, method, __LINE__, converted);
        return r ? r : converted;
      }
      controlNumber_ = text;
    }
    return header_->SetElementValue(key, value, simpleKey ? none : compositeKey, -1);
  });
}

// The id given here has to match the one TrailerDefaults looks up for the same standard; the same
// holds for the EDIFACT form below.
uint32_t CGenInterchange::AssignControlHeader_X12(const ole::Variant& key, const ole::Variant& value,
                                                  const ole::Variant& compositeKey) {
  return AssignControlHeader("CGenInterchange::AssignControlHeader_X12", "I12", key, value, compositeKey);
}

uint32_t CGenInterchange::AssignControlHeader_EDIFACT(const ole::Variant& key, const ole::Variant& value,
                                                      const ole::Variant& compositeKey) {
  return AssignControlHeader("CGenInterchange::AssignControlHeader_EDIFACT", "0020", key, value, compositeKey);
}

uint32_t CGenInterchange::AssignGradeOfService(const char* method, const ole::Variant& key, const ole::Variant& value,
                                               const ole::Variant& compositeKey) {
  // The segment is missing when the guideline has no ISB, and also for EDIFACT, where it is not
  // prepared.
  if (!gradeOfService_) return Report(kSeverityError, method, __LINE__, codes::kWriteNoServiceSegment, method);
  return gradeOfService_->SetElementValue(key, value, compositeKey, -1);
}

uint32_t CGenInterchange::AssignDeferredDelivery(const char* method, const ole::Variant& key, const ole::Variant& value,
                                                 const ole::Variant& compositeKey) {
  if (!deferredDelivery_) return Report(kSeverityError, method, __LINE__, codes::kWriteNoServiceSegment, method);
  return deferredDelivery_->SetElementValue(key, value, compositeKey, -1);
}

// Acknowledgments and delivery notices are committed in CloseWrite, after the header segments and
// before any group or set.
uint32_t CGenInterchange::CreateAcknowledgment() { return acknowledgments_.Create(); }
uint32_t CGenInterchange::CreateDeliveryNotice() { return deliveryNotices_.Create(); }

uint32_t CGenInterchange::AssignAcknowledgment(const char* method, const ole::Variant& key, const ole::Variant& value,
                                               const ole::Variant& compositeKey) {
  return acknowledgments_.Assign(method, key, value, compositeKey);
}

uint32_t CGenInterchange::AssignDeliveryNotice(const char* method, const ole::Variant& key, const ole::Variant& value,
                                               const ole::Variant& compositeKey) {
  return deliveryNotices_.Assign(method, key, value, compositeKey);
}

namespace {

// Separators or a release character other than the default service
// characters: without UNA no reader could split the file (a decimal comma
// needs no UNA).
bool NeedsServiceString(const DelimiterView& d) {
  const DelimiterView& standard = kEdifactServiceCharacters;
  // An empty separator counts as not given and does not call for a UNA.
  auto differs = [](std::string_view given, std::string_view usual) { return !given.empty() && given != usual; };
  // The terminator is compared by its beginning only, so the usual one followed by a line break
  // still counts as the default.
  return differs(d.composite, standard.composite) || differs(d.element, standard.element) ||
         differs(d.release, standard.release) || (!d.segment.empty() && !d.segment.starts_with(standard.segment));
}

}  // namespace

uint32_t CGenInterchange::WriteToFile(int32_t xml, int32_t argument) {
  if (closed_) return 0;
  return Guarded("CGenInterchange::WriteToFile", [&]() -> uint32_t {
    // The UNA goes straight to output_, which receives the header only in CloseWrite, so it stands
    // before the UNB. The flag is set after a successful write, which keeps later calls from
    // writing it twice and lets a failed one be tried again.
    if (standard_ == kStandardEdifact && !serviceStringWritten_ && context_ && output_ &&
        (context_->Option(kOptServiceStringAdvice) || NeedsServiceString(context_->Delimiters()))) {
      const DelimiterView d = context_->Delimiters();
      if (const uint32_t r =
              output_->WriteServiceStringSegment(d.composite, d.element, d.decimal, d.release, d.segment))
        return r;
      serviceStringWritten_ = true;
    }
    if (groups_) {
      if (const uint32_t r = groups_->WriteToFile(xml, argument)) return r;
    }
    if (sets_) return sets_->WriteToFile(xml, argument);
    return 0;
  });
}

uint32_t CGenInterchange::TrailerDefaults() {
  const bool x12 = standard_ != kStandardEdifact;
  // Groups take precedence over loose sets: 2 groups and 5 loose sets give 2, no group and 5 loose
  // sets give 5.
  const int32_t count = groupCount_ > 0 ? groupCount_ : (sets_ ? sets_->Count() : 0);
  if (CInternalDataElement* e = trailer_->GetElementByKey(x12 ? "I16" : "0036")) {
    if (const uint32_t r = trailer_->SetValue(e, ole::Variant(count), -1)) return r;
  }
  // The trailer must carry the header's number, so it comes from controlNumber_ and is not built
  // again from the source.
  if (CInternalDataElement* e = trailer_->GetElementByKey(x12 ? "I12" : "0020")) {
    if (const uint32_t r = trailer_->SetValue(e, ole::Variant(controlNumber_), -1)) return r;
  }
  return 0;
}

uint32_t CGenInterchange::CloseWrite(int32_t xml) {
  const char* method = "CGenInterchange::CloseWrite";
  if (closed_) return 0;
  return Guarded(method, [&]() -> uint32_t {
    // Set before anything is written, so a second call returns 0 and adds nothing, even if this
    // one fails halfway. WriteToFile does nothing from here on either.
    closed_ = true;
    if (!header_ || !trailer_ || !output_) return codes::kWriteSegmentUndefined;
    // Filled in this late because the count and an assigned control number are known only at the
    // end.
    if (!context_ || !context_->Option(kOptNoControlDefaults)) TrailerDefaults();
    // r holds the first failure; each later write is skipped once it is nonzero, while the
    // releases at the end still run.
    uint32_t r = 0;
    if (xml) r = output_->WriteString("<Interchange-Control>");
    if (!r) r = header_->CommitTo(output_, "M", xml);
    if (!r && gradeOfService_) r = gradeOfService_->CommitTo(output_, "O", xml);
    if (!r && deferredDelivery_) r = deferredDelivery_->CommitTo(output_, "O", xml);
    if (!r) r = acknowledgments_.Commit(xml);
    if (!r) r = deliveryNotices_.Commit(xml);
    // The list is closed first so that its stream is complete, then the stream is appended behind
    // the header segments. The loose sets follow in the same way.
    if (!r && groups_) {
      r = groups_->CloseWrite(xml);
      if (!r && groups_->Stream()) r = output_->AppendFile(*groups_->Stream());
    }
    if (!r && sets_) {
      r = sets_->CloseWrite(xml);
      if (!r && sets_->Stream()) r = output_->AppendFile(*sets_->Stream());
    }
    if (!r) r = trailer_->CommitTo(output_, "M", xml);
    if (!r && xml) r = output_->WriteString("</Interchange-Control>");
    // Outside the chain of checks, so the streams are given up after a failed write too, and
    // placed after AppendFile, which reads them.
    if (groups_) groups_->ReleaseStream();
    if (sets_) sets_->ReleaseStream();
    return r;
  });
}

}  // namespace tolvex::engine
