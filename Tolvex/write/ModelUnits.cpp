/*
 * Adapts the model's group and transaction-set lists to the GroupUnits and LooseSetUnits
 * interfaces. A shared template forwards the stream, write, close and count calls to the wrapped
 * list, and the two classes add the creation of their own units. A unit is built, initialized
 * against the list and then handed to it, while the caller receives a plain pointer. The factories
 * at the end return the lists as interfaces.
 */
#include "Tolvex/write/ModelUnits.h"

#include "Tolvex/frame/Codes.h"
#include "Tolvex/model/InternalGroup.h"
#include "Tolvex/model/InternalTransactionSet.h"

namespace tolvex::engine {

namespace {

// The list operations both kinds forward unchanged.
template <class Units, class List>
class ModelList : public Units {
 public:
  explicit ModelList(UnitHost* host) : host_(host), list_(host) {}
  void SetXmlOutput(int32_t on) override { list_.SetXmlOutput(on); }
  uint32_t WriteToFile(int32_t xml, int32_t argument) override { return list_.WriteToFile(xml, argument); }
  uint32_t CloseWrite(int32_t xml) override { return list_.CloseWrite(xml); }
  CTempStream* Stream() override { return list_.Stream(); }
  void ReleaseStream() override { list_.ReleaseStream(); }
  // Counts what was added, written or not; the loose sets replace this.
  int32_t Count() const override { return list_.AddedCount(); }

 protected:
  UnitHost* host_;
  List list_;
};

class ModelGroups : public ModelList<GroupUnits, CInternalGroups> {
 public:
  using ModelList::ModelList;
  bool ContainsKey(const std::string& key) const override { return list_.ContainsKey(key); }
  uint32_t AddGroup(int32_t index, int32_t standard, int32_t securityKind, const TransactionSetOptions& options,
                    int32_t xml, CInternalObject** out) override {
    *out = nullptr;
    auto group = std::make_unique<CInternalGroup>(host_);
    // Set before Initialize, so the group already knows the output form while it initializes.
    group->SetXmlOutput(xml);
    const uint32_t r = group->Initialize(&list_, index, standard, options.option11, options.option12, securityKind);
    // On failure the local owner frees the group, the list is not touched and the caller's pointer
    // stays null.
    if (r) return r;
    // Kept because the move hands the group to the list; the caller gets this pointer only after
    // Add succeeded and does not own it.
    CInternalGroup* raw = group.get();
    if (!list_.Add(std::move(group))) return codes::kFrameworkException;
    *out = raw;
    return 0;
  }
};

class ModelLooseSets : public ModelList<LooseSetUnits, CInternalTransactionSets> {
 public:
  using ModelList::ModelList;
  // Leaves out sets not yet written: 5 added with 2 unwritten give 3. AddSet reports the full 5
  // through its count argument instead.
  int32_t Count() const override { return list_.AddedCount() - list_.Unwritten(); }
  uint32_t Initialize(int32_t standard) override {
    // Remembered for every later AddSet, so this belongs before the first one; until then sets are
    // made as X12.
    standard_ = standard;
    return list_.Initialize(1);
  }
  uint32_t AddSet(const std::string& setId, int32_t index, int32_t securityKind, const TransactionSetOptions& options,
                  int32_t xml, CInternalObject** out, int32_t* count) override {
    *out = nullptr;
    auto set = std::make_unique<CInternalTransactionSet>(host_);
    set->SetSetNumber(index);
    set->SetXmlOutput(xml);
    const uint32_t r =
        set->Initialize(&list_, nullptr, setId, standard_, options.option11, options.option12, securityKind);
    // The count argument is written only on success and keeps the caller's value on a failure,
    // unlike the object pointer, which is null by then.
    if (r) return r;
    CInternalTransactionSet* raw = set.get();
    if (!list_.Add(std::move(set))) return codes::kFrameworkException;
    *out = raw;
    *count = list_.AddedCount();
    return 0;
  }

 private:
  int32_t standard_ = kStandardX12;
};

}  // namespace

std::unique_ptr<GroupUnits> MakeModelGroupList(UnitHost* host) { return std::make_unique<ModelGroups>(host); }
std::unique_ptr<LooseSetUnits> MakeModelLooseSetList(UnitHost* host) { return std::make_unique<ModelLooseSets>(host); }

}  // namespace tolvex::engine
