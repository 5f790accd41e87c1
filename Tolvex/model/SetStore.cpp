#include "Tolvex/model/SetStore.h"

#include <algorithm>
#include <charconv>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/SpareKeeper.h"
#include "Tolvex/validation/InternalSetsTable.h"

namespace tolvex::engine {

namespace {

int32_t ToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int32_t v = 0;
  std::from_chars(text.data() + i, text.data() + text.size(), v);
  return v;
}

bool g_listSparesGone = false;  // set once the kept lists are gone (unloading)

// Lists the stores let go once committed, kept reset as new ones (with a
// segment to make again) to be handed out instead of new ones.
SpareKeeper<CInternalDataSegments, 64>& KeptLists() {
  static SpareKeeper<CInternalDataSegments, 64> spares(&g_listSparesGone);
  return spares;
}

}  // namespace

std::unique_ptr<CInternalDataSegments> NewSegmentList() {
  std::unique_ptr<CInternalDataSegments> list = g_listSparesGone ? nullptr : KeptLists().Take();
  return list ? std::move(list) : std::make_unique<CInternalDataSegments>();
}

void LetGoSegmentList(std::unique_ptr<CInternalDataSegments> list) {
  // A list with a facade over it is not kept (it is deleted here).
  if (list && !g_listSparesGone && list->Recycle()) KeptLists().Keep(std::move(list));
}

// ---- keys ----

std::string StepKey::Text() const {
  return PadLeftZeros(std::to_string(area)) + PadLeftZeros(std::to_string(position));
}

StepKey StepKey::FromText(std::string_view key) {
  if (key.size() <= 7) return {0, ToNumber(key)};
  return {ToNumber(key.substr(0, key.size() - 7)), ToNumber(key.substr(key.size() - 7))};
}

StepKey StepKey::FromTexts(std::string_view area, std::string_view position) {
  return {ToNumber(area), ToNumber(position)};
}

void SplitLoopPath(std::string_view loopPath, std::vector<std::string_view>& parts) {
  parts.clear();
  while (!loopPath.empty()) {
    size_t cut = loopPath.find(';');
    std::string_view part = loopPath.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    loopPath.remove_prefix(cut + 1);
  }
}

// ---- the owner ----

uint32_t AssignedSetOwner::LookupLoopKey(std::string_view loopId, int32_t* area, StepKey* key) {
  std::string text;
  const uint32_t rc = LookupLoop(loopId, area, &text);
  if (rc == 0) *key = StepKey::FromText(text);
  return rc;
}

uint32_t AssignedSetOwner::LookupLoopPath(const std::vector<std::string_view>& path, int32_t* area, StepKey* key,
                                          const SetStep** start) {
  *start = nullptr;
  const uint32_t byKey = path.size() == 1 ? LookupLoopKey(path[0], area, key) : codes::kStoreLoopLookupFailed;
  for (int32_t index = 1; !path.empty(); ++index) {
    const SetStep* step = nullptr;
    if (StepAt(index, &step) != 0 || !step) break;
    if (!step->NamesLoops(path)) continue;
    // A loop LookupLoopKey found: its start, where the path names it.
    if (byKey == 0 && !(StepKey{step->area, step->position} == *key)) continue;
    *area = step->area;
    *key = StepKey{step->area, step->position};
    *start = step;
    return 0;
  }
  return byKey;
}

}  // namespace tolvex::engine
