// Interchange headers and trailers (ISA/IEA, UNB/UNZ), control segments
// against their guideline definitions, the current segment record.
#include <cstdlib>

#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/read/InterchangeReader.h"

namespace tolvex::engine {

namespace {

// Equal apart from letter case. Texts of different length differ at once, so a padded value does
// not match its unpadded form.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts keep bytes above 127 from reaching toupper as negative numbers, for which its
  // behaviour is undefined.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A count element: a decimal number, anything else counts as 0.
int32_t CountOf(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading blanks, so " 12" is 12, but anything left after the digits makes the
  // count 0: "12A" and "12 " both do. Negative numbers and values above INT32_MAX give 0 as well,
  // so the cast below cannot change the number.
  if (!end || *end != '\0' || v < 0 || v > INT32_MAX) return 0;
  return static_cast<int32_t>(v);
}

// Fills up to six characters with zeros on the right: 00401 becomes 004010. A text of six or more
// is unchanged.
std::string Padded(std::string version) {
  if (version.size() < 6) version.append(6 - version.size(), '0');
  return version;
}

}  // namespace

void CInterchangeReader::EventLog(const char* method, const std::string& text) {
  // Tested first, so the line is not put together when debug lines are off.
  if (!DebugLines()) return;
  std::string name = method;
  // Shortens the method name, not the text, to fit the line into kErrorTextLimit. The 4 covers the
  // brackets and the blank, three characters, with one to spare. When the text leaves no room the
  // name is dropped, which also keeps the unsigned subtraction from wrapping.
  if (name.size() + text.size() + 4 > kErrorTextLimit)
    name.resize(text.size() + 4 >= kErrorTextLimit ? 0 : kErrorTextLimit - text.size() - 4);
  TOLVEX_LOG(kLogInfo, 1, "CInternalInterchange::EventLog", "(" + name + ") " + text);
}

uint32_t CInterchangeReader::CloseAction(SegmentControl& segment) {
  // The record just fetched is recognised by its address and marked for adoption, which saves a
  // copy. Another segment goes through SetCurrentSegment, which makes one.
  if (fetched_ && fetched_->get() == &segment) {
    adoptFetched_ = true;
    return 0;
  }
  return SetCurrentSegment(segment);
}

uint32_t CInterchangeReader::SetCurrentSegment(const SegmentControl& segment) {
  auto copy = std::make_unique<SegmentControl>(segment.GetSegmentId(), context_);
  // Filled before currentSegment_ changes: a failed copy leaves the former record in place, and
  // the source may itself be the current record.
  if (uint32_t r = copy->CopyFrom(segment)) return r;
  currentSegment_ = std::move(copy);
  return 0;
}

uint32_t CInterchangeReader::AddTransactionSetControlNumber(const std::string& number) {
  uint32_t r = 0;
  if (!setControlNumbers_.Insert(number))
    r = Report(kSeverityWarning, "CInternalInterchange::AddTransactionSetControlNumber", __LINE__,
               codes::kDuplicateSetControlNumber, number);
  // A repeated number is a warning, yet the set still counts. VerifyTrailer_EDIFACT may compare
  // messageCount_ with the trailer, and leaving the set out would add a second, false difference.
  ++setCount_;
  ++messageCount_;
  return r;
}

// Works in two passes. The first puts the guideline's element ids on the items and their
// components; the IdentifyElements methods find their values by such ids, so these must be in
// place before they run. The second looks for missing mandatory elements. In the result a later
// finding replaces the code of an earlier one.
uint32_t CInterchangeReader::CompareSegments(SegmentControl& segment, const std::string& tag) {
  const char* method = "CInternalInterchange::CompareSegments";
  GuidelineLookup* guide = context_ ? context_->Guideline() : nullptr;
  // Without a guideline there is nothing to compare with: 0 is returned and the items keep the ids
  // they have.
  if (!guide) return 0;
  const SegmentDefinition* definition = nullptr;
  if (uint32_t r = guide->LookupSegment(tag, definition)) return r;
  if (!definition) {
    segment.ReportSegmentError(codes::MessageNumber(codes::kReadControlTagUndefined));
    return Report(kSeverityWarning, method, __LINE__, codes::kReadControlTagUndefined, tag);
  }
  uint32_t result = 0;
  const size_t count = segment.ItemCount();
  for (size_t i = 1; i <= count; ++i) {
    CElementToken* item = segment.ItemAt(static_cast<int32_t>(i));
    if (!item) continue;
    // One report covers the surplus: the first element past the definition ends this pass, and the
    // mandatory check still follows.
    if (i > definition->elements.size()) {
      segment.ReportSegmentError(codes::MessageNumber(codes::kReadExtraElement));
      result = Report(kSeverityWarning, method, __LINE__, codes::kReadExtraElement, tag);
      break;
    }
    const ElementReference& reference = definition->elements[i - 1];
    item->SetElementId(reference.elementId);
    ElementRecord* parts = item->GetComponents();
    if (!parts) continue;
    const CompositeDefinition* composite = nullptr;
    // A composite that cannot be looked up is passed over and does not affect the result; its
    // components keep the ids they have.
    if (guide->LookupComposite(reference.elementId, composite) != 0 || !composite) continue;
    for (size_t j = 1; j <= composite->components.size(); ++j)
      if (CElementToken* part = parts->FindItem(std::to_string(j)))
        part->SetElementId(composite->components[j - 1].elementId);
  }
  // Walks the definition and not the segment, because elements left off at the end have no item.
  // With five defined and three sent, positions 4 and 5 are checked too.
  for (size_t i = 1; i <= definition->elements.size(); ++i) {
    const ElementReference& reference = definition->elements[i - 1];
    if (reference.requirement.empty() || reference.requirement[0] != 'M') continue;
    const CElementToken* item = segment.ItemAt(static_cast<int32_t>(i));
    if (item && !item->GetValue().empty()) continue;
    // A composite counts as present through its components, even when its own value is empty.
    if (item && item->GetComponents()) continue;
    segment.ReportSegmentError(codes::MessageNumber(codes::kReadMandatoryMissing));
    result = Report(kSeverityWarning, method, __LINE__, codes::kReadMandatoryMissing, reference.elementId,
                    "control segment " + tag);
  }
  return result;
}

void CInterchangeReader::TakeFixedHeaderLayout(std::unique_ptr<SegmentControl>* record) {
  // Handles a fixed-length header whose last value holds the element separator itself, which the
  // split has turned into extra items. The last value is cut from the raw text by position and the
  // record is replaced; in other cases the record stays untouched.
  SegmentControl& isa = **record;
  const size_t elements = headerPosition_ > 1 ? static_cast<size_t>(headerPosition_ - 1) : 0;
  const size_t length = headerLength_ > 0 ? static_cast<size_t>(headerLength_) : 0;
  const size_t last = lastHeaderLength_ > 0 ? static_cast<size_t>(lastHeaderLength_) : 0;
  // More items than the layout has is the sign of such a split. With as many or fewer, or without
  // usable lengths, nothing is done.
  if (elements == 0 || last == 0 || length <= last || isa.ItemCount() <= elements) return;
  const std::string& raw = isa.text;
  const std::string& separator = isa.text3;
  // With headerLength_ 102 and lastHeaderLength_ 1 this is 3 + 102 - 1 = 104, the zero-based place
  // of the last value.
  const size_t at = 3 + length - last;  // "ISA", then the elements each after its separator
  // The separator just before that place shows that the text follows the fixed layout; without
  // this test the cut could take the wrong characters.
  if (separator.size() != 1 || raw.size() < at + last || raw[at - 1] != separator[0]) return;
  const std::string value = raw.substr(at, last);
  if (value.find(separator) == std::string::npos) return;
  auto fixed = std::make_unique<SegmentControl>(isa.GetSegmentId(), context_);
  // Carried over one by one, since the wrongly split items must not come along. A field added to
  // SegmentControl that has to survive the exchange must be added here too.
  fixed->text = isa.text;
  fixed->handle = isa.handle;
  fixed->ordinal = isa.ordinal;
  fixed->segmentPosition = isa.segmentPosition;
  fixed->text2 = isa.text2;
  fixed->text3 = isa.text3;
  fixed->pendingError = isa.pendingError;
  // The items before the last are taken as they were split, 15 for a layout of 16. A missing one
  // becomes an empty item, so later positions do not shift.
  for (size_t i = 1; i < elements; ++i) {
    const CElementToken* item = isa.ItemAt(static_cast<int32_t>(i));
    fixed->AddNewItem(item ? item->GetValue() : std::string());
  }
  fixed->AddNewItem(value);
  *record = std::move(fixed);
}

uint32_t CInterchangeReader::IdentifyElements(SegmentControl& segment) {
  // Whatever is not X12 is read as EDIFACT.
  return controls_.Standard() == kStandardX12 ? IdentifyElements_X12(segment) : IdentifyElements_EDIFACT(segment);
}

uint32_t CInterchangeReader::IdentifyElements_X12(SegmentControl& segment) {
  const char* method = "CInternalInterchange::IdentifyElements";
  return Guarded(method, [&]() -> uint32_t {
    uint32_t result = 0;
    // Problems found in the loop are held here and acknowledged after it, because the
    // acknowledgement needs the finished key, date and time. With several, the last one found is
    // sent.
    uint32_t note = 0;
    controlNumber_.clear();
    senderId_.clear();
    receiverId_.clear();
    interchangeDate_.clear();
    interchangeTime_.clear();
    for (size_t i = 1;; ++i) {
      const CElementToken* item = segment.ItemAt(static_cast<int32_t>(i));
      if (!item) break;
      const std::string& id = item->GetElementId();
      const std::string& value = item->GetValue();
      if (SameNoCase(id, "I15")) {
        // An empty composite separator, or one equal to the element or segment terminator, is
        // reported and the delimiters stay as they were.
        if (value.empty()) {
          result = Report(kSeverityWarning, method, __LINE__, codes::kReadCompositeEmpty, id);
          note = codes::MessageNumber(codes::kReadCompositeEmpty);
        } else if (value == delimiters_.GetElementTerminator()) {
          result = Report(kSeverityWarning, method, __LINE__, codes::kReadCompositeIsElement, value, id);
          note = codes::MessageNumber(codes::kReadCompositeIsElement);
        } else if (value == delimiters_.GetSegmentTerminator()) {
          result = Report(kSeverityWarning, method, __LINE__, codes::kReadCompositeIsSegment, value, id);
          note = codes::MessageNumber(codes::kReadCompositeIsSegment);
        } else {
          // The delimiters and the reader both take the new separator; with one left behind they
          // would disagree about the segments after the header.
          delimiters_.SetCompositeTerminator(value);
          reader_.AssignCompositeTerminator(value);
        }
      } else if (SameNoCase(id, "I08")) {
        interchangeDate_ = value;
      } else if (SameNoCase(id, "I09")) {
        interchangeTime_ = value;
      } else if (SameNoCase(id, "I06")) {
        senderId_ = value;
      } else if (SameNoCase(id, "I07")) {
        receiverId_ = value;
      } else if (SameNoCase(id, "I12")) {
        controlNumber_ = value;
      } else if (SameNoCase(id, "I11")) {
        CImpGuideObject* guide = Guide();
        if (!controls_.Option(kOptStrictVersion) && guide) {
          // The guideline's joined version texts (a guideline may keep its whole
          // version in the third text).
          const std::string own = (guide->GetVersion() + guide->GetRelease() + guide->GetIndustry()).substr(0, 5);
          // Texts 004 and 010 join to 004010, whose first five characters, 00401, are compared
          // with the element. A difference is a warning; the header's version is still taken
          // below.
          if (!SameNoCase(own, value)) {
            result = Report(kSeverityWarning, method, __LINE__, codes::kReadVersionDiffers, value, own);
            note = codes::MessageNumber(codes::kReadVersionDiffers);
          }
        }
        // Kept beyond the header: VerifyTrailer_X12 selects the guideline with this version.
        wantedVersion_ = Padded(value);
        interchangeVersion_ = wantedVersion_;
      }
    }
    interchangeKey_ = senderId_ + "\\\\" + receiverId_ + "\\\\" + controlNumber_;
    Notify(kNoteEvent, 7, 0, "[INTERCHANGEKEY:" + interchangeKey_ + "]");
    if (note) Interchange_Ack(engine_, interchangeKey_, interchangeDate_, interchangeTime_, note);
    // The trailer is checked against groupCount_, and duplicate set control numbers are looked for
    // within one interchange, so both start afresh with the header.
    groupCount_ = 0;
    setControlNumbers_.Clear();
    return result;
  });
}

uint32_t CInterchangeReader::IdentifyElements_EDIFACT(SegmentControl& segment) {
  const char* method = "CInternalInterchange::IdentifyElements";
  return Guarded(method, [&]() -> uint32_t {
    controlNumber_.clear();
    senderId_.clear();
    receiverId_.clear();
    for (size_t i = 1;; ++i) {
      const CElementToken* item = segment.ItemAt(static_cast<int32_t>(i));
      if (!item) break;
      const std::string& id = item->GetElementId();
      if (SameNoCase(id, "0020")) {
        controlNumber_ = item->GetValue();
        continue;
      }
      // S002 gives the sender through component 0004, S003 the receiver through 0010; the
      // remaining elements are passed over.
      const bool sender = SameNoCase(id, "S002");
      if (!sender && !SameNoCase(id, "S003")) continue;
      const ElementRecord* parts = item->GetComponents();
      for (size_t j = 1; parts; ++j) {
        const CElementToken* part = parts->FindItem(std::to_string(j));
        if (!part) break;
        if (SameNoCase(part->GetElementId(), sender ? "0004" : "0010"))
          (sender ? senderId_ : receiverId_) = part->GetValue();
      }
      // A composite written without component separators: its value is the first component.
      if (!parts) (sender ? senderId_ : receiverId_) = item->GetValue();
    }
    interchangeKey_ = senderId_ + "\\\\" + receiverId_ + "\\\\" + controlNumber_;
    Notify(kNoteEvent, 7, 0, "[INTERCHANGEKEY:" + interchangeKey_ + "]");
    groupCount_ = 0;
    // Reset as well, since VerifyTrailer_EDIFACT falls back on it in an interchange without
    // groups.
    messageCount_ = 0;
    setControlNumbers_.Clear();
    return 0;
  });
}

uint32_t CInterchangeReader::VerifyTrailer_X12(SegmentControl& segment) {
  const char* method = "CInternalInterchange::VerifyTrailer_X12";
  uint32_t result = 0;
  try {
    // Sets read since the header may have made another guideline current, so the interchange's own
    // is selected again. If that fails, its code is returned with no comparison and no closing
    // note.
    if (uint32_t r = SelectGuideByVersion("X", interchangeVersion_, std::string())) return r;
    const std::string number = segment.GetItemValue(segment.GetSegmentId(), "02");
    // Control numbers are compared as text, so 000000001 and 1 differ.
    if (!SameNoCase(controlNumber_, number)) {
      Interchange_Ack(engine_, interchangeKey_, interchangeDate_, interchangeTime_,
                      codes::MessageNumber(codes::kReadControlNumberDiffers));
      result = Report(kSeverityWarning, method, __LINE__, codes::kReadControlNumberDiffers, controlNumber_, number);
    }
    // A malformed count is 0 here, which is a difference as soon as the interchange held a group.
    const int32_t recorded = CountOf(segment.GetItemValue(segment.GetSegmentId(), "01"));
    if (recorded != groupCount_) {
      Interchange_Ack(engine_, interchangeKey_, interchangeDate_, interchangeTime_,
                      codes::MessageNumber(codes::kReadGroupCountDiffers));
      result = Report(kSeverityWarning, method, __LINE__, codes::kReadGroupCountDiffers, std::to_string(recorded),
                      std::to_string(groupCount_));
    }
    Notify(kNoteEvent, 10, 0,
           "[INTERCHANGEKEY:" + interchangeKey_ + "][ACTUALCOUNT:" + std::to_string(groupCount_) +
               "][RECORDEDCOUNT:" + std::to_string(recorded) + "]");
    return result;
  } catch (const std::exception& e) {
    // What was found before the exception is still returned.
    ErrorHandler(e, method);
    return result;
  }
}

uint32_t CInterchangeReader::VerifyTrailer_EDIFACT(SegmentControl& segment) {
  const char* method = "CInternalInterchange::VerifyTrailer_EDIFACT";
  uint32_t result = 0;
  try {
    if (uint32_t r = SelectGuideByVersion("UN", interchangeVersion_, std::string())) return r;
    const std::string number = segment.GetItemValue(segment.GetSegmentId(), "02");
    if (!SameNoCase(controlNumber_, number))
      result = Report(kSeverityWarning, method, __LINE__, codes::kReadControlNumberDiffers, controlNumber_, number);
    const int32_t recorded = CountOf(segment.GetItemValue(segment.GetSegmentId(), "01"));
    // Groups when the interchange has any, else its messages (counted per
    // interchange, so a second interchange of the file starts again).
    const int32_t actual = groupCount_ > 0 ? groupCount_ : messageCount_;
    // With 1 group and 3 messages the trailer has to say 1; with no group and 3 messages it has to
    // say 3.
    if (recorded != actual) {
      if (groupCount_ > 0) {
        result = Report(kSeverityWarning, method, __LINE__, codes::kReadGroupCountDiffers, std::to_string(recorded),
                        std::to_string(actual));
      } else {
        // A difference in messages is acknowledged on the current group where there is one;
        // without a group it is reported all the same.
        if (ControlledUnit* group = controls_.CurrentGroup())
          if (context_) context_->AckGroupError(group->UnitKey(), codes::MessageNumber(codes::kGroupCountMismatch));
        result = Report(kSeverityWarning, method, __LINE__, codes::kGroupCountMismatch, std::to_string(recorded),
                        std::to_string(actual));
      }
    }
    // Goes out whether or not the counts agree, with the number compared above as the actual one.
    Notify(kNoteEvent, 10, 0,
           "[INTERCHANGEKEY:" + interchangeKey_ + "][ACTUALCOUNT:" + std::to_string(actual) +
               "][RECORDEDCOUNT:" + std::to_string(recorded) + "]");
    return result;
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    return result;
  }
}

}  // namespace tolvex::engine
