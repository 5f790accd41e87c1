/*
 * Drives the guideline walk for one transaction set and lets it write from the set's assigned
 * element store. Generate wraps the store in a short-lived adapter and passes that to the table's
 * walk, which sees the store only through the adapter's interface. The adapter builds the store's
 * key from a step's area and position, and hands the store's answers back unchanged. It holds no
 * walk state of its own, so whatever lasts between calls lives in the table or in the store.
 */
#include "Tolvex/write/SetWriter.h"

namespace tolvex::engine {

namespace {
// The store of a set as the set writer asks it.
class StoreSteps : public AssignedStepStore {
 public:
  explicit StoreSteps(CAssignedElementsCenter& store) : store_(store) {}
  void ResetLoopSections() override { store_.ResetLoopSections(); }
  uint32_t WriteStep(const std::string& requirement, const std::string& loopSection, int32_t area,
                     const std::string& stepKey, int32_t loopInstance, int32_t* written, int32_t xml) override {
    (void)requirement;
    return store_.WriteStep(loopSection, area, std::string_view(stepKey), loopInstance, written, xml);
  }
  uint32_t WriteStepOf(const SetStep& step, int32_t loopInstance, int32_t* written, int32_t xml) override {
    // Area and position of seven digits or fewer read back from the key text
    // as they are; others go through the text.
    constexpr int32_t kKeyDigits = 9999999;
    // With area 2, position 9999999 still takes the direct key, while position 10000000 or a
    // negative number falls back to the base class.
    if (step.area < 0 || step.area > kKeyDigits || step.position < 0 || step.position > kKeyDigits)
      return AssignedStepStore::WriteStepOf(step, loopInstance, written, xml);
    return store_.WriteStep(step.LoopIdPath(), step.area, StepKey{step.area, step.position}, loopInstance, written,
                            xml);
  }
  uint32_t WriteStepAt(const SetStep& step, const std::vector<std::string_view>& path, int32_t loopInstance,
                       int32_t* written, int32_t xml) override {
    // The loop path is the caller's here, not the step's own LoopIdPath as in WriteStepOf.
    return store_.Seek(path, step.area, StepKey{step.area, step.position}, loopInstance, written, xml);
  }
  bool HoldsLoopPass(const SetStep& start, const std::vector<std::string_view>& path, int32_t loopInstance) override {
    return store_.HoldsPass(path, start.area, loopInstance);
  }
  bool NextHeldPlace(const SetStep& step, const std::vector<std::string_view>& path, int32_t loopInstance,
                     int32_t* area, int32_t* position) override {
    StepKey next;
    // On false, area and position stay as the caller left them, so they may be read only after
    // true.
    if (!store_.NextHeld(path, step.area, StepKey{step.area, step.position}, loopInstance, &next)) return false;
    *area = next.area;
    *position = next.position;
    return true;
  }
  bool HoldsNothingAfter(const SetStep& step, const std::vector<std::string_view>& path,
                         int32_t loopInstance) override {
    return store_.HoldsNothingAfter(path, step.area, StepKey{step.area, step.position}, loopInstance);
  }
  uint32_t FlushAll() override { return store_.FlushAll(); }
  uint32_t FlushFinished() override { return store_.FlushFinished(); }
  int32_t AssignedInstances(const std::string& loopSection) override { return store_.AssignedInstances(loopSection); }
  int32_t AssignedInstancesAt(const SetStep& start, const std::vector<std::string_view>& path) override {
    (void)start;
    return store_.AssignedInstances(path);
  }

 private:
  // Not owned: the store must outlive the adapter.
  CAssignedElementsCenter& store_;
};
}  // namespace

uint32_t CSetWriter::Generate(int32_t mode, std::string_view agency, std::string_view version, int32_t xml,
                              CAssignedElementsCenter& store) {
  // The adapter lives on the stack, so a pointer or reference to it is good only until this call
  // returns.
  StoreSteps steps(store);
  return table_.Generate(mode, std::string(agency), std::string(version), xml, steps);
}

}  // namespace tolvex::engine
