#pragma once
// What the writers need of the generate session they belong to, and the
// lists of groups and loose transaction sets an envelope writer fills. The
// session (the internal interchange) implements WriteHost; the group and
// set lists come from the session so that the envelope writer knows them
// only through these interfaces.
#include <cstdint>
#include <memory>
#include <string>

namespace tolvex::engine {

class InterchangeContext;
class CControls;
class CTempStream;
class CInternalObject;

// The two values an envelope hands to every group and transaction set it
// creates (the interchange's options 11 and 12).
struct TransactionSetOptions {
  int32_t option11 = 0;
  int32_t option12 = 0;
};

// Groups or loose transaction sets of one interchange being written.
class EnvelopeUnits {
 public:
  virtual ~EnvelopeUnits() = default;
  virtual void SetXmlOutput(int32_t on) = 0;
  // Commit: writes what is finished into the list's stream.
  virtual uint32_t WriteToFile(int32_t xml, int32_t argument) = 0;
  // Closes every unit; their texts end up in the list's stream.
  virtual uint32_t CloseWrite(int32_t xml) = 0;
  // The list's stream (none when it has none).
  virtual CTempStream* Stream() = 0;
  virtual void ReleaseStream() = 0;
  // Units begun so far.
  virtual int32_t Count() const = 0;
};

class GroupUnits : public EnvelopeUnits {
 public:
  // True when a group's group key equals key.
  virtual bool ContainsKey(const std::string& key) const = 0;
  // A new group with that index; on success it is filed and counted.
  virtual uint32_t AddGroup(int32_t index, int32_t standard, int32_t securityKind, const TransactionSetOptions& options,
                            int32_t xml, CInternalObject** out) = 0;
};

class LooseSetUnits : public EnvelopeUnits {
 public:
  virtual uint32_t Initialize(int32_t standard) = 0;
  // A new set with that index; on success it is filed, *count becomes the
  // number of sets in the list.
  virtual uint32_t AddSet(const std::string& setId, int32_t index, int32_t securityKind,
                          const TransactionSetOptions& options, int32_t xml, CInternalObject** out, int32_t* count) = 0;
};

class WriteHost {
 public:
  virtual ~WriteHost() = default;

  // Options, delimiters, the current guideline's tables, reports.
  virtual InterchangeContext* Context() = 0;
  virtual CControls& Controls() = 0;
  // 0 translate, 1 generate, 2 tables only.
  virtual int16_t Operation() const = 0;
  virtual uint32_t CreateTempStream(const std::string& prefix, CTempStream** out) = 0;
  virtual void ReleaseTempStream(CTempStream* stream) = 0;
  // The session's output stream.
  virtual CTempStream* InterchangeStream() = 0;

  // The current guideline's version, release and third version string;
  // false without a guideline.
  virtual bool GuideVersion(std::string* version, std::string* release, std::string* third) = 0;
  // The standard named by the current guideline's agency (1 X12, 2 EDIFACT).
  virtual uint32_t GuideStandard(int32_t* standard) = 0;

  // The session's first write: select the guideline (or the agency's default
  // one), take its standard implementation and versions, analyse the control
  // header. Nothing once the header was analysed.
  virtual bool ControlHeaderAnalysed() const = 0;
  virtual uint32_t PrepareGuideForWrite() = 0;
  virtual const std::string& StandardImplementation() const = 0;
  // The first header value of the session (the interchange control number).
  virtual void SetControlNumber(const std::string& number) = 0;
  // A generate session: task's prerequisites replaced by the one task.
  virtual void ReplaceTaskDependency(int32_t task, int32_t prerequisite) = 0;

  // The lists a new envelope writer fills; none where the session has none.
  virtual std::unique_ptr<GroupUnits> MakeGroupList() { return nullptr; }
  virtual std::unique_ptr<LooseSetUnits> MakeLooseSetList() { return nullptr; }
};

}  // namespace tolvex::engine
