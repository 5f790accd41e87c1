// The store as its transaction set holds it.
#include <memory>

#include "Tolvex/AssignElements/AssignedElements.h"

namespace tolvex::engine {

namespace {

// Lets a transaction set hold its segment store through the SetStore interface, with the work done
// by a center kept by value. The calls pass straight through with arguments and result codes
// unchanged, so the center's rules on call order and list ownership apply here too. Center() opens
// the rest of its interface, such as Seek and the flushes that come before WriteBody.
class CAssignedSetStore final : public SetStore {
 public:
  explicit CAssignedSetStore(AssignedSetOwner* owner) : center_(owner) {}

  CAssignedElementsCenter& Center() override { return center_; }
  uint32_t Initialize(std::string_view setId, int32_t setting) override { return center_.Initialize(setId, setting); }
  uint32_t GetSegmentReference(int32_t stepIndex, int32_t occurrence, CInternalDataSegments** out, int32_t instance,
                               int32_t* created) override {
    return center_.GetSegmentReference(stepIndex, occurrence, out, instance, created);
  }
  std::unique_ptr<CInternalDataSegments> TakeList(CInternalDataSegments* list) override {
    return center_.TakeList(list);
  }
  uint32_t Store(CInternalDataSegments* list, int32_t instance, bool shared) override {
    return center_.Store(list, instance, shared);
  }
  CTempStream* BodyStream() const override { return center_.BodyStream(); }
  uint32_t WriteBody() override { return center_.WriteBody(); }
  uint32_t WriteBodyTo(CTempStream& target) override { return center_.WriteBodyTo(target); }
  int32_t UnwrittenSegments() const override { return center_.UnwrittenSegments(); }
  uint32_t Clear() override { return center_.Clear(); }

 private:
  CAssignedElementsCenter center_;
};

}  // namespace

// The center keeps the bare owner pointer and asks it for its context, so the owner must outlive
// the store.
std::unique_ptr<SetStore> MakeSetStore(AssignedSetOwner* owner) { return std::make_unique<CAssignedSetStore>(owner); }

}  // namespace tolvex::engine
