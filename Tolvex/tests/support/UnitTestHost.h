/*
 * Lets transaction sets and groups run without a real session behind them. The host offers its
 * TestContext as the interchange context, so reports and segment definitions pass through there,
 * and temporary streams come from a storage bound to the same context. A test names loadedSet and
 * fills steps; SetStepAt serves them one by one, and the PlainWriter from CreateSetGenerator walks
 * them, seeks the assigned-element store at each and flushes it at the end. Notices, selections
 * and unit tasks are recorded and get preset answers.
 */
#pragma once
// A UnitHost for the tests of transaction sets and groups: the context of
// TestContext.h, a temporary storage, a guideline's steps given as records,
// the structure notices and guideline selections recorded, and a plain set
// writer that walks the steps in order (one pass, loop instance 0).
#include <memory>
#include <string>
#include <vector>

#include "Tolvex/AssignElements/AssignedElements.h"
#include "Tolvex/TempStorage/TempStorage.h"
#include "Tolvex/model/InternalDataSegment.h"
#include "Tolvex/model/UnitHost.h"
#include "Tolvex/tests/support/TestContext.h"
#include "Tolvex/validation/InternalSetsTable.h"

namespace tolvex::engine::testing {

struct Note {
  int32_t severity;
  std::string text;
};

class UnitTestHost : public UnitHost {
 public:
  TestContext ctx;
  // Must stay declared after ctx: it is built with that member's address, and members are
  // destroyed in reverse order, so the storage goes first.
  CTempStorage storage{&ctx};
  int32_t operation = 1;
  std::string standardVersion = "004010";
  std::string guideVersion = "004", guideRelease = "010", guideThird;
  std::vector<SetStep> steps;
  std::string loadedSet;  // the set id whose steps are "in the guideline"
  std::vector<Note> notes;
  std::vector<std::string> selections;  // "agency|version|release"
  bool withWriter = true;
  uint32_t writerFails = 0;  // what the set writer answers instead of writing

  // Gives requirement "M" and maximum use 1; a test that needs others changes the returned copy
  // before adding it to steps.
  static SetStep Step(const char* id, int32_t area, int32_t position, const char* loops = "") {
    SetStep s;
    s.segmentId = id;
    s.area = area;
    s.position = position;
    s.loopSection = loops;
    s.maximumUse = 1;
    s.requirement = "M";
    return s;
  }

  InterchangeContext* Context() override { return &ctx; }
  int32_t Operation() const override { return operation; }
  std::string StandardVersion() const override { return standardVersion; }
  void Notify(int32_t severity, std::string_view text) override { notes.push_back({severity, std::string(text)}); }
  uint32_t CreateTempStream(std::string_view prefix, CTempStream** out) override {
    return storage.CreateStream(std::string(prefix), *out);
  }
  void ReleaseTempStream(CTempStream* stream) override { storage.DeleteStream(stream); }
  // Only the set id is compared; the first two arguments play no part. Another id than loadedSet
  // fails with 12368.
  uint32_t LoadSetSteps(std::string_view, std::string_view, std::string_view setId) override {
    return setId == loadedSet ? 0 : 12368u;
  }
  // index counts from 1. An index out of range or another set id still answers 0 but leaves *out
  // null, which is how a walker sees the end. The pointer goes into steps, so that vector must not
  // grow while it is in use.
  uint32_t SetStepAt(std::string_view setId, int32_t index, const SetStep** out) override {
    *out = nullptr;
    if (setId == loadedSet && index >= 1 && static_cast<size_t>(index) <= steps.size())
      *out = &steps[static_cast<size_t>(index) - 1];
    return 0;
  }
  uint32_t SelectGuideByVersion(std::string_view agency, std::string_view version, std::string_view release) override {
    selections.push_back(std::string(agency) + "|" + std::string(version) + "|" + std::string(release));
    return 0;
  }
  bool GuideVersions(std::string* version, std::string* release, std::string* third) override {
    *version = guideVersion;
    *release = guideRelease;
    *third = guideThird;
    return true;
  }
  // Ownership passes to the caller only after the elements were populated; on the other ways out
  // *out stays as it was.
  uint32_t PrepareSegment(std::string_view segmentId, std::unique_ptr<CInternalDataSegment>* out) override {
    InterchangeContext* c = Context();
    const SegmentDefinition* d = nullptr;
    // The lookup's code is dropped and only the pointer counts, so a missing guideline, an unknown
    // id and a set failCode all end in the report below.
    if (GuidelineLookup* g = c->Guideline()) g->LookupSegment(segmentId, d);
    if (!d) return c->ReportError(3, "PrepareSegment", "", 0, 0x80001798u, segmentId, {}, {}, {});
    auto s = std::make_unique<CInternalDataSegment>(c);
    s->Initialize(nullptr, c, c, "1", "0");
    if (uint32_t rc = s->PopulateWithElements(*d); rc != 0) return rc;
    *out = std::move(s);
    return 0;
  }

  // One pass over the steps, loop instance 0.
  class PlainWriter : public SetGenerator {
   public:
    // Holds a reference to the host, which must outlive the writer.
    explicit PlainWriter(UnitTestHost& host) : host_(host) {}
    uint32_t Initialize(std::string_view setId) override {
      setId_.assign(setId);
      return 0;
    }
    uint32_t Generate(int32_t, std::string_view, std::string_view, int32_t xml,
                      CAssignedElementsCenter& store) override {
      // A preset failure leaves before the store is touched.
      if (host_.writerFails) return host_.writerFails;
      store.ResetSeek();
      // Ends on the null from SetStepAt: with three steps it seeks three times and leaves at index
      // 4.
      for (int32_t index = 1;; ++index) {
        const SetStep* s = nullptr;
        if (uint32_t rc = host_.SetStepAt(setId_, index, &s); rc != 0) return rc;
        if (!s) break;
        int32_t found = 0;
        // found is not read afterwards, so whatever it holds the walk goes on; only a non-zero
        // code ends it.
        if (uint32_t rc = store.Seek(s->loopSection, s->area, {s->area, s->position}, 0, &found, xml); rc != 0)
          return rc;
      }
      // Reached only after the last step; an error above returns without flushing.
      return store.FlushAll();
    }

   private:
    UnitTestHost& host_;
    std::string setId_;
  };
  // With withWriter off the caller gets null and has to cope without a writer.
  std::unique_ptr<SetGenerator> CreateSetGenerator() override {
    return withWriter ? std::make_unique<PlainWriter>(*this) : nullptr;
  }
  std::unique_ptr<SetStore> CreateSetStore(AssignedSetOwner* owner) override { return MakeSetStore(owner); }

  // The session tasks asked for groups and sets, and what they answer.
  struct UnitTask {
    int32_t code;
    std::string text;
    int32_t number;
    // Not owned, and may dangle once the unit is gone.
    CInternalObject* unit;
  };
  std::vector<UnitTask> tasks;
  uint32_t taskAnswer = 0;
  ole::ComPtr<ole::Dispatch> taskObject;  // handed out by a done task
  uint32_t RunUnitTask(int32_t code, std::string_view text, int32_t number, CInternalObject* unit,
                       ole::ComPtr<ole::Dispatch>* object) override {
    tasks.push_back({code, std::string(text), number, unit});
    // object may be null. When given it is overwritten in both cases, so an older pointer does not
    // survive a failed task.
    if (object) *object = taskAnswer == 0 ? taskObject : nullptr;
    return taskAnswer;
  }

  // A segment definition of simple elements: {id, type, min, max}.
  struct E {
    const char* id;
    const char* type;
    int32_t min, max;
  };
  // Defining an id again replaces its element list. Element definitions are shared by id across
  // segments: the last call's type and lengths stand in the guideline's map, while each reference
  // keeps those it was given.
  void Segment(const char* id, std::vector<E> elements) {
    SegmentDefinition& d = ctx.guideline.segments[id];
    d.id = id;
    d.elements.clear();
    int n = 1;
    for (const E& e : elements) {
      ctx.guideline.AddElement(e.id, e.type, e.min, e.max);
      ElementReference r;
      r.elementId = e.id;
      // Positions below ten are padded to two digits: the first is "01", the tenth "10".
      r.position = (n < 10 ? "0" : "") + std::to_string(n);
      r.requirement = "O";
      r.dataType = e.type;
      r.minLength = e.min;
      r.maxLength = e.max;
      d.elements.push_back(r);
      ++n;
    }
  }
};

}  // namespace tolvex::engine::testing
