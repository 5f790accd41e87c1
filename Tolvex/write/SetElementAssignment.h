#pragma once
// Assigning element values to a transaction set being written: a segment
// addressed by identifier or position, table number, loop path, occurrence
// and loop instance is resolved against the set's guideline steps into a
// segment list of the set's assigned element store (or the set's own header
// or trailer), and the value is set in its current segment.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/text.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class CInternalTransactionSet;
class CInternalDataSegments;
class CInternalDataSegment;
class CAssignedLoopInstance;
class InterchangeContext;
class UnitHost;
class CSectionText;

class CSetElementAssignment {
 public:
  CSetElementAssignment(CInternalTransactionSet& set, UnitHost* host) : set_(set), host_(host) {}

  // Resolutions: the list of the matching step, or none.
  CInternalDataSegments* TSetSegmentID(const std::string& segmentId, const std::string& tableNumber,
                                       int32_t occurrence);
  uint32_t TSetSegmentPos(const std::string& position, const std::string& tableNumber, int32_t occurrence,
                          CInternalDataSegments** out);
  CInternalDataSegments* TSetSegmentIdInLoop(const std::string& segmentId, const std::string& loopPath,
                                             int32_t tableNumber, int32_t occurrence, int32_t loopInstance,
                                             int32_t position);
  // The step's path (loop ids of levels 1..level, each followed by ";", or
  // ";") against the requested one, without regard to case; a level of the
  // requested path may name its loop by the loop's own id as well.
  bool IsLoopPath(const std::string& requested, int32_t loopLevel) const;

  // TRUE/FALSE; they report and raise nothing of their own.
  int32_t SetSegmentElement(int16_t tableNumber, const ole::Variant& segmentKey, const ole::Variant& elementKey,
                            const ole::Variant& value, const ole::Variant& componentKey, int32_t occurrence);
  int32_t SetSegmentElementInLoop(int16_t tableNumber, const std::string& segmentId, const std::string& loopPath,
                                  const ole::Variant& elementKey, const ole::Variant& value,
                                  const ole::Variant& componentKey, int32_t occurrence);
  int32_t SetSegmentElementInLoopInstance(int16_t tableNumber, const std::string& segmentId,
                                          const std::string& loopPath, const ole::Variant& elementKey,
                                          const ole::Variant& value, const ole::Variant& componentKey,
                                          int32_t occurrence, int32_t loopInstance, int32_t position);

  // The segment a getter hands out (the current one of the resolved list;
  // null when the list has none). Failed checks and a missing step are
  // reported and thrown as ole::DispatchException with the last error.
  CInternalDataSegment* GetStepBySegmentID(const std::string& segmentId, int16_t tableNumber, int32_t occurrence);
  CInternalDataSegment* GetStepBySegmentPos(int32_t position, int16_t tableNumber, int32_t occurrence);
  CInternalDataSegment* GetStepBySegmentIdInLoop(const std::string& segmentId, const std::string& loopPath,
                                                 int16_t tableNumber, int32_t occurrence);

  // Loop instances of the set's store; a failure raises the last error.
  CAssignedLoopInstance* AddLoopInstance(const std::string& loopId);
  int32_t SetCurrentLoopInstance(const std::string& loopId, int32_t instance);

  // The set's header and trailer: FALSE on any failure, nothing raised.
  int32_t SetHeaderElement(const ole::Variant& key, const ole::Variant& value, const ole::Variant& componentKey);
  int32_t SetTrailerElement(const ole::Variant& key, const ole::Variant& value, const ole::Variant& componentKey);
  // Security options 0..3: another index reports 0x80002FFA and answers 0;
  // the setter reports 0x80002FFC for a value other than 0 and 1, then
  // always re-applies the options, throwing ole::DispatchException on failure.
  int16_t GetOption(int32_t index);
  void SetOption(int32_t index, int16_t value);

  // The current segment of the set's current list, or null (logged).
  CInternalDataSegment* GetSegment();
  // The guideline's segment reference at a position of the set; none when
  // there is none.
  ole::ComPtr<ole::Dispatch> GetTransactionStep(int32_t position);

  // The security object's header and trailer: none reports 12327/12328;
  // every failure raises the last error.
  int32_t SetSecurityHeaderElement(const ole::Variant& key, const ole::Variant& value,
                                   const ole::Variant& componentKey);
  int32_t SetSecurityTrailerElement(const ole::Variant& key, const ole::Variant& value,
                                    const ole::Variant& componentKey);
  CInternalDataSegment* GetSecurityHeader() const;
  CInternalDataSegment* GetSecurityTrailer() const;
  // Plain and cipher text of the secured section: the setters need the
  // set's text prepared (12336) and raise on failure; the getters answer
  // empty before there is a text.
  std::string GetPlainTextFile();
  void SetPlainTextFile(const std::string& fileName);
  std::string GetCipherTextFile();
  void SetCipherTextFile(const std::string& fileName);
  int32_t GetCipherTextSize() const;
  int32_t GetPlainTextSize() const;
  // Whether a loop path ("LX;N1", a trailing ";" optional) names a loop of
  // the set's guideline; without a writer 12306 is raised.
  int32_t IsLoopLevelsValid(const std::string& loopPath);
  // Task 2045 through the session: TRUE when done, FALSE when refused with
  // nothing more; any other failure raises the last error.
  int32_t Close();

  // The list the last resolution selected.
  CInternalDataSegments* CurrentSegmentList() const { return current_; }
  static constexpr int32_t kLoopLevels = 50;

 private:
  // kind and parts: the request, the text under which the host keeps where
  // the match resolved.
  // A loop request's names as asked: with them the last request is told
  // without its text.
  struct LoopNames {
    std::string_view segmentId, loopPath;
    int32_t table, position;
    bool Same(std::string_view id, std::string_view loop, int32_t otherTable, int32_t otherPosition) const {
      return table == otherTable && position == otherPosition && SameShortText(segmentId, id) &&
             SameShortText(loopPath, loop);
    }
  };
  static constexpr size_t kNamedSteps = 64;  // loop requests noted per set id
  template <class Match>
  CInternalDataSegments* Resolve(const char* method, char kind, std::initializer_list<std::string_view> parts,
                                 const Match& match, int32_t occurrence, int32_t instance, bool inLoop,
                                 const LoopNames* names = nullptr);
  // The index of the first step that matches (0: none).
  template <class Match>
  int32_t FirstMatch(const char* method, const Match& match, bool inLoop);
  CInternalDataSegments* ControlList(const std::string& segmentId) const;
  // A resolution's text: its kind, then each part ended by a NUL (in the
  // set's room for it, valid until the next request).
  const std::string& Request(char kind, std::initializer_list<std::string_view> parts);
  // Whether the set's room holds that request's text.
  bool SameRequest(char kind, std::initializer_list<std::string_view> parts) const;
  // The common checks, each failure reported (severity 3); true when any failed.
  bool Refused(const char* method, const std::string* segmentId, int32_t occurrence, const int32_t* loopInstance);
  uint32_t Report(const char* method, int32_t line, uint32_t code, std::string_view t1 = {}, std::string_view t2 = {},
                  std::string_view t3 = {}, std::string_view t4 = {});
  int32_t Assign(CInternalDataSegments* list, const ole::Variant& elementKey, const ole::Variant& value,
                 const ole::Variant& componentKey, const std::string& segmentId, bool emptyAnswer);
  InterchangeContext* Context() const;
  [[noreturn]] void Raise();
  CSectionText* Security() const;
  int32_t SetSecurityElement(bool header, const ole::Variant& key, const ole::Variant& value,
                             const ole::Variant& componentKey);
  void SetTextFile(bool plain, const std::string& fileName);
  // The identifier getters' end: none found raises 0x80002F16.
  CInternalDataSegment* HandOut(const char* method, CInternalDataSegments* list, const std::string& segmentId);

  CInternalTransactionSet& set_;
  UnitHost* host_;
  // The loop open at each level, by its first segment id and its own id.
  struct OpenLoop {
    std::string segmentId, loopId;
  };
  // Levels 0..kLoopLevels - 1 of the walk at hand (none outside a walk).
  const std::vector<OpenLoop>* loopPath_ = nullptr;
  CInternalDataSegments* current_ = nullptr;
};

}  // namespace tolvex::engine
