/*
 * Serves a loaded document model to automation clients as small objects. Segments, elements and
 * components keep indexes into the model instead of copies, and each carries its own Loaded, so
 * they share one model and see each other's changes. MakeSegment is the way in: a segment gives
 * out its elements, contents, cursors, enclosing units and agency, and cursors and units lead back
 * to segments through MakeSegment. Assigning an element value is the one write made here.
 */
#include "frontend/document/DocumentObjects.h"

#include <optional>

#include "frontend/document/DocumentIds.h"
#include "platform/ole/classes.h"

namespace tolvex::document {

using ole::ComPtr;
using ole::Dispatch;
using ole::DispatchMapBuilder;
using ole::Variant;

namespace {

// One element, or one component of a composite.
class ElementObject : public ServedObject {
 public:
  ElementObject(Loaded loaded, int32_t segment, size_t element, std::optional<size_t> component)
      : ServedObject(Map()), loaded_(std::move(loaded)), segment_(segment), element_(element), component_(component) {}

  static const ole::DispatchMap& Map();
  // Looks the data up afresh on each call, because a kept pointer could dangle once a vector is
  // reallocated. A position past the end gives null. The segment index is not checked here, so it
  // must already be valid for this model; SegmentObject passes its own.
  ElementData* Data() const {
    auto& elements = loaded_.model->segments[static_cast<size_t>(segment_)].elements;
    if (element_ >= elements.size()) return nullptr;
    ElementData& e = elements[element_];
    if (!component_) return &e;
    return *component_ < e.components.size() ? &e.components[*component_] : nullptr;
  }
  // The getters give an empty text when Data() finds nothing, so they do not tell a missing
  // element from an empty one.
  std::string Id() const { return Data() ? Data()->id : std::string(); }
  std::string DataType() const { return Data() ? Data()->dataType : std::string(); }
  std::string Description() const { return Data() ? Data()->description : std::string(); }
  Variant Value() const { return Variant(Data() ? Data()->value : std::string()); }
  // The checks all come before the first change, so a refused value leaves the model as it was.
  void SetValue(const Variant& value) {
    ElementData* e = Data();
    if (!e) throw ole::DispatchException(kInvalidValueError, "The element has no value to change.");
    Variant text;
    if (Failed(value.ChangeType(ole::VT_BSTR, &text)))
      throw ole::DispatchException(kInvalidValueError, "The value is not a text.");
    if (e->composite)
      throw ole::DispatchException(kInvalidValueError, "The composite " + e->id + " takes values in its components.");
    // An empty text skips the engine's check, so an element can be cleared whatever its data type.
    if (!text.bstr().empty() && !loaded_.engine->IsValidValue(text.bstr(), e->dataType))
      throw ole::DispatchException(kInvalidValueError, "The value \"" + text.bstr() +
                                                           "\" is not valid for the data type " + e->dataType +
                                                           " of element " + e->id + ".");
    e->value = text.bstr();
    // The flag makes a later send write the model out instead of sending the file on disk. The
    // rebuild must follow the store, so that the segment's text takes in the new value.
    loaded_.model->changed = true;
    loaded_.model->RebuildText(segment_);
  }
  ComPtr<Dispatch> Components();

 private:
  Loaded loaded_;
  int32_t segment_;
  // Counted from 0, while the positions clients pass count from 1; SegmentObject::Element
  // converts.
  size_t element_;
  std::optional<size_t> component_;
};

// The components of an element (none for a simple element).
class ComponentsObject : public ServedObject {
 public:
  ComponentsObject(Loaded loaded, int32_t segment, size_t element)
      : ServedObject(Map()), loaded_(std::move(loaded)), segment_(segment), element_(element) {}
  static const ole::DispatchMap& Map();
  // Indexes without a check: Components() builds this object only after Data() has found the
  // element.
  const ElementData& Element() const {
    return loaded_.model->segments[static_cast<size_t>(segment_)].elements[element_];
  }
  int32_t Count() const { return static_cast<int32_t>(Element().components.size()); }
  // Clients count from 1: with three components, 1 to 3 give the entries 0 to 2, while 0 and 4
  // give null.
  ComPtr<Dispatch> Item(int32_t index) const {
    if (index < 1 || index > Count()) return nullptr;
    return ole::MakeObject<ElementObject>(loaded_, segment_, element_, static_cast<size_t>(index - 1));
  }

 private:
  Loaded loaded_;
  int32_t segment_;
  size_t element_;
};

// Defined here because it needs the full ComponentsObject. A component has no further level and
// gives null, as does a missing element.
ComPtr<Dispatch> ElementObject::Components() {
  if (component_ || !Data()) return nullptr;
  return ole::MakeObject<ComponentsObject>(loaded_, segment_, element_);
}

const ole::DispatchMap& ElementObject::Map() {
  using E = ElementObject;
  // A function-local static, so the table is built on the first call and then shared by every
  // ElementObject.
  static const ole::DispatchMap map = DispatchMapBuilder<E>()
                                          .PropertyGet(kElemId, "Id", &E::Id)
                                          .Property(kElemValue, "Value", &E::Value, &E::SetValue)
                                          .PropertyGet(kElemDataType, "DataType", &E::DataType)
                                          .PropertyGet(kElemDescription, "Description", &E::Description)
                                          .PropertyGet(kElemComponents, "Components", &E::Components)
                                          .Build();
  return map;
}

const ole::DispatchMap& ComponentsObject::Map() {
  using C = ComponentsObject;
  static const ole::DispatchMap map = DispatchMapBuilder<C>()
                                          .PropertyGet(kCompCount, "Count", &C::Count)
                                          .PropertyGet(kCompItem, "Item", &C::Item)
                                          .Build();
  return map;
}

// The list of one level: the file's, or a segment's content.
class ContentObject : public ServedObject {
 public:
  ContentObject(Loaded loaded, int32_t owner) : ServedObject(Map()), loaded_(std::move(loaded)), owner_(owner) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        DispatchMapBuilder<ContentObject>().PropertyGet("Count", [](ContentObject& c) { return c.Count(); }).Build();
    return map;
  }
  // Returns the model's own list by reference, so Count follows the model.
  const std::vector<int32_t>& List() const {
    return owner_ < 0 ? loaded_.model->topLevel : loaded_.model->segments[static_cast<size_t>(owner_)].children;
  }
  int32_t Count() const { return static_cast<int32_t>(List().size()); }

 private:
  Loaded loaded_;
  // A segment index, or negative for the file's top level.
  int32_t owner_;
};

// A walk over one level.
class CursorObject : public ServedObject {
 public:
  // The list is taken by value, so the walk keeps its own order and length whatever later happens
  // to the content it came from. Its entries are still indexes into the shared model.
  CursorObject(Loaded loaded, std::vector<int32_t> list)
      : ServedObject(Map()), loaded_(std::move(loaded)), list_(std::move(list)) {}
  static const ole::DispatchMap& Map() {
    using C = CursorObject;
    static const ole::DispatchMap map =
        DispatchMapBuilder<C>().Method(kCursorFirst, "First", &C::First).Method(kCursorNext, "Next", &C::Next).Build();
    return map;
  }
  ComPtr<Dispatch> First() {
    at_ = 0;
    return Current();
  }
  // The position stops one past the last entry. With two segments, First gives entry 0, Next gives
  // entry 1 and then null, and further calls leave at_ at 2 and give null again. A Next without a
  // First gives entry 1, as at_ begins at 0.
  ComPtr<Dispatch> Next() {
    if (at_ < list_.size()) ++at_;
    return Current();
  }

 private:
  ComPtr<Dispatch> Current() const { return at_ < list_.size() ? MakeSegment(loaded_, list_[at_]) : nullptr; }
  Loaded loaded_;
  std::vector<int32_t> list_;
  size_t at_ = 0;
};

// The interchange, group or set around a segment: its one member gives the
// unit's header segment.
class UnitObject : public ServedObject {
 public:
  UnitObject(Loaded loaded, int32_t header, DispId member)
      : ServedObject(MapFor(member)), loaded_(std::move(loaded)), header_(header) {}
  ComPtr<Dispatch> Header() { return MakeSegment(loaded_, header_); }

 private:
  // One class serves three kinds of unit: each table offers the same Header method under the id
  // and name of its kind. It is static because the constructor calls it before the object's fields
  // exist.
  static const ole::DispatchMap& MapFor(DispId member) {
    using U = UnitObject;
    static const ole::DispatchMap set =
        DispatchMapBuilder<U>().Method(kSetHeader, "TransactionSetHeader", &U::Header).Build();
    static const ole::DispatchMap group =
        DispatchMapBuilder<U>().Method(kGroupHeader, "FunctionalGroupHeader", &U::Header).Build();
    static const ole::DispatchMap interchange =
        DispatchMapBuilder<U>().Method(kInterchangeHeader, "InterchangeHeader", &U::Header).Build();
    return member == kSetHeader ? set : member == kGroupHeader ? group : interchange;
  }
  Loaded loaded_;
  int32_t header_;
};

// The standard of a file.
class AgencyObject : public ServedObject {
 public:
  explicit AgencyObject(int32_t standard) : ServedObject(Map()), standard_(standard) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        DispatchMapBuilder<AgencyObject>()
            .PropertyGet(kAgencyStandard, "Standard", [](AgencyObject& a) { return a.standard_; })
            .Build();
    return map;
  }

 private:
  int32_t standard_;
};

// Gives one segment's fields and the way from it to its elements, its content, its level and the
// units around it. S() indexes without a check, so objects have to be made through MakeSegment,
// which tests the range.
class SegmentObject : public ServedObject {
 public:
  SegmentObject(Loaded loaded, int32_t index) : ServedObject(Map()), loaded_(std::move(loaded)), index_(index) {}
  static const ole::DispatchMap& Map();
  const SegmentData& S() const { return loaded_.model->segments[static_cast<size_t>(index_)]; }
  // The segment stored at 0 reports 1, and EdiDocument::SegmentByIndex takes that number back.
  int32_t Index() const { return index_ + 1; }
  int32_t ElementCount() const { return static_cast<int32_t>(S().elements.size()); }
  ComPtr<Dispatch> Element(int32_t position) const {
    if (position < 1 || position > ElementCount()) return nullptr;
    return ole::MakeObject<ElementObject>(loaded_, index_, static_cast<size_t>(position - 1), std::nullopt);
  }
  ComPtr<Dispatch> Content() const { return ole::MakeObject<ContentObject>(loaded_, index_); }
  // A cursor over a content, or over the level a segment stands in.
  ComPtr<Dispatch> Cursor(Dispatch* of) const {
    // dynamic_cast gives null for a null pointer or another kind of object, so a failed test falls
    // through to the next case.
    if (auto* content = dynamic_cast<ContentObject*>(of))
      return ole::MakeObject<CursorObject>(loaded_, content->List());
    const auto* segment = dynamic_cast<SegmentObject*>(of);
    // An index means something only within its own model, so a segment of another load, a null or
    // an unrelated object falls back to the level this segment stands in.
    const int32_t index = segment && segment->loaded_.model == loaded_.model ? segment->index_ : index_;
    return ole::MakeObject<CursorObject>(loaded_, loaded_.model->LevelOf(index));
  }
  // A negative header index means that the segment has no such unit around it.
  ComPtr<Dispatch> Unit(int32_t header, DispId member) const {
    if (header < 0) return nullptr;
    return ole::MakeObject<UnitObject>(loaded_, header, member);
  }
  ComPtr<Dispatch> Agency(std::optional<Variant>) const {
    return ole::MakeObject<AgencyObject>(loaded_.model->standard);
  }

 private:
  Loaded loaded_;
  int32_t index_;
};

const ole::DispatchMap& SegmentObject::Map() {
  using G = SegmentObject;
  // These helpers turn a pointer to a SegmentData field into a getter. The pointer is captured by
  // value because the getters outlive this call, and they read through S(), so they return the
  // present state of the model.
  auto text = [](std::string SegmentData::*field) { return [field](G& g) { return g.S().*field; }; };
  auto number = [](int32_t SegmentData::*field) { return [field](G& g) { return g.S().*field; }; };
  // EnvelopeContent and Content are two ids for one method. Interchange, FunctionalGroup and
  // TransactionSet differ only in the header index and the member id they hand to Unit.
  static const ole::DispatchMap map =
      DispatchMapBuilder<G>()
          .PropertyGet(kSegElementCount, "ElementCount", &G::ElementCount)
          .Method(kSegEnvelopeContent, "EnvelopeContent", &G::Content)
          .Method(kSegContent, "Content", &G::Content)
          .PropertyGet(kSegElement, "Element", &G::Element)
          .PropertyGet(kSegType, "SegmentType", number(&SegmentData::type))
          .PropertyGet(kSegTag, "Tag", text(&SegmentData::tag))
          .PropertyGet(kSegName, "Name", text(&SegmentData::name))
          .PropertyGet(kSegTable, "Table", number(&SegmentData::table))
          .PropertyGet(kSegRequirement, "Requirement", text(&SegmentData::requirement))
          .PropertyGet(kSegLoopLevel, "LoopLevel", number(&SegmentData::loopLevel))
          .PropertyGet(kSegMaximumUse, "MaximumUse", text(&SegmentData::maximumUse))
          .PropertyGet(kSegLoopRepeat, "LoopRepeat", text(&SegmentData::loopRepeat))
          .PropertyGet(kSegPosition, "Position", number(&SegmentData::position))
          .PropertyGet(kSegStartsLoop, "StartsLoop", number(&SegmentData::startsLoop))
          .PropertyGet(kSegLoopId, "LoopId", text(&SegmentData::loopId))
          .PropertyGet(kSegText, "SegmentText", text(&SegmentData::text))
          .Method(kSegInterchange, "Interchange", [](G& g) { return g.Unit(g.S().interchange, kInterchangeHeader); })
          .Method(kSegGroup, "FunctionalGroup", [](G& g) { return g.Unit(g.S().group, kGroupHeader); })
          .Method(kSegSet, "TransactionSet", [](G& g) { return g.Unit(g.S().set, kSetHeader); })
          .PropertyGet(kSegIndex, "Index", &G::Index)
          .Method(kSegCursor, "Cursor", &G::Cursor)
          .PropertyGet(kSegLineNumber, "LineNumber", number(&SegmentData::line))
          .Method(kSegAgency, "Agency", &G::Agency)
          .PropertyGet(kSegLoopText, "LoopText", text(&SegmentData::loopText))
          .Build();
  return map;
}

}  // namespace

// Tests the index for all callers. No model, a negative index or one past the end gives null,
// which is also how the document's own walk reports its end. The model is tested first because
// size() needs it.
ComPtr<Dispatch> MakeSegment(const Loaded& loaded, int32_t index) {
  if (!loaded.model || index < 0 || index >= static_cast<int32_t>(loaded.model->segments.size())) return nullptr;
  return ole::MakeObject<SegmentObject>(loaded, index);
}

}  // namespace tolvex::document
