/*
 * Turns automation calls on one transaction set into calls on a short-lived CSetElementAssignment,
 * which Api() builds around the attached set and its host. Segments and loop instances that come
 * back are wrapped in facade objects before they reach the client. The key and key-name properties
 * skip that helper and read or write the set's fields directly. When the last reference goes, the
 * set is closed first and the base class finishes the release afterwards.
 */
#include "Tolvex/automation/ediTransactionset.h"

#include <exception>
#include <string>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/write/SetElementAssignment.h"

namespace tolvex::engine {

namespace {

using Obj = ole::ComPtr<ole::Dispatch>;
using V = ole::Variant;

// The helper is built anew for each use and is gone at the end of the expression, so anything that
// must last from one call to the next has to live in the set or its host. The pointer is
// dereferenced here, so callers have to rule out null first.
CSetElementAssignment Api(CInternalTransactionSet* m) { return CSetElementAssignment(*m, m->Host()); }

// Kept at namespace scope so that one descriptor serves all segments handed out, instead of one
// being made per call.
FacadeClass kSegmentClass("CediDataSegment");
FacadeClass kLoopInstanceClass("CediAssignedLoopInstance");

// A null segment is passed on without a test, so the answer for a segment that was not found is
// decided in HandOutFacade. GetTransactionStep does not come through here, because its result
// already converts to a dispatch object.
Obj Segment(CInternalDataSegment* segment) { return HandOutFacade(kSegmentClass, segment, 0); }

// The ninth argument of SetSegmentElementInLoopInstance: omitted, or not a
// number, counts as -1.
int32_t PositionArgument(const V& arg) {
  // Clients may pass a variable by reference. The type tests below have to look at the value
  // behind it, so the reference is resolved first.
  const V& v = arg.IsByRef() ? arg.Deref() : arg;
  // Automation marks an omitted optional argument with an error-typed variant, which is why
  // VT_ERROR counts as missing whatever error code it carries.
  if (v.IsMissing() || v.vt() == ole::VT_ERROR) return -1;
  int32_t position = -1;
  // Zero from VariantToLong means success. On failure the literal -1 is returned rather than the
  // variable, so a partly written value cannot get out. A variant holding 3 gives 3 and one that
  // cannot be converted gives -1, so a client that passes -1 itself gets the same effect as
  // leaving the argument out.
  return VariantToLong(v, &position) == 0 ? position : -1;
}

}  // namespace

CediTransactionset::CediTransactionset() : CCmdTargetStub(Map()) {}

// The set is closed before the base class runs, while M() can still supply it. Both handlers lead
// on to the base call, so a failed close does not stop the release.
void CediTransactionset::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediTransactionset::OnFinalRelease", "ediTransactionset", __LINE__, "OnFinalRelease called.");
  // Releasing the last reference closes the set; a failure is only reported.
  try {
    // The test asks only whether a set is attached, not whether the client has called Close
    // already.
    if (CInternalTransactionSet* m = M()) Api(m).Close();
  } catch (const ole::DispatchException& e) {
    // A release has no result through which a client could learn of the failure, so it goes to the
    // log as a warning instead of being thrown on.
    LogWrite(kLogWarning, 0, "CediTransactionset::OnFinalRelease", "ediTransactionset", __LINE__,
             "Close failed: " + e.description());
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediTransactionset::OnFinalRelease");
  }
  CCmdTargetStub::OnFinalRelease();
}

const ole::DispatchMap& CediTransactionset::Map() {
  // NextStep is present but answers a null object without looking at the set. The macro entries
  // name the attached set m, and in a property setter the new value is v.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<Self>({FindEngineClass("CediTransactionset")->iid})
          TOLVEX_FACADE_GET("Count", int32_t, m->GetSegmentCount())           // 1
              .PropertyGet("NextStep", [](Self&) -> Obj { return nullptr; })  // 2
      TOLVEX_FACADE_GET("Segment", Obj, Segment(Api(m).GetSegment()))         // 3
      TOLVEX_FACADE_METHOD("GetTransactionStep", Obj, (int32_t position),
                           Api(m).GetTransactionStep(position))  // 4
      TOLVEX_FACADE_METHOD0("Close", int32_t, Api(m).Close())    // 5
      TOLVEX_FACADE_METHOD("StepBySegmentID", Obj, (const std::string& id, int16_t table, int32_t occurrence),
                           Segment(Api(m).GetStepBySegmentID(id, table, occurrence)))  // 6
      TOLVEX_FACADE_METHOD("StepBySegmentPos", Obj, (int32_t position, int16_t table, int32_t occurrence),
                           Segment(Api(m).GetStepBySegmentPos(position, table, occurrence)))  // 7
      TOLVEX_FACADE_METHOD("StepBySegmentIdInLoop", Obj,
                           (const std::string& id, const std::string& path, int16_t table, int32_t occurrence),
                           Segment(Api(m).GetStepBySegmentIdInLoop(id, path, table, occurrence)))  // 8
      TOLVEX_FACADE_METHOD("SetSegmentElementInLoop", int32_t,
                           (int16_t table, const std::string& id, const std::string& path, const V& e, const V& v,
                            const V& c, int32_t occurrence),
                           Api(m).SetSegmentElementInLoop(table, id, path, e, v, c, occurrence))  // 9
      TOLVEX_FACADE_METHOD("SetSegmentElement", int32_t,
                           (int16_t table, const V& key, const V& e, const V& v, const V& c, int32_t occurrence),
                           Api(m).SetSegmentElement(table, key, e, v, c, occurrence))  // 10
      TOLVEX_FACADE_GET("SecurityHeader", Obj, Segment(Api(m).GetSecurityHeader()))    // 11
      TOLVEX_FACADE_GET("SecurityTrailer", Obj, Segment(Api(m).GetSecurityTrailer()))  // 12
              .Property(
                  "Options",
                  [](Self& s, int32_t index) -> int16_t {
                    // Written out by hand because this property takes an index. Without a set it
                    // reads as 0; int16_t{0} keeps the empty answer in the property's own type.
                    CInternalTransactionSet* m = s.M();
                    return m ? Api(m).GetOption(index) : int16_t{0};
                  },
                  [](Self& s, int32_t index, int16_t v) {
                    // Without a set the assignment is dropped silently, matching the empty answer
                    // of the getter.
                    if (CInternalTransactionSet* m = s.M()) Api(m).SetOption(index, v);
                  })  // 13
      TOLVEX_FACADE_PROP("PlainTextFile", std::string, Api(m).GetPlainTextFile(),
                         Api(m).SetPlainTextFile(v))  // 14
      TOLVEX_FACADE_PROP("CipherTextFile", std::string, Api(m).GetCipherTextFile(),
                         Api(m).SetCipherTextFile(v))  // 15
      TOLVEX_FACADE_METHOD("SetHeaderElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetHeaderElement(e, v, c))  // 16
      TOLVEX_FACADE_METHOD("SetTrailerElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetTrailerElement(e, v, c))  // 17
      TOLVEX_FACADE_METHOD("SetSecurityHeaderElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetSecurityHeaderElement(e, v, c))  // 18
      TOLVEX_FACADE_METHOD("SetSecurityTrailerElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetSecurityTrailerElement(e, v, c))  // 19
      TOLVEX_FACADE_METHOD("AddLoopInstance", Obj, (const std::string& loopId),
                           HandOutFacade(kLoopInstanceClass, Api(m).AddLoopInstance(loopId), 0))  // 20
      TOLVEX_FACADE_METHOD("SetCurrentLoopInstance", int32_t, (const std::string& loopId, int32_t instance),
                           Api(m).SetCurrentLoopInstance(loopId, instance))  // 21
      TOLVEX_FACADE_METHOD("IsLoopLevelsValid", int32_t, (const std::string& path),
                           Api(m).IsLoopLevelsValid(path))  // 22
      TOLVEX_FACADE_METHOD("SetSegmentElementInLoopInstance", int32_t,
                           (int16_t table, const std::string& id, const std::string& path, const V& e, const V& v,
                            const V& c, int32_t occurrence, int32_t instance, const V& position),
                           Api(m).SetSegmentElementInLoopInstance(table, id, path, e, v, c, occurrence, instance,
                                                                  PositionArgument(position)))  // 23
      TOLVEX_FACADE_GET("CipherTextSize", int32_t, Api(m).GetCipherTextSize())                  // 24
      TOLVEX_FACADE_GET("PlainTextSize", int32_t, Api(m).GetPlainTextSize())                    // 25
      TOLVEX_FACADE_PROP("PublicKey", std::string, m->publicKey, m->publicKey = v)              // 26
      TOLVEX_FACADE_PROP("AuthenticationKeyName", std::string, m->authenticationKeyName,
                         m->authenticationKeyName = v)  // 27
      TOLVEX_FACADE_PROP("EncryptionKeyName", std::string, m->encryptionKeyName,
                         m->encryptionKeyName = v)  // 28
      TOLVEX_FACADE_PROP("InitializationVectorKeyName", std::string, m->initializationVectorKeyName,
                         m->initializationVectorKeyName = v)  // 29
              .Build();
  return map;
}

}  // namespace tolvex::engine
