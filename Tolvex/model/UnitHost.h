#pragma once
// What transaction sets and functional groups need of the interchange they
// belong to, beyond the context of every model object: the session's
// operation and version, its temporary streams, the structure notices, the
// guideline's steps of a set and the guideline selection. The interchange
// implements it; model objects never see the interchange class.
//
// Also the seam of the set writer (the walk of a set's steps in guideline
// order lives with the writers), of the set's store (AssignElements/) and
// of the section text: a plain section passes its text through; the
// security area plugs its X12.58 form in here.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

class CTempStream;
class CInternalDataSegment;
class CAssignedElementsCenter;
class CInternalObject;
class SetStore;
class AssignedSetOwner;
struct SetStep;

// Control-segment values: trailing blanks off; the leading decimal digits of
// a count (0 when there are none).
std::string TrimRightBlanks(std::string_view s);
int32_t LeadingNumber(std::string_view s);

// The writer of one transaction set's body in guideline order.
class SetGenerator {
 public:
  virtual ~SetGenerator() = default;
  virtual uint32_t Initialize(std::string_view setId) = 0;
  // mode 0: final (every loop instance flushed), 1: commit, 2: flush all
  // but the last instance of each loop.
  virtual uint32_t Generate(int32_t mode, std::string_view agency, std::string_view version, int32_t xml,
                            CAssignedElementsCenter& store) = 0;
};

class UnitHost {
 public:
  virtual ~UnitHost() = default;

  // Reports, options, delimiters and the current guideline's tables.
  virtual InterchangeContext* Context() = 0;
  // A SessionOperation.
  virtual int32_t Operation() const = 0;
  // The interchange's standard version.
  virtual std::string StandardVersion() const = 0;
  // Notification 3037 with code 0 (the structure notices: severity 5 and 8
  // for sets, 6 and 9 for groups).
  virtual void Notify(int32_t severity, std::string_view text) = 0;

  virtual uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) = 0;
  virtual void ReleaseTempStream(CTempStream* stream) = 0;

  // Loads the guideline's steps of a set for agency and version; the
  // guideline that holds them becomes the interchange's current one.
  virtual uint32_t LoadSetSteps(std::string_view agency, std::string_view version, std::string_view setId) = 0;
  // The step at a 1-based index of a loaded set: 0 with nullptr past the end.
  virtual uint32_t SetStepAt(std::string_view setId, int32_t index, const SetStep** out) = 0;
  // Where requests resolved among the loaded steps of a set (a request's
  // text to its step index), forgotten when the steps are loaded again;
  // none: nothing is kept.
  virtual std::unordered_map<std::string, int32_t>* ResolvedSteps(std::string_view setId) {
    (void)setId;
    return nullptr;
  }
  // Selects the guideline of an agency, version and release.
  virtual uint32_t SelectGuideByVersion(std::string_view agency, std::string_view version,
                                        std::string_view release) = 0;
  // The current guideline's version, release and third version text; false
  // without a guideline.
  virtual bool GuideVersions(std::string* version, std::string* release, std::string* third) = 0;
  // An empty data segment of the current guideline: 0 and the segment, or a
  // code (a segment the guideline lacks is reported).
  virtual uint32_t PrepareSegment(std::string_view segmentId, std::unique_ptr<CInternalDataSegment>* out) = 0;

  // The process's security text setting (interchange property 5).
  virtual std::string SecuritySetting() const { return {}; }
  // Whether the process's security manager holds a crypt engine.
  virtual bool HasCryptEngine() const { return false; }
  // The writer of a set's body; none: nothing but the header and trailer is
  // written.
  virtual std::unique_ptr<SetGenerator> CreateSetGenerator() { return nullptr; }
  // The assigned element store of a new set (its owner).
  virtual std::unique_ptr<SetStore> CreateSetStore(AssignedSetOwner* owner) = 0;

  // Runs a session task for a group or transaction set: 2044 a new set of
  // the group (text: the set id, number: the security kind, object: the new
  // ediTransactionset), 2045 closing the set, 2084 closing the group. 0 when
  // done, 12198 when refused with an empty result, else a code whose report
  // the engine's last error holds. Without a session: reported, not done.
  virtual uint32_t RunUnitTask(int32_t code, std::string_view text, int32_t number, CInternalObject* unit,
                               ole::ComPtr<ole::Dispatch>* object);
  // The guideline's segment reference at a position of a set; none here.
  virtual ole::ComPtr<ole::Dispatch> TransactionStep(std::string_view setId, int32_t position) {
    (void)setId;
    (void)position;
    return nullptr;
  }

  // A caller's note that a set's steps are loaded: it holds while the host
  // has loaded or dropped no steps since and the guideline they came from
  // is still the current one (loads 0: nothing noted).
  // A loop request resolved among a set's loaded steps: its names as asked
  // and the step they came to.
  struct NamedStep {
    std::string segmentId, loopPath;
    int32_t table = 0;
    int32_t position = 0;
    int32_t index = 0;
    const SetStep* step = nullptr;
  };
  struct StepsNote {
    uint64_t loads = 0;
    const void* guide = nullptr;
    std::unordered_map<std::string, int32_t>* resolved = nullptr;  // the set's ResolvedSteps
    std::vector<NamedStep>* named = nullptr;                       // beside it, forgotten with it
  };
  // LoadSetSteps, answered at once while the note holds, the note renewed
  // by a load (by default nothing is noted).
  virtual uint32_t LoadSetStepsNoted(StepsNote& note, std::string_view agency, std::string_view version,
                                     std::string_view setId) {
    note = {};
    return LoadSetSteps(agency, version, setId);
  }
  // Moves on at every load or drop of steps (0: not told).
  virtual uint64_t StepsLoads() const { return 0; }
};

// The text of a group or transaction set as it leaves its owner: the plain
// form encloses the body in the unit's header and trailer segments.
class CSectionText {
 public:
  explicit CSectionText(UnitHost* host);
  virtual ~CSectionText();
  CSectionText(const CSectionText&) = delete;
  CSectionText& operator=(const CSectionText&) = delete;

  // The security header and trailer tags of the section ("S2S"/"S2E" ...).
  virtual uint32_t Initialize(std::string_view headerTag, std::string_view trailerTag);
  // Secured forms need the security area: a request is refused (0x309A).
  virtual uint32_t Enable(int32_t flag);
  virtual uint32_t SetAuthentication(int32_t flag);
  virtual uint32_t SetEncryption(int32_t flag);
  // The segments that enclose the text (the first call holds).
  virtual uint32_t SetControlSegments(CInternalDataSegment* header, CInternalDataSegment* trailer);
  // The output: header, plain text, trailer (XML forms when xml is set).
  virtual uint32_t ComposeText(std::string_view setting, std::string_view authenticationKey,
                               std::string_view encryptionKey, std::string_view vectorKey, int32_t xml);

  // The security header and trailer segments: none in the plain form.
  virtual CInternalDataSegment* SecurityHeader() const { return nullptr; }
  virtual CInternalDataSegment* SecurityTrailer() const { return nullptr; }
  // A client's plain or cipher text of a secured section; the plain form
  // has none and refuses (0x309A).
  virtual uint32_t SetPlainTextFile(const std::string& fileName);
  virtual uint32_t SetCipherTextFile(const std::string& fileName);
  // Once the text is held: a new temporary file (0600, the caller's) with
  // the plain text; empty before, or when the copy fails.
  virtual std::string GetPlainTextFile();
  // The file of the cipher text once there is one: none in the plain form.
  virtual std::string GetCipherTextFile() { return {}; }
  virtual uint32_t CipherTextSize() const { return 0; }
  virtual uint32_t PlainTextSize() const { return 0; }
  bool Held() const { return held_; }

  CTempStream* PlainText() const { return plain_; }
  CTempStream* Output() const { return output_; }
  void ReleasePlainText();
  void ReleaseOutput();
  const std::string& HeaderTag() const { return headerTag_; }

 protected:
  // Reports 0x309A: secured forms need the security area.
  uint32_t Unavailable();

  UnitHost* host_;
  std::string headerTag_, trailerTag_;
  CTempStream* plain_ = nullptr;
  CTempStream* output_ = nullptr;
  CInternalDataSegment* header_ = nullptr;
  CInternalDataSegment* trailer_ = nullptr;
  bool held_ = false;
};

// The section text of new groups and sets: WireEngine sets the security
// area's X12.58 form; none set: the plain form above.
using SectionTextFactory = std::unique_ptr<CSectionText> (*)(UnitHost* host);
void SetSectionTextFactory(SectionTextFactory factory);
std::unique_ptr<CSectionText> MakeSectionText(UnitHost* host);

}  // namespace tolvex::engine
