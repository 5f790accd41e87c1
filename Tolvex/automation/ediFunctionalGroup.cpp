/*
 * Lets an automation client write a functional group: begin sets, fill header and trailer
 * elements, set options and security values, and close it. Members that act on the group build a
 * short-lived CGroupWriteInterface through Api, whereas the count, the segments and the key names
 * are taken from the internal group directly. The final release of the object closes the group
 * too, so a client that merely drops its reference still sets off the close.
 */
#include "Tolvex/automation/ediFunctionalGroup.h"

#include <exception>
#include <string>

#include "Tolvex/frame/EngineClasses.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/write/GroupWriteInterface.h"

namespace tolvex::engine {

namespace {

using Obj = ole::ComPtr<ole::Dispatch>;
using V = ole::Variant;

// The group must not be null, as it is dereferenced here. The interface is made anew for each
// call, so it carries the context the host has at that moment.
CGroupWriteInterface Api(CInternalGroup* m) {
  UnitHost* host = m->Host();
  // A group without a host gets a null context, as there is no host to ask.
  return CGroupWriteInterface(*m, host ? host->Context() : nullptr);
}

// Shared by the four members that hand out a header or trailer segment, so the class is named in
// one place.
FacadeClass kSegmentClass("CediDataSegment");

Obj Segment(CInternalDataSegment* segment) { return HandOutFacade(kSegmentClass, segment, 0); }

}  // namespace

CediFunctionalGroup::CediFunctionalGroup() : CCmdTargetStub(Map()) {}

// The group is closed first and the base class release comes last, because M() and the close still
// need the object whole.
void CediFunctionalGroup::OnFinalRelease() {
  LogWrite(kLogInfo, 0, "CediFunctionalGroup::OnFinalRelease", "ediFunctionalGroup", __LINE__,
           "OnFinalRelease called.");
  // Releasing the last reference closes the group; a failure is only reported.
  try {
    // This close also runs when the client has already called Close, as long as a group is still
    // attached.
    if (CInternalGroup* m = M()) Api(m).Close();
  } catch (const ole::DispatchException& e) {
    // A release has no way to hand an error to the client, so the failure ends up in the log as a
    // warning with its description.
    LogWrite(kLogWarning, 0, "CediFunctionalGroup::OnFinalRelease", "ediFunctionalGroup", __LINE__,
             "Close failed: " + e.description());
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediFunctionalGroup::OnFinalRelease");
  }
  // Reached after either handler as well, so a failed close does not keep the object from
  // finishing its release.
  CCmdTargetStub::OnFinalRelease();
}

const ole::DispatchMap& CediFunctionalGroup::Map() {
  // GS and GE answer only for an X12 group; FunctionalGroupHeader and FunctionalGroupTrailer hand
  // out the same segments under any standard, so a UNG group has no GS but its header can still be
  // read. The three members that begin a set differ only in the last argument: 0 for
  // BeginTransactionset, 1 for BeginSecureTransactionset and 2 for BeginSecureTransactionset2.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<Self>({FindEngineClass("CediFunctionalGroup")->iid})
          TOLVEX_FACADE_GET("Count", int32_t, m->GetCount())                                                        // 1
      TOLVEX_FACADE_GET("GS", Obj, m->Standard() == kStandardX12 ? Segment(m->Header()) : nullptr)                  // 2
      TOLVEX_FACADE_GET("GE", Obj, m->Standard() == kStandardX12 ? Segment(m->Trailer()) : nullptr)                 // 3
      TOLVEX_FACADE_METHOD("BeginTransactionset", Obj, (const std::string& id), Api(m).BeginTransactionset(id, 0))  // 4
      TOLVEX_FACADE_METHOD0("Close", int32_t, Api(m).Close())                                                       // 5
      TOLVEX_FACADE_METHOD("SetHeaderElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetHeaderElement(e, v, c))  // 6
      TOLVEX_FACADE_METHOD("SetTrailerElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetTrailerElement(e, v, c))                  // 7
      TOLVEX_FACADE_GET("FunctionalGroupHeader", Obj, Segment(m->Header()))    // 8
      TOLVEX_FACADE_GET("FunctionalGroupTrailer", Obj, Segment(m->Trailer()))  // 9
      // The group's own security segments: nothing fills them.
      TOLVEX_FACADE_GET("SecurityHeader", Obj, ((void)m, nullptr))   // 10
      TOLVEX_FACADE_GET("SecurityTrailer", Obj, ((void)m, nullptr))  // 11
          .Property(
              "Options",
              [](Self& s, int32_t index) -> int16_t {
                // Options takes an index, so its getter and setter are written out and test for
                // the group themselves; without one an option reads as 0.
                CInternalGroup* m = s.M();
                return m ? Api(m).GetOption(index) : int16_t{0};
              },
              [](Self& s, int32_t index, int16_t v) {
                // With no group the new value is dropped and no error is raised.
                if (CInternalGroup* m = s.M()) Api(m).SetOption(index, v);
              })  // 12
      TOLVEX_FACADE_METHOD("BeginSecureTransactionset", Obj, (const std::string& id),
                           Api(m).BeginTransactionset(id, 1))                                         // 13
      TOLVEX_FACADE_PROP("PlainText", std::string, Api(m).GetPlainText(), Api(m).SetPlainText(v))     // 14
      TOLVEX_FACADE_PROP("CipherText", std::string, Api(m).GetCipherText(), Api(m).SetCipherText(v))  // 15
      TOLVEX_FACADE_METHOD("SetSecurityHeaderElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetSecurityHeaderElement(e, v, c))  // 16
      TOLVEX_FACADE_METHOD("SetSecurityTrailerElement", int32_t, (const V& e, const V& v, const V& c),
                           Api(m).SetSecurityTrailerElement(e, v, c))               // 17
      TOLVEX_FACADE_GET("CipherTextSize", int32_t, Api(m).GetCipherTextSize())      // 18
      TOLVEX_FACADE_GET("PlainTextSize", int32_t, Api(m).GetPlainTextSize())        // 19
      TOLVEX_FACADE_PROP("PublicKey", std::string, m->publicKey, m->publicKey = v)  // 20
      TOLVEX_FACADE_PROP("AuthenticationKeyName", std::string, m->authenticationKeyName,
                         m->authenticationKeyName = v)  // 21
      TOLVEX_FACADE_PROP("EncryptionKeyName", std::string, m->encryptionKeyName,
                         m->encryptionKeyName = v)  // 22
      TOLVEX_FACADE_PROP("InitializationVectorKeyName", std::string, m->initializationVectorKeyName,
                         m->initializationVectorKeyName = v)  // 23
      TOLVEX_FACADE_METHOD("BeginSecureTransactionset2", Obj, (const std::string& id),
                           Api(m).BeginTransactionset(id, 2))  // 24
      TOLVEX_FACADE_METHOD("SetControlVersion", int32_t,
                           (const std::string& agency, const std::string& version, const std::string& release),
                           Api(m).SetControlVersion(agency, version, release))  // 25
          .Build();
  return map;
}

}  // namespace tolvex::engine
