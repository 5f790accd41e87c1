/*
 * Builds the table that turns an automation client's property and method names into calls on the
 * attached session. An entry is a small lambda whose macro runs one expression in the plain or the
 * guarded frame; the frame fetches the session through M() and passes it to the expression, which
 * mostly calls an operation in the ops namespace. The table is one static object shared by all
 * instances, so it holds nothing about a particular client; what differs between instances is the
 * session that M() returns. The frame chosen for an entry decides what its caller sees when the
 * operation throws.
 */
#include "Tolvex/automation/ediInterchange.h"

#include <string>

#include "Tolvex/automation/InterchangeOperations.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/tasks/InternalInterchange.h"

namespace tolvex::engine {

namespace {

namespace ops = interchange;
using S = CediInterchange;
using Session = CInternalInterchange;
using Obj = ole::ComPtr<ole::Dispatch>;
using V = ole::Variant;

// The plain frame: the empty result without a session, else the call.
template <class R, class Body>
R Plain(S& s, Body&& body) {
  // The session is fetched once, and the body gets it as a reference, so entries need no null test
  // of their own. Exceptions from the body leave this frame exactly as they were thrown.
  Session* m = s.M();
  // R() is the value-initialized result: 0 for int32_t, an empty string for std::string. For void
  // it is still a valid expression, which lets the property setters share this template.
  if (!m) return R();
  return body(*m);
}

// The guarded frame: as the plain one, with every exception a dispatch
// exception (a dispatch exception keeps its code and description).
template <class R, class Body>
R Guard(S& s, const char* member, Body&& body) {
  // The session is fetched and tested before the try block, so translation applies to what the
  // body throws and a missing session gives the same empty answer as in Plain.
  Session* m = s.M();
  if (!m) return R();
  try {
    // The return has to stay inside the try block; moving the call out would let its exceptions
    // pass untranslated.
    return body(*m);
  } catch (const ole::DispatchException& e) {
    // Handlers are tried in order, so keeping this one first keeps a dispatch exception away from
    // the general branch below, which would replace its code. The exception thrown here is built
    // from the code and the description alone, with 0 as the third argument.
    throw ole::DispatchException(e.code(), e.description(), 0);
  } catch (const std::exception& e) {
    // For member "MoveNext" this gives "CediInterchange::MoveNext", and the client then reads
    // "General exception in CediInterchange::MoveNext".
    const std::string where = std::string("CediInterchange::") + member;
    // The original exception is handed over before it is replaced, because its own text is not
    // copied into the dispatch exception thrown next.
    ErrorHandler(e, where);
    // The description names the member but not the cause, and the same general code goes in as
    // both the first and the third argument.
    throw ole::DispatchException(codes::kGeneralException, "General exception in " + where, codes::kGeneralException);
  }
}

// The macro expects the enclosing lambda to call its object s, and it supplies the name m to the
// expression. It is variadic because an expression may hold a comma outside parentheses, as the
// ControlNumber setter does. Capturing by reference is sound here since the inner lambda runs
// before the outer one returns. The explicit return type converts the operation's result to R
// inside the frame.
#define TX_PLAIN(R, ...) return Plain<R>(s, [&](Session& m) -> R { return __VA_ARGS__; })
// The member text serves only the error message and is typed by hand beside the entry's name.
// Nothing checks that the two agree, so rename both together.
#define TX_GUARD(R, member, ...) return Guard<R>(s, member, [&](Session& m) -> R { return __VA_ARGS__; })

}  // namespace

// The base receives a reference to the shared table, so constructing an object copies no entries.
// The first construction also builds the table if nothing has called Map() before.
CediInterchange::CediInterchange() : CCmdTargetStub(Map()) {}

// A null result is the "no session" case that both frames test. Code that calls M() directly has
// to make the same test.
CInternalInterchange* CediInterchange::M() const { return GetInternalAs<CInternalInterchange>(); }

// This override itself neither commits nor closes the interchange; it logs and passes on to the
// base, unlike the transaction set's object, whose final release closes its set. The base call
// comes last, so nothing here touches the object after the base has handled the release.
void CediInterchange::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediInterchange::OnFinalRelease", "ediInterchange", __LINE__, "OnFinalRelease() called.");
  CCmdTargetStub::OnFinalRelease();
}

// Several names share one operation and differ only in an argument, so a change to that operation
// reaches all of them. Commit, Flush and CommitLast pass 0, 1 and 2 to ops::Commit, while
// SkipTransactionSet and SkipMessage make the identical call. The static is initialized once, on
// the first call, and the language makes concurrent first calls wait for it.
const ole::DispatchMap& CediInterchange::Map() {
  // The class entry is dereferenced at once for its iid, so "CediInterchange" has to be findable
  // among the engine classes before the first call of Map().
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<S>({FindEngineClass("CediInterchange")->iid})
          .PropertyGet("Count", [](S& s) { TX_PLAIN(int32_t, ops::Count(m)); })                            // 1
          .PropertyGet("CurrentLoop", [](S& s) { TX_GUARD(Obj, "CurrentLoop", ops::GetCurrentLoop(m)); })  // 2
          .PropertyGet("CurrentStep", [](S& s) { TX_GUARD(Obj, "CurrentStep", ops::GetCurrentStep(m)); })  // 3
          .PropertyGet("EOF", [](S& s) { TX_GUARD(int32_t, "EOF", ops::GetEOF(m)); })                      // 4
          .PropertyGet("Segment", [](S& s) { TX_GUARD(Obj, "Segment", ops::GetSegment(m)); })              // 5
          .PropertyGet("SegmentType", [](S& s) { TX_PLAIN(int32_t, ops::GetSegmentType(m)); })             // 6
          .Property(
              "ControlNumber", [](S& s) { TX_GUARD(std::string, "ControlNumber", m.GetControlNumber()); },
              // The interchange's control number is its writer's (ISA13 or 0020): setting
              // the property only logs.
              [](S& s, const std::string& v) {
                // The log call has no use for the session, so the cast marks m as used, and the
                // comma expression takes the void type of the log call. Without a session not even
                // the log line is written.
                TX_PLAIN(void, (void)m,
                         ops::LogEntry("SetControlNumber", "SetControlNumber() called. Control Number = " + v));
              })  // 7
          .Property(
              "ElementTerminator",
              [](S& s) { TX_PLAIN(std::string, ops::GetDelimiter(m, TASK_GET_ELEMENT_TERMINATOR)); },
              [](S& s, const std::string& v) {
                // The delimiter properties share one getter and one setter operation, and the task
                // code alone picks the delimiter. The GET and SET codes of a property therefore
                // have to name the same one, or a client would read back something other than what
                // it wrote.
                TX_PLAIN(void, ops::SetDelimiter(m, TASK_SET_ELEMENT_TERMINATOR, v));
              })  // 8
          .Property(
              "SegmentTerminator",
              [](S& s) {
                // Reading this property is guarded while writing it is plain, so a failure in the
                // getter arrives as a dispatch exception and one in the setter arrives unchanged.
                TX_GUARD(std::string, "SegmentTerminator", ops::GetDelimiter(m, TASK_GET_SEGMENT_TERMINATOR));
              },
              [](S& s, const std::string& v) {
                TX_PLAIN(void, ops::SetDelimiter(m, TASK_SET_SEGMENT_TERMINATOR, v));
              })  // 9
          .PropertyGet("ISA",
                       [](S& s) { TX_GUARD(Obj, "ISA", ops::GetObjectResult(m, TASK_GET_INTERCHANGE_HEADER)); })  // 10
          .PropertyGet("IEA",
                       [](S& s) { TX_GUARD(Obj, "IEA", ops::GetObjectResult(m, TASK_GET_INTERCHANGE_TRAILER)); })  // 11
          .Property(
              "CompositeTerminator",
              [](S& s) { TX_PLAIN(std::string, ops::GetDelimiter(m, TASK_GET_COMPOSITE_TERMINATOR)); },
              [](S& s, const std::string& v) {
                TX_PLAIN(void, ops::SetDelimiter(m, TASK_SET_COMPOSITE_TERMINATOR, v));
              })  // 12
          .Method("Include", [](S& s, const std::string& file,
                                int16_t kind) { TX_PLAIN(int32_t, ops::Include(m, file, kind)); })  // 13
          .Method("MoveFirst", [](S& s) { TX_GUARD(int32_t, "MoveFirst", ops::MoveFirst(m)); })     // 14
          .Method("MoveNext", [](S& s) { TX_GUARD(int32_t, "MoveNext", ops::MoveNext(m)); })        // 15
          .Method("Import", [](S& s) { TX_GUARD(int32_t, "Import", ops::Import(m)); })              // 16
          .Method("BeginFunctionalGroup",
                  [](S& s, const std::string& id) { TX_PLAIN(Obj, ops::BeginFunctionalGroup(m, id, 0)); })  // 17
          .Method("BeginTransactionset",
                  [](S& s, const std::string& id) {
                    // The last argument tells the three variants of this call apart: 0 here, 1 for
                    // BeginSecureTransactionset and 2 for BeginSecureTransactionset2. The
                    // functional group entries use the same three values.
                    TX_GUARD(Obj, "BeginTransactionset", ops::BeginTransactionset(m, id, 0));
                  })                                                                       // 18
          .Method("Close", [](S& s) { TX_GUARD(int32_t, "Close", ops::Close(m)); })        // 19
          .Method("Commit", [](S& s) { TX_GUARD(int32_t, "Commit", ops::Commit(m, 0)); })  // 20
          .Property(
              "Option", [](S& s, int16_t index) { TX_PLAIN(int16_t, static_cast<int16_t>(ops::GetOption(m, index))); },
              [](S& s, int16_t index, int16_t v) { TX_PLAIN(void, ops::SetOption(m, index, v)); })  // 21
          .Method("SetHeaderElement",
                  [](S& s, const V& e, const V& v, const V& c) {
                    // The three variants are passed on as the client gave them; no conversion or
                    // check happens at this level. Six entries share SetElements, and the task
                    // code says which part of the interchange is addressed.
                    TX_GUARD(int32_t, "SetHeaderElement", ops::SetElements(m, TASK_SET_HEADER_ELEMENT, e, v, c));
                  })  // 22
          .Method("SetTrailerElement",
                  [](S& s, const V& e, const V& v, const V& c) {
                    TX_GUARD(int32_t, "SetTrailerElement", ops::SetElements(m, TASK_SET_TRAILER_ELEMENT, e, v, c));
                  })  // 23
          .PropertyGet(
              "ElementCodeTable",
              [](S& s) { TX_GUARD(Obj, "ElementCodeTable", ops::GetObjectResult(m, TASK_GET_CODE_TABLE)); })  // 24
          .PropertyGet("DataElementTable",
                       [](S& s) {
                         // The table properties go through GetObjectResult, as the header and
                         // trailer do, so adding another table means a new task code rather than a
                         // new operation.
                         TX_GUARD(Obj, "DataElementTable", ops::GetObjectResult(m, TASK_GET_DATAELEMENT_TABLE));
                       })  // 25
          .PropertyGet(
              "DataSegmentTable",
              [](S& s) { TX_GUARD(Obj, "DataSegmentTable", ops::GetObjectResult(m, TASK_GET_SEGMENT_TABLE)); })  // 26
          .PropertyGet("CompositeElementTable",
                       [](S& s) {
                         TX_GUARD(Obj, "CompositeElementTable", ops::GetObjectResult(m, TASK_GET_COMPELEMENT_TABLE));
                       })  // 27
          .PropertyGet("TransactionsetTable",
                       [](S& s) {
                         TX_GUARD(Obj, "TransactionsetTable", ops::GetObjectResult(m, TASK_GET_TRANSACTIONSET_TABLE));
                       })  // 28
          .Property(
              "Agency", [](S& s) { TX_GUARD(int32_t, "Agency", ops::GetAgency(m)); },
              [](S& s, int32_t v) { TX_PLAIN(void, ops::SetAgency(m, v)); })  // 29
          .PropertyGet("InterchangeHeader",
                       [](S& s) {
                         TX_GUARD(Obj, "InterchangeHeader", ops::GetObjectResult(m, TASK_GET_INTERCHANGE_HEADER));
                       })  // 30
          .PropertyGet("InterchangeTrailer",
                       [](S& s) {
                         TX_GUARD(Obj, "InterchangeTrailer", ops::GetObjectResult(m, TASK_GET_INTERCHANGE_TRAILER));
                       })  // 31
          .Property(
              "DecimalNotation", [](S& s) { TX_PLAIN(std::string, ops::GetDelimiter(m, TASK_GET_DECIMAL_NOTATION)); },
              [](S& s, const std::string& v) {
                TX_PLAIN(void, ops::SetDelimiter(m, TASK_SET_DECIMAL_NOTATION, v));
              })  // 32
          .Property(
              "ReleaseIndicator", [](S& s) { TX_PLAIN(std::string, ops::GetDelimiter(m, TASK_GET_RELEASE_INDICATOR)); },
              [](S& s, const std::string& v) {
                TX_PLAIN(void, ops::SetDelimiter(m, TASK_SET_RELEASE_INDICATOR, v));
              })  // 33
          .Property(
              "Property", [](S& s, int16_t index) { TX_PLAIN(V, ops::GetProperty(m, index)); },
              [](S& s, int16_t index, const V& v) { TX_PLAIN(void, ops::SetProperty(m, index, v)); })  // 34
          .Method("CaptureBlock",
                  [](S& s, int32_t count) { TX_GUARD(int32_t, "CaptureBlock", ops::CaptureBlock(m, count)); })  // 35
          .Method(
              "AppendFile",
              [](S& s, const std::string& file) { TX_GUARD(int32_t, "AppendFile", ops::AppendFile(m, file)); })  // 36
          .Method("BeginSecureFunctionalGroup",
                  [](S& s, const std::string& id) {
                    // Six entries reach BeginFunctionalGroup. The "FunctionalGroup" names pass the
                    // client's identifier, the shorter "Group" names pass an empty string, and
                    // each kind comes with 0, 1 and 2 as the last argument.
                    TX_GUARD(Obj, "BeginSecureFunctionalGroup", ops::BeginFunctionalGroup(m, id, 1));
                  })  // 37
          .Method("BeginSecureTransactionset",
                  [](S& s, const std::string& id) {
                    TX_GUARD(Obj, "BeginSecureTransactionset", ops::BeginTransactionset(m, id, 1));
                  })  // 38
          .Method("BeginInterchange",
                  [](S& s) { TX_GUARD(int32_t, "BeginInterchange", ops::BeginInterchange(m)); })  // 39
          .Method("GetLastErrorMessage",
                  [](S& s) { TX_GUARD(std::string, "GetLastErrorMessage", ops::GetLastErrorMessage(m)); })  // 40
          .Method("Send",
                  [](S& s, const std::string& target) { TX_GUARD(int32_t, "Send", ops::Send(m, target)); })  // 41
          .Property(
              "SendParam", [](S& s, int16_t index) { TX_GUARD(V, "SendParam", ops::GetSendParam(m, index)); },
              [](S& s, int16_t index, const V& v) { TX_PLAIN(void, ops::SetSendParam(m, index, v)); })  // 42
          .Method("SetGradeOfServiceRequest",
                  [](S& s, const V& e, const V& v, const V& c) {
                    TX_GUARD(int32_t, "SetGradeOfServiceRequest",
                             ops::SetElements(m, TASK_SET_GRADE_OF_SERVICE, e, v, c));
                  })  // 43
          .Method("SetDeferredDeliveryRequest",
                  [](S& s, const V& e, const V& v, const V& c) {
                    TX_GUARD(int32_t, "SetDeferredDeliveryRequest",
                             ops::SetElements(m, TASK_SET_DEFERRED_DELIVERY, e, v, c));
                  })  // 44
          .Method("CreateAcknowledgment",
                  [](S& s) {
                    // The member name is given twice because it has two readers: the frame uses it
                    // for its error text, and RunWithoutArguments receives it as an argument of
                    // its own.
                    TX_GUARD(int32_t, "CreateAcknowledgment",
                             ops::RunWithoutArguments(m, TASK_CREATE_ACKNOWLEDGMENT, "CreateAcknowledgment"));
                  })  // 45
          .Method("SetAcknowledgmentElement",
                  [](S& s, const V& e, const V& v, const V& c) {
                    // This entry uses the plain frame although SetHeaderElement, which calls the
                    // same operation, is guarded. An exception from SetElements therefore reaches
                    // the two callers in different forms. SetDeliveryNoticeElement behaves like
                    // this one.
                    TX_PLAIN(int32_t, ops::SetElements(m, TASK_SET_ACKNOWLEDGMENT, e, v, c));
                  })  // 46
          .Method("CreateDeliveryNotice",
                  [](S& s) {
                    TX_GUARD(int32_t, "CreateDeliveryNotice",
                             ops::RunWithoutArguments(m, TASK_CREATE_DELIVERYNOTICE, "CreateDeliveryNotice"));
                  })  // 47
          .Method("SetDeliveryNoticeElement",
                  [](S& s, const V& e, const V& v, const V& c) {
                    TX_PLAIN(int32_t, ops::SetElements(m, TASK_SET_DELIVERYNOTICE, e, v, c));
                  })                                                                                             // 48
          .Method("BeginGroup", [](S& s) { TX_GUARD(Obj, "BeginGroup", ops::BeginFunctionalGroup(m, "", 0)); })  // 49
          .Method("BeginSecureGroup",
                  [](S& s) { TX_GUARD(Obj, "BeginSecureGroup", ops::BeginFunctionalGroup(m, "", 1)); })  // 50
          .Method("IsValidDataType",
                  [](S& s, const std::string& value, const std::string& type) {
                    TX_GUARD(int32_t, "IsValidDataType", ops::IsValidDataType(m, value, type));
                  })                                                                               // 51
          .PropertyGet("StandardVersion", [](S& s) { TX_PLAIN(std::string, m.WantedVersion()); })  // 52
          .Method("BeginSecureTransactionset2",
                  [](S& s, const std::string& id) {
                    // The identifier is handled exactly as in the other two variants; only the 2
                    // at the end is different.
                    TX_GUARD(Obj, "BeginSecureTransactionset2", ops::BeginTransactionset(m, id, 2));
                  })  // 53
          .Method("BeginSecureFunctionalGroup2",
                  [](S& s, const std::string& id) { TX_PLAIN(Obj, ops::BeginFunctionalGroup(m, id, 2)); })  // 54
          .Method("BeginSecureGroup2",
                  [](S& s) { TX_GUARD(Obj, "BeginSecureGroup2", ops::BeginFunctionalGroup(m, "", 2)); })           // 55
          .Method("SkipInterchange", [](S& s) { TX_GUARD(int32_t, "SkipInterchange", ops::SkipInterchange(m)); })  // 56
          .Method("SkipGroup", [](S& s) { TX_PLAIN(int32_t, ops::SkipGroup(m)); })                                 // 57
          .Method("SkipTransactionSet",
                  [](S& s) { TX_GUARD(int32_t, "SkipTransactionSet", ops::SkipTransactionSet(m)); })          // 58
          .Method("SkipMessage", [](S& s) { TX_GUARD(int32_t, "SkipMessage", ops::SkipTransactionSet(m)); })  // 59
          .Method("Flush", [](S& s) { TX_GUARD(int32_t, "Flush", ops::Commit(m, 1)); })                       // 60
          .Method("CommitLast", [](S& s) { TX_GUARD(int32_t, "CommitLast", ops::Commit(m, 2)); })             // 61
          .Method("SetControlVersion",
                  [](S& s, const std::string& agency, const std::string& version) {
                    TX_GUARD(int32_t, "SetControlVersion", ops::SetControlVersion(m, agency, version));
                  })  // 62
          .Method("IsStandardVersionLoaded",
                  [](S& s, const std::string& agency, const std::string& version) {
                    // SetControlVersion above takes the same pair, agency first and then version.
                    // Both are strings, so swapping them would still compile.
                    TX_PLAIN(int32_t, ops::IsStandardVersionLoaded(m, agency, version));
                  })                                                                                   // 63
          .PropertyGet("CurrentGuideHandle", [](S& s) { TX_PLAIN(int32_t, m.CurrentGuideHandle()); })  // 64
          .Build();
  return map;
}

}  // namespace tolvex::engine
