// The dispatcher of an interchange session: one branch per task code.
#include <string>
#include <string_view>

#include "Tolvex/ImpGuideMgr/EngineGuides.h"
#include "Tolvex/ImpGuideMgr/ImpGuideObject.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/EngineReports.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/frame/ediEngine.h"
#include "Tolvex/security/SecurityManager.h"
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine {

namespace {

constexpr const char* kDoTask = "CInternalInterchange::DoTask";

void Log(std::string_view text, int32_t debugOnly = 0) { TOLVEX_LOG(kLogInfo, debugOnly, kDoTask, std::string(text)); }

// A VT_BOOL whose true value is 1 (what the property gives).
ole::Variant BooleanOne(bool on) {
  // The Variant only refers to this local, so Deref has to take the value out before the function
  // returns. OLE's usual true is -1; a client that compares this property with 1 finds them equal.
  ole::VariantBool value = on ? 1 : 0;
  return ole::Variant::ByRefBool(&value).Deref();
}

// The reading loop's codes (RunReadingBranch): their branches hand back at
// most a number.
bool GivesNumberOnly(int32_t code) {
  // Has to list the same codes as RunReadingBranch: the default there runs any other code as
  // TASK_SKIP_CONTROL_GROUP, while a reading code missing here would go to RunBranch, which has no
  // case for it and returns 0 with nothing done. A code whose branch hands back an object, text or
  // value does not belong here, since DoTask resets only the number before it writes in place.
  switch (code) {
    case TASK_MOVE_A_STEP:
    case TASK_MOVE_TO_FIRST:
    case TASK_GET_SEGMENT_TYPE:
    case TASK_CHECK_EOF:
    case TASK_SKIP_CONTROL_GROUP: return true;
    default: return false;
  }
}

}  // namespace

// Runs one task and leaves its result in the task's node, where the GetResult methods of
// CTaskManager find it until the code runs again. The return value is the branch's own code, 0 for
// success. A DispatchException goes on to SetTask, which keeps its code in the node; any other
// standard exception ends here as kFrameworkException.
uint32_t CInternalInterchange::DoTask(int32_t code, TaskRecord* record) {
  TaskNode* node = FindTask(code);
  if (!node) {
    ReportTask(__LINE__, codes::kTaskUnknown);
    return codes::kTaskUnknown;
  }
  // The node's object, text and value stay empty from every earlier run of
  // a code that gives at most a number, so such a run writes its number in
  // place; an exception gives the earlier number back, as if the run had
  // handed nothing over. Any other run fills a result of its own.
  const bool inPlace = GivesNumberOnly(code);
  TaskResult& kept = node->result;
  const int32_t before = kept.number;
  uint32_t r = 0;
  try {
    if (inPlace) {
      // Zeroed first, so that a branch that sets no number hands back 0 and not the number of the
      // run before, also when it fails.
      kept.number = 0;
      r = RunReadingBranch(code, kept);
    } else {
      TaskResult result;
      r = RunBranch(code, record, result);
      node->resultCode = r;
      // Reached whenever the branch returns, with an error code too, so the earlier result is
      // replaced as a whole. When TASK_GET_CURRENT_STEP finds no step, for example, the node's
      // object becomes empty and does not keep the step of the run before. Only an exception
      // leaves the earlier result in place.
      kept = std::move(result);
      return r;
    }
  } catch (const ole::DispatchException&) {
    if (inPlace) kept.number = before;
    throw;
  } catch (const std::exception& e) {
    if (inPlace) kept.number = before;
    ErrorHandler(e, kDoTask);
    return codes::kFrameworkException;
  }
  node->resultCode = r;
  return r;
}

// Turns the end of the input into an event and a success: kEndOfInput sends kNoteTranslateComplete
// with the session's handle and comes back as 0, while every other code passes unchanged. A caller
// of TASK_MOVE_A_STEP therefore can't see from the return value that the input ran out and has to
// ask for it, for instance with TASK_CHECK_EOF.
uint32_t CInternalInterchange::StepOrEnd(uint32_t result) {
  if (result != codes::kEndOfInput) return result;
  NotifyClient(kNoteTranslateComplete, Handle(), 0, std::string(), std::string());
  return 0;
}

// The two queries, segment type and end of file, leave the engine's errors alone, so asking them
// between two steps does not lose what the last step reported. The three moving codes clear the
// errors before they read.
uint32_t CInternalInterchange::RunReadingBranch(int32_t code, TaskResult& result) {
  // Each branch's first line: logged when SetTask found log lines wanted.
  const bool logged = LogAtRun();
  const auto clear = [this] {
    if (GetEngine()) GetEngine()->ClearErrors();
  };
  switch (code) {
    case TASK_MOVE_A_STEP:
      if (logged) Log("Moving to next segment.");
      clear();
      return StepOrEnd(GetNextSegment());
    case TASK_MOVE_TO_FIRST:
      if (logged) Log("Getting first record.");
      clear();
      // Not passed through StepOrEnd: should GetFirstRecord give kEndOfInput, the caller gets that
      // code itself and no event is sent from here.
      return GetFirstRecord();
    case TASK_GET_SEGMENT_TYPE:
      if (logged) Log("Getting segment type.");
      // Having no current segment is an answer, not a failure: the task still returns 0, and only
      // the number kNoSegmentKind tells the caller.
      result.number = CurrentSegment() ? LastSegmentKind() : kNoSegmentKind;
      return 0;
    case TASK_CHECK_EOF:
      if (logged) Log("Checking end of file.");
      // Tested before the end of the input, so that a closed reader gives a code of its own and is
      // not taken for an input read to its end. A return of 0 means that segments are left.
      if (!reader_->Reader().IsOpen()) return codes::kReaderNotOpen;
      return reader_->Reader().NoMoreSegments() ? codes::kNoMoreSegments : 0;
    default:  // TASK_SKIP_CONTROL_GROUP
      if (logged) Log("Skipping Control Group.");
      clear();
      return StepOrEnd(GetNextSegment());
  }
}

// The branches read rec without testing it, because a null record is replaced by one static empty
// record. That record is shared by every call without one, so whatever a branch wrote into it
// would show up in later calls. Each branch fills just the field of result that its getter reads;
// the others stay empty.
uint32_t CInternalInterchange::RunBranch(int32_t code, TaskRecord* record, TaskResult& result) {
  static TaskRecord kNoRecord;
  TaskRecord& rec = record ? *record : kNoRecord;
  auto clear = [this] {
    if (GetEngine()) GetEngine()->ClearErrors();
  };
  // Each branch's first line: logged when SetTask found log lines wanted.
  const bool logged = LogAtRun();
  auto note = [logged](std::string_view text, int32_t debugOnly = 0) {
    if (logged) Log(text, debugOnly);
  };
  switch (code) {
    case TASK_GET_SEGMENT:
      note("Getting segment.");
      clear();
      if (!CurrentSegment()) return ReportTask(__LINE__, codes::kTaskNoSegment);
      return CreateDataSegment(*CurrentSegment(), &result.object);
    case TASK_GET_CURRENT_STEP: {
      note("Getting current step.", 1);
      clear();
      // A step exists only inside a set with its table ready, a segment read and a position in the
      // table. When one of these is missing the task returns 0 with an empty object, so callers
      // must test the object. Only a failure of GetCurrentStep itself is logged and returned as an
      // error.
      if (!ShowSegment() || !setTableReady_ || !CurrentSegment() || !setsTable_.CurrentStep()) return 0;
      SefObject step;
      uint32_t r = setsTable_.GetCurrentStep(&step, 1);
      if (r != 0) {
        EventLog(kDoTask, "Transactionset invalid.  Current Step is null");
        return r;
      }
      result.object = std::move(step);
      return 0;
    }
    case TASK_GET_CURRENT_LOOP:
      note("Getting current loop.");
      clear();
      // All outcomes return 0. With a valid set and loops the object is filled; with a valid set
      // outside any loop it stays empty and nothing is logged; without a valid set it stays empty
      // and the event log gets a line.
      if (ShowSegment() && setTableReady_) {
        if (!setsTable_.loops().IsEmpty()) result.object = HandOutFacade("CediLoops", &setsTable_.loops(), 0);
      } else {
        EventLog(kDoTask, "Transactionset invalid.  Current Loop is null");
      }
      return 0;
    case TASK_INCLUDE_COMPONENT: {
      clear();
      // Checked before the guide manager is asked for, so a number such as 2 is logged and refused
      // with kTaskIncludeKind while the current guide set stays as it was.
      if (rec.number != 0 && rec.number != 1) {
        TOLVEX_LOG1(kLogInfo, 0, kDoTask, "TASK_INCLUDE_COMPONENT has invalid parameter = %d", rec.number);
        return ReportTask(__LINE__, codes::kTaskIncludeKind);
      }
      CImpGuideManager* manager = GuideManagerOf(GetEngine());
      if (!manager) return NotBuilt("Include()");
      CImpGuideSet* set = nullptr;
      uint32_t r = manager->IncludeGuide(rec.firstText, rec.number, this, &set);
      // The session moves to the new set only when the load succeeded and delivered one; otherwise
      // it goes on with the set it had, and r tells the caller why.
      if (r == 0 && set) guideLink_->SetCurrentGuideSet(set);
      return r;
    }
    case TASK_IMPORT_SEF:
      note("Importing SEF.");
      clear();
      return LoadSEF();

    // ---- writing: the write precondition first
    case TASK_BEGIN_INTERCHANGE:
    case TASK_GEN_BEGIN_FUNCTIONAL_GROUP:
    case TASK_GEN_BEGIN_TRANSACTIONSET:
    case TASK_GEN_COMMIT:
    case TASK_SET_HEADER_ELEMENT:
    case TASK_SET_TRAILER_ELEMENT:
    case TASK_GET_INTERCHANGE_HEADER:
    case TASK_GET_INTERCHANGE_TRAILER:
    case TASK_APPEND_FILE:
    case TASK_SEND:
    case TASK_SET_GRADE_OF_SERVICE:
    case TASK_SET_DEFERRED_DELIVERY:
    case TASK_SET_ACKNOWLEDGMENT:
    case TASK_CREATE_ACKNOWLEDGMENT:
    case TASK_CREATE_DELIVERYNOTICE:
    case TASK_SET_DELIVERYNOTICE: {
      // Needs a row for every case label above. For a missing code the lookup throws
      // std::out_of_range, which DoTask turns into kFrameworkException, and it does so only while
      // log lines are wanted, because the lookup is skipped otherwise.
      static const std::map<int32_t, const char*> kLines = {
          {TASK_BEGIN_INTERCHANGE, "Begin Interchange."},
          {TASK_GEN_BEGIN_FUNCTIONAL_GROUP, "Begin functional group"},
          {TASK_GEN_BEGIN_TRANSACTIONSET, "Begin transactionset"},
          {TASK_GEN_COMMIT, "Commit"},
          {TASK_SET_HEADER_ELEMENT, "Set Header Element"},
          {TASK_SET_TRAILER_ELEMENT, "Set Trailer Element."},
          {TASK_GET_INTERCHANGE_HEADER, "Getting Interchange Header."},
          {TASK_GET_INTERCHANGE_TRAILER, "Getting Interchange Trailer."},
          {TASK_APPEND_FILE, "Replace Block."},
          {TASK_SEND, "Sending Mail."},
          {TASK_SET_GRADE_OF_SERVICE, "Set Grade of Service Request"},
          {TASK_SET_DEFERRED_DELIVERY, "Set Deferred Delivery Request"},
          {TASK_SET_ACKNOWLEDGMENT, "Set Interchange Acknowledgment"},
          {TASK_CREATE_ACKNOWLEDGMENT, "Create Acknowledgment"},
          {TASK_CREATE_DELIVERYNOTICE, "Create Delivery Notice"},
          {TASK_SET_DELIVERYNOTICE, "Set Interchange Delivery Notice"},
      };
      if (logged) Log(kLines.at(code));
      // TASK_SEND alone keeps the errors gathered so far; the other codes of this group start with
      // them cleared.
      if (code != TASK_SEND) clear();
      // Any code but 0 becomes the task's result, and WriteTask is not called. The create and
      // close codes further down go straight to WriteTask, with neither this check nor the
      // clearing of errors.
      if (uint32_t r = PrepareForWrite(TaskMethodName(code))) return r;
      return WriteTask(code, &rec, result);
    }
    case TASK_GEN_CREATE_TRANSACTIONSET: note("Create Transaction Set"); return WriteTask(code, &rec, result);
    case TASK_GEN_CLOSE_TRANSACTIONSET: note("Close Transaction Set"); return WriteTask(code, &rec, result);
    case TASK_GEN_CLOSE_GROUP: note("Close Group"); return WriteTask(code, &rec, result);

    // ---- delimiters
    case TASK_GET_ELEMENT_TERMINATOR:
      note("Get element terminator.");
      result.text = delimiters_.GetElementTerminator();
      return 0;
    case TASK_GET_SEGMENT_TERMINATOR:
      note("Get segment terminator.");
      result.text = delimiters_.GetSegmentTerminator();
      return 0;
    case TASK_GET_COMPOSITE_TERMINATOR:
      note("Get composite terminator.");
      result.text = delimiters_.GetCompositeTerminator();
      return 0;
    case TASK_GET_DECIMAL_NOTATION:
      note("Get decimal notation.");
      result.text = delimiters_.GetDecimalNotation();
      return 0;
    case TASK_GET_RELEASE_INDICATOR:
      note("Get release indicator.");
      result.text = delimiters_.GetReleaseIndicator();
      return 0;
    case TASK_SET_ELEMENT_TERMINATOR:
    case TASK_SET_SEGMENT_TERMINATOR:
    case TASK_SET_COMPOSITE_TERMINATOR:
    case TASK_SET_DECIMAL_NOTATION:
    case TASK_SET_RELEASE_INDICATOR: return SetDelimiter(code, rec.secondText);

    // The record and this code's node have to outlive TerminateSession and Initialize: firstText
    // is read after the session has ended, and once the new file is open DoTask stores the result
    // in the node it looked up beforehand. Neither call may therefore free or rebuild the nodes.
    case TASK_OPEN_NEW_FILE: {
      clear();
      TerminateSession();
      return Initialize(collection_, Handle(), rec.firstText, 0);
    }

    // ---- guideline tables
    case TASK_GET_CODE_TABLE:
    case TASK_GET_DATAELEMENT_TABLE:
    case TASK_GET_SEGMENT_TABLE:
    case TASK_GET_COMPELEMENT_TABLE:
    case TASK_GET_TRANSACTIONSET_TABLE: {
      static const char* const kTableLines[] = {"Getting Element Code Table.", "Getting Data Element Table.",
                                                "Getting Data Segment Table.", "Getting Composite Element Table.",
                                                "Getting Transactionset Table."};
      // The line is picked by the distance from TASK_GET_CODE_TABLE, so the five codes have to
      // stay consecutive and in the order of the array. TASK_GET_COMPELEMENT_TABLE, three codes
      // further, takes index 3, the composite line; a code outside the run would read past the
      // array.
      note(kTableLines[code - TASK_GET_CODE_TABLE]);
      clear();
      switch (code) {
        case TASK_GET_CODE_TABLE: result.object = HandOutFacade("CSefCodeTable", GetCodesTable(), 0); break;
        case TASK_GET_DATAELEMENT_TABLE:
          result.object = HandOutFacade("CSefElementTable", GetElementsTable(), 0);
          break;
        case TASK_GET_SEGMENT_TABLE: result.object = HandOutFacade("CSefSegmentTable", GetSegmentsTable(), 0); break;
        case TASK_GET_COMPELEMENT_TABLE:
          result.object = HandOutFacade("CSefCompElementTable", GetCompositesTable(), 0);
          break;
        default:
          // The table object loads sets through this session.
          result.object = SetsTableObject();
          break;
      }
      return 0;
    }

    // ---- options and properties
    case TASK_GET_OPTION: {
      note("Getting Option.", 1);
      int32_t value = 0;
      uint32_t r = controls_.GetOption(rec.number, &value);
      // Handed over whatever r is: 0 unless GetOption wrote a value.
      result.number = value;
      return r;
    }
    case TASK_SET_OPTION: note("Setting Option.", 1); return controls_.SetOption(rec.number, rec.optionValue);
    case TASK_GET_PROPERTY: note("Getting Property."); return GetProperty(&rec, result);
    case TASK_SET_PROPERTY: note("Setting Property."); return SetProperty(&rec);

    case TASK_CAPTURE_BLOCK: {
      note("Capturing Block.");
      clear();
      // A block that took the rest of the input ends the input.
      const uint32_t r = ExportBlock(rec.number);
      return StepOrEnd(r == codes::kCaptureTookRest ? codes::kEndOfInput : r);
    }
    case TASK_TEST_DATATYPE: return VerifyValue(rec.secondText, rec.thirdText);
    case TASK_BEGIN: return StartInterchange();
    case TASK_CLOSE: return EndInterchange();
    default:  // the notification codes: nothing to do
      return 0;
  }
}

// The five set codes share one course: log, set, read back, log. The table holds the member
// functions for each, so a further delimiter needs a row here as well as a case label in
// RunBranch; without the row the lookup throws.
uint32_t CInternalInterchange::SetDelimiter(int32_t code, const std::string& value) {
  struct Setter {
    const char* line;
    const char* done;
    uint32_t (InterchangeDelimiters::*set)(std::string_view, InterchangeContext*);
    std::string (InterchangeDelimiters::*get)() const;
  };
  static const std::map<int32_t, Setter> kSetters = {
      {TASK_SET_ELEMENT_TERMINATOR,
       {"Set element terminator.", "Element terminator set to %s", &InterchangeDelimiters::SetElementTerminator,
        &InterchangeDelimiters::GetElementTerminator}},
      {TASK_SET_SEGMENT_TERMINATOR,
       {"Set segment terminator.", "Segment terminator set to %s", &InterchangeDelimiters::SetSegmentTerminator,
        &InterchangeDelimiters::GetSegmentTerminator}},
      {TASK_SET_COMPOSITE_TERMINATOR,
       {"Set composite terminator.", "Composite terminator set to %s", &InterchangeDelimiters::SetCompositeTerminator,
        &InterchangeDelimiters::GetCompositeTerminator}},
      {TASK_SET_DECIMAL_NOTATION,
       {"Set decimal notation", "Decimal notation set to %s", &InterchangeDelimiters::SetDecimalNotation,
        &InterchangeDelimiters::GetDecimalNotation}},
      {TASK_SET_RELEASE_INDICATOR,
       {"Set release indicator", "Release indicator set to %s", &InterchangeDelimiters::SetReleaseIndicator,
        &InterchangeDelimiters::GetReleaseIndicator}},
  };
  const Setter& s = kSetters.at(code);
  Log(s.line);
  // A refused value keeps the old one; the refusal is the task's result.
  if (uint32_t r = (delimiters_.*s.set)(value, this)) return r;
  // Reads the value back, so the log shows what the delimiters now hold and not merely what was
  // passed in.
  TOLVEX_LOG2(kLogInfo, 0, kDoTask, s.done, (delimiters_.*s.get)());
  return 0;
}

uint32_t CInternalInterchange::GetProperty(TaskRecord* record, TaskResult& result) {
  // Starts as the caller's own value, so an unknown property index gives that value back unchanged
  // together with the error.
  result.variant = record->value;
  switch (record->propertyIndex) {
    case kPropAgency: result.variant = ole::Variant(controls_.Standard()); return 0;
    case kPropHandle: result.variant = ole::Variant(Handle()); return 0;
    case kPropCaptureFile: result.variant = ole::Variant(reader_->ExportFileName()); return 0;
    // The same numbers SetProperty takes for this property: 2 for XML, 1 for the other form.
    case kPropOutputForm: result.variant = ole::Variant(int32_t(controls_.XmlOutput() ? 2 : 1)); return 0;
    case kPropBinaryInput: result.variant = BooleanOne(reader_->Reader().IsBinaryExists()); return 0;
    case kPropSecurityAccount: result.variant = ole::Variant(SecurityAccountName()); return 0;
    case kPropKeyContainer: result.variant = ole::Variant(SecurityKeyContainerName()); return 0;
    case kPropVersion: result.variant = ole::Variant(wantedVersion_); return 0;
    default: return ReportTask(__LINE__, codes::kTaskBadProperty, std::to_string(record->propertyIndex));
  }
}

// Not everything GetProperty gives can be set: the capture file is refused with
// kTaskPropertyFixed, and kPropBinaryInput has no case and ends as kTaskBadProperty.
uint32_t CInternalInterchange::SetProperty(TaskRecord* record) {
  const int32_t index = record->propertyIndex;
  const ole::Variant& value = record->value;
  switch (index) {
    case kPropAgency:
    case kPropHandle:
    case kPropOutputForm: {
      int32_t number = 0;
      if (uint32_t r = VariantToLong(value, &number)) return ReportTask(__LINE__, r);
      if (index == kPropAgency) {
        if (number == 1 || number == 2) return controls_.SetStandard(number);
        return ReportTask(__LINE__, codes::kTaskBadStandard, std::to_string(number));
      }
      if (index == kPropHandle) {
        // The handle of log lines and events; the session keeps its own id
        // as the collection's key.
        SetHandle(number);
        return 0;
      }
      // The output form can be chosen only while OutputState() is -1. With the state at -1, number
      // 2 switches XML output on. With the state at 1, asking for 1 again succeeds and changes
      // nothing, while 2 is refused with kTaskPropertyFixed. Numbers other than 1 and 2 become 0,
      // which fails both tests and is refused in any state.
      const int32_t wanted = number == 2 ? 2 : number == 1 ? 1 : 0;
      if (wanted != 0 && controls_.OutputState() == wanted) return 0;
      if (wanted != 0 && controls_.OutputState() == -1) {
        controls_.SetXmlOutput(wanted == 2);
        return 0;
      }
      return ReportTask(__LINE__, codes::kTaskPropertyFixed, std::to_string(index));
    }
    case kPropCaptureFile: return ReportTask(__LINE__, codes::kTaskPropertyFixed, std::to_string(index));
    case kPropSecurityAccount:
    case kPropKeyContainer: {
      std::string text;
      uint32_t r = VariantToString(value, &text);
      // Leaves before anything is stored, so a value that can't be read as text changes neither
      // the session's copy nor the security manager's.
      if (r != 0) return r;
      (index == kPropSecurityAccount ? SecurityAccountText() : KeyContainerText()) = text;
      // The security manager takes both; a new container name re-initialises it.
      index == kPropSecurityAccount ? SetSecurityAccountName(text) : SetSecurityKeyContainerName(text);
      return r;
    }
    case kPropControlVersion: {
      std::string text;
      if (uint32_t r = VariantToString(value, &text)) return r;
      std::string agency, version;
      // The text is agency, bar, version: "x|004010" has its bar at 1 and gives agency "X" and
      // version "004010". Without a bar, find returns npos, so the whole text is the agency and
      // the version is empty. Only the agency is put in upper case; the version is passed on as
      // written.
      const size_t bar = text.find('|');
      agency = ToUpper(text.substr(0, bar));
      version = bar == std::string::npos ? std::string() : text.substr(bar + 1);
      wantedVersion_ = version;
      uint32_t r = 0;
      if (agency == "X")
        r = controls_.SetStandard(kStandardX12);
      else if (agency == "UN")
        r = controls_.SetStandard(kStandardEdifact);
      else
        return ReportTask(__LINE__, codes::kTaskBadStandard, agency);
      if (r != 0) return r;
      // Comes after the controls accepted the standard; a refusal there returns first, and no
      // guide is selected.
      return SelectGuideByVersion(agency, version, std::string());
    }
    default: return ReportTask(__LINE__, codes::kTaskBadProperty, std::to_string(index));
  }
}

}  // namespace tolvex::engine
