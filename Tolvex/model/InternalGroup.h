/*
 * Declares the group level of an EDI interchange, between the session's UnitHost and the
 * transaction sets. A CInternalGroup keeps its sets in a CInternalTransactionSets and points back
 * to the CInternalGroups that files it, so text can pass from the sets' streams to the group's and
 * on to the list's. Writing and reading share one class and its fields; the two Initialize
 * overloads are told apart by their arguments alone, six for writing and four for reading. Both
 * classes ask the host's operation whether they are generating, and without a host they are not.
 */
#pragma once
// CInternalGroup: one functional group (GS ... GE, UNG ... UNE). Reading: its
// identity from the header record, the control numbers of its sets and the
// trailer checks. Writing: header and trailer from the guideline with their
// defaults, its transaction sets, and its text assembled in its stream.
// CInternalGroups: the groups of an interchange being written, joined in
// group order into one stream.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Tolvex/frame/ControlNumberSet.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/model/InternalTransactionSet.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/validation/Controls.h"

namespace tolvex::ole {
class Variant;
}

namespace tolvex::engine {

class SegmentControl;
class CInternalGroups;

class CInternalGroup : public CInternalObject, public ControlledUnit {
 public:
  explicit CInternalGroup(UnitHost* host);
  ~CInternalGroup() override;
  CInternalGroup(const CInternalGroup&) = delete;
  CInternalGroup& operator=(const CInternalGroup&) = delete;

  // ---- writing ----
  uint32_t Initialize(CInternalGroups* list, int32_t index, int32_t standard, int32_t option11, int32_t option12,
                      int32_t securityKind);
  uint32_t InitializeControlSegments();
  uint32_t ControlHeaderDefaults_X12();
  uint32_t ControlHeaderDefaults_EDIFACT();
  uint32_t ControlTrailerDefaults_X12();
  uint32_t ControlTrailerDefaults_EDIFACT();
  uint32_t AssignControlHeader_X12(const ole::Variant& key, const ole::Variant& value, const ole::Variant& composite);
  uint32_t AssignControlHeader_EDIFACT(const ole::Variant& key, const ole::Variant& value,
                                       const ole::Variant& composite);
  // The new set is owned by the group's set list.
  uint32_t CreateTransactionSet(std::string_view setId, int32_t securityKind, CInternalTransactionSet** out);
  uint32_t WriteToFile(int32_t argument);
  uint32_t PrepareText();
  uint32_t CloseWrite();
  uint32_t ApplySecurityOptions();
  uint32_t SetControlSegmentTags(int32_t securityKind);
  uint32_t CheckTextPrepared();
  // Sets in the list at this moment, 0 when there is no list. It falls as sets are closed and
  // taken out, so it cannot stand in for TransactionSetCount().
  int32_t GetCount() const { return sets_ ? sets_->Count() : 0; }
  CSectionText* GetSecurity();

  // ---- reading ----
  uint32_t Initialize(CInternalGroups* list, int32_t standard, int32_t option11, int32_t option12);
  uint32_t ProcessControlHeader(const SegmentControl& header, int32_t standard);
  uint32_t ProcessControlHeader_X12(const SegmentControl& header);
  uint32_t ProcessControlHeader_EDIFACT(const SegmentControl& header);
  uint32_t SelectGroupVersion_X12();
  uint32_t SelectGroupVersion_EDIFACT();
  uint32_t RecordSetControlNumber(std::string_view controlNumber, std::string_view setKey);
  uint32_t VerifyTrailer_X12(const SegmentControl& trailer);
  uint32_t VerifyTrailer_EDIFACT(const SegmentControl& trailer);
  uint32_t NotifyGroupEnd();

  // ---- ControlledUnit ----
  std::string UnitId() const override { return functionalId_; }
  std::string UnitKey() const override { return groupKey_; }
  // The interface returns nothing, so the code from NotifyGroupEnd() is dropped on this path; call
  // that method directly where the result matters.
  void NotifyUnitEnd() override { NotifyGroupEnd(); }

  const std::string& FunctionalId() const { return functionalId_; }
  const std::string& ControlNumber() const { return controlNumber_; }
  const std::string& GroupKey() const { return groupKey_; }
  const std::string& Version() const { return version_; }
  // A set copies the version in its own Initialize. A change made here reaches sets initialized
  // afterwards, not those already in the list.
  void SetVersion(std::string version) { version_ = std::move(version); }
  UnitHost* Host() const { return host_; }
  int32_t TransactionSetCount() const { return setCount_; }
  // The sets the trailer counts: those made, less those that failed unwritten.
  int32_t WrittenSetCount() const { return setCount_ - (sets_ ? sets_->Unwritten() : 0); }
  int32_t Index() const { return index_; }
  int32_t Standard() const { return standard_; }
  int32_t Closed() const { return closed_; }
  int32_t XmlOutput() const { return xmlOutput_; }
  // Stores 1 for every nonzero argument, so XmlOutput() yields 0 or 1.
  void SetXmlOutput(int32_t on) { xmlOutput_ = on ? 1 : 0; }
  // Header() and Trailer() lend pointers that the group goes on owning; callers must not delete
  // them or keep them beyond the group.
  CInternalDataSegment* Header() const { return header_.get(); }
  CInternalDataSegment* Trailer() const { return trailer_.get(); }
  CInternalTransactionSets* Sets() const { return sets_.get(); }
  CTempStream* Stream() const { return stream_; }
  void ReleaseStream();
  // Forgets the back pointer and nothing more: the entry in the list's map stays as it was.
  void DetachFromList() { list_ = nullptr; }
  CInternalGroups* List() const { return list_; }
  // A reference to the group's own array, so callers change the four values in place. Setting one
  // applies nothing by itself.
  std::array<int32_t, 4>& Options() { return options_; }
  std::string publicKey, authenticationKeyName, encryptionKeyName, initializationVectorKeyName;

 private:
  // Null without a host, so callers have to test the result before reporting through it.
  InterchangeContext* Context() const { return host_ ? host_->Context() : nullptr; }
  // Every operation except kOperationTranslate counts as writing.
  bool Generating() const { return host_ && host_->Operation() != kOperationTranslate; }
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {});
  void AckError(uint32_t code);
  uint32_t HeaderChecks(const char* method, uint32_t noControlNumber);
  uint32_t VerifyTrailerItems(const SegmentControl& trailer, const char* method);
  uint32_t SelectGroupVersion(std::string_view agency, size_t versionLength);
  uint32_t OpeningTag();
  uint32_t ControlHeaderDefaults(bool edifact);
  uint32_t SetHeader(std::string_view key, std::string_view composite, const ole::Variant& value, int32_t length = -1);
  uint32_t AssignControlHeader(const ole::Variant& key, const ole::Variant& value, const ole::Variant& composite,
                               std::string_view numberId, const char* method);

  UnitHost* host_;
  std::unique_ptr<CInternalTransactionSets> sets_;
  // Back pointer without ownership; the list owns the group, not the other way round.
  CInternalGroups* list_ = nullptr;
  ControlNumberSet setControlNumbers_;
  std::unique_ptr<CInternalDataSegment> header_, trailer_;
  // These defaults agree with each other: an X12 group with the GS and GE tags. A change of
  // standard has to change the tags too.
  int32_t standard_ = kStandardX12;
  int32_t option11_ = 0, option12_ = 0;
  std::string headerTag_ = "GS", trailerTag_ = "GE";
  // Declared after header_ and trailer_ and therefore destroyed before them.
  // CSectionText::SetControlSegments keeps plain pointers to the segments it is given, so that
  // order matters if the members are moved.
  std::unique_ptr<CSectionText> security_;
  CTempStream* stream_ = nullptr;
  int32_t closed_ = 0;
  int32_t prepared_ = 0;
  std::array<int32_t, 4> options_{};
  int32_t index_ = 0;
  int32_t xmlOutput_ = 0;
  int32_t headerWritten_ = 0;
  std::string functionalId_;
  std::string controlNumber_;
  std::string groupKey_;
  std::string version_;
  int32_t setCount_ = 0;
};

class CInternalGroups {
 public:
  explicit CInternalGroups(UnitHost* host);
  virtual ~CInternalGroups();
  CInternalGroups(const CInternalGroups&) = delete;
  CInternalGroups& operator=(const CInternalGroups&) = delete;

  // Filed by its index; the list owns it.
  bool Add(std::unique_ptr<CInternalGroup> group);
  // Closes and writes the group (when generating) and takes it out; the
  // group itself is the caller's (its destructor calls this).
  uint32_t Remove(CInternalGroup* group);
  // The group's close: prepared, written into the list and deleted.
  uint32_t Close(CInternalGroup* group);
  void RemoveAll();
  bool ContainsKey(std::string_view key) const;
  uint32_t CloseWrite(int32_t xml);
  uint32_t WriteToFile(int32_t xml, int32_t argument);
  void SetXmlOutput(int32_t on);

  int32_t Count() const { return static_cast<int32_t>(groups_.size()); }
  int32_t AddedCount() const { return added_; }
  CInternalGroup* Find(int32_t index) const;
  CTempStream* Stream() const { return stream_; }
  void ReleaseStream();

 private:
  // Same rule as in CInternalGroup: no host means not generating.
  bool Generating() const { return host_ && host_->Operation() != kOperationTranslate; }

  UnitHost* host_;
  // The integer key gives the joining order: group 10 comes after group 9, whereas text keys would
  // put "10" before "2". One index can hold one group at a time.
  std::map<int32_t, std::unique_ptr<CInternalGroup>> groups_;  // by index: "0", "1", ...
  // Kept apart from the map's size, because Count() falls when a group is taken out.
  int32_t added_ = 0;
  CTempStream* stream_ = nullptr;
  int32_t closed_ = 0;
};

}  // namespace tolvex::engine
