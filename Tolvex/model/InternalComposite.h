#pragma once
// CInternalComposite: an ordered container of data elements by position
// (segments and composite elements build on it). CInternalCompositeElement:
// a composite data element with its components, written as the composite's
// piece of segment text (trailing empty components dropped) or as XML.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tolvex/frame/InterchangeContext.h"
#include "Tolvex/frame/InternalObject.h"
#include "Tolvex/model/InternalDataElement.h"
#include "platform/ole/variant.h"

namespace tolvex::engine {

class ElementRecord;

// A simple element of a segment definition as a segment's population makes
// it, before any value: what it takes of the reference and a copy of the
// element's definition (source: where the copy was taken from).
struct ElementPrototype {
  std::string countDesc;
  std::string requirement;
  std::string countText;  // countDesc padded as the element keeps it
  const ElementDefinition* source = nullptr;
  ElementDefinition definition;
};

// The simple elements of a segment definition, in position order from 1;
// shared by the segments populated from it and never changed.
struct SegmentPrototype {
  std::vector<ElementPrototype> elements;
};

class CInternalComposite : public CInternalObject {
 public:
  explicit CInternalComposite(InterchangeContext* engine = nullptr) : engine_(engine) {}
  ~CInternalComposite() override;

  uint32_t SetContext(InterchangeContext* interchange, InterchangeContext* engine);
  uint32_t AddDataElement(std::string_view id, std::string_view description, std::string_view value,
                          std::string_view dataType, uint32_t minLength, uint32_t maxLength,
                          std::string_view requirement, const ElementRecord* components);
  // The addressing rule of element and component keys; *element is written
  // only on success (19888: not found).
  uint32_t GetElementId(const ole::Variant& key, const ole::Variant& componentKey, CInternalDataElement** element);
  // First element (lowest position first) whose id equals id without regard to case.
  CInternalDataElement* GetElementByKey(std::string_view id);
  CInternalDataElement* GetElementByNum(int32_t position);
  // The element a VARIANT key names: a string is an id, anything else a
  // position converted to a 4-byte integer (for the automation object).
  CInternalDataElement* FindDataElement(const ole::Variant& key);
  int32_t GetElementCount() const { return static_cast<int32_t>(elements_.size()); }
  int32_t IsElementComposite() const { return lastFoundIsComposite_; }
  void ClearDataElements();
  // Room for elements at positions 1..count, added one by one.
  void ReserveElements(size_t count) { elements_.Reserve(count + 1); }
  CInternalDataElement* LastAdded() const { return lastAdded_; }

  // The id an element names as its owner in reports (a segment's tag, a
  // composite's id), and whether this container is a composite element.
  virtual std::string ContainerId() const { return {}; }
  virtual bool IsCompositeElement() const { return false; }

  // A key the way the container files it: "01" ... "99", "100".
  static std::string PositionKey(int32_t position);

 protected:
  // Files an element under a position (replacing one that was there).
  void FileElement(int32_t position, std::unique_ptr<CInternalDataElement> element);
  // Positions 1..count stand for the prototype's elements, each made as its
  // population would have made it when it is first reached. generation:
  // nonzero when each prototype's source is what guide answers for its id
  // while guide's generation stays at it.
  void DeferElements(std::shared_ptr<const SegmentPrototype> prototype, int32_t count,
                     const GuidelineLookup* guide = nullptr, uint64_t generation = 0);
  // The element made for a deferred position (null when it cannot be made).
  CInternalDataElement* Materialize(int32_t position);
  // An element some container let go, as a new one made without an engine
  // would be; null when none is kept.
  static std::unique_ptr<CInternalDataElement> Spare();
  bool IsStringKey(const ole::Variant& key) const { return (key.vt() & ole::VT_TYPEMASK) == ole::VT_BSTR; }

  int32_t addedCount_ = 0;
  CInternalDataElement* lastAdded_ = nullptr;
  InterchangeContext* engine_;
  InterchangeContext* interchange_ = nullptr;
  CInternalComposite* owner_ = nullptr;
  int32_t lastFoundIsComposite_ = 0;
  // The elements by position (from 1; a position may be empty). Deferred
  // positions hold no element until one is made for them.
  class Slots {
   public:
    CInternalDataElement* At(int32_t position) const {
      return position >= 0 && static_cast<size_t>(position) < slots_.size()
                 ? slots_[static_cast<size_t>(position)].get()
                 : nullptr;
    }
    // The prototype of a deferred position without an element yet, or null.
    const ElementPrototype* Pending(int32_t position) const {
      return position >= 1 && position <= deferred_ && !At(position)
                 ? &prototype_->elements[static_cast<size_t>(position) - 1]
                 : nullptr;
    }
    Slots() = default;
    ~Slots();
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    void Put(int32_t position, std::unique_ptr<CInternalDataElement> element);
    void Reserve(size_t slots) { slots_.reserve(slots); }
    void Defer(std::shared_ptr<const SegmentPrototype> prototype, int32_t count, const GuidelineLookup* guide,
               uint64_t generation);
    // The guideline and generation the deferred prototypes' sources hold under.
    const GuidelineLookup* Guide() const { return guide_; }
    uint64_t Generation() const { return generation_; }
    size_t size() const { return count_; }
    // One past the highest position that holds or stands for an element.
    int32_t End() const { return std::max(static_cast<int32_t>(slots_.size()), deferred_ + 1); }
    // The elements let go are kept, reset, for TakeSpare (a few) and Spare
    // to hand out again.
    void clear();
    // An element this container let go, reset as Spare's are; null when none.
    std::unique_ptr<CInternalDataElement> TakeSpare() {
      if (spares_.empty()) return nullptr;
      std::unique_ptr<CInternalDataElement> element = std::move(spares_.back());
      spares_.pop_back();
      return element;
    }

   private:
    std::vector<std::unique_ptr<CInternalDataElement>> slots_;
    size_t count_ = 0;
    int32_t deferred_ = 0;  // positions 1..deferred_ stand for prototype_'s elements
    std::shared_ptr<const SegmentPrototype> prototype_;
    const GuidelineLookup* guide_ = nullptr;
    uint64_t generation_ = 0;
    std::vector<std::unique_ptr<CInternalDataElement>> spares_;

   public:
    // The last position a commit's text may need: one that holds an element
    // or stands for a mandatory one not made yet, or any past the deferred
    // ones; 0 when none does (only optional elements not made, which give
    // empty pieces).
    int32_t LastToCommit() const {
      for (int32_t p = End() - 1; p >= 1; --p) {
        if (p > deferred_ || At(p)) return p;
        const std::string& requirement = prototype_->elements[static_cast<size_t>(p) - 1].requirement;
        if (requirement.size() == 1 && requirement[0] == 'M') return p;
      }
      return 0;
    }
    // Files the element made for a pending position (see Pending), which
    // counts as filed already, and answers it.
    CInternalDataElement* FillPending(int32_t position, std::unique_ptr<CInternalDataElement> element) {
      const auto at = static_cast<size_t>(position);
      if (at >= slots_.size()) slots_.resize(static_cast<size_t>(deferred_) + 1);
      std::unique_ptr<CInternalDataElement>& slot = slots_[at];
      slot = std::move(element);
      return slot.get();
    }
    // Whether only deferred positions hold elements (made for them).
    bool OnlyDeferred() const { return deferred_ > 0 && slots_.size() <= static_cast<size_t>(deferred_) + 1 && !At(0); }
    // each(position, element) for every element held from position 1 on.
    template <class Each>
    void EachHeld(Each each) const {
      for (size_t at = 1; at < slots_.size(); ++at)
        if (slots_[at]) each(static_cast<int32_t>(at), slots_[at].get());
    }
    // The prototype a deferred position stands for, made or not; null for another.
    const ElementPrototype* PrototypeAt(int32_t position) const {
      return position >= 1 && position <= deferred_ ? &prototype_->elements[static_cast<size_t>(position) - 1]
                                                    : nullptr;
    }
  };
  Slots elements_;

  // Whether the elements made for deferred positions can be kept to be made
  // anew: only such positions hold elements and none has a facade over it.
  bool MadeElementsKept() const;
  // Each element made for a deferred position reset and made anew from its
  // prototype, as Materialize makes one, after MadeElementsKept.
  void RemakeMadeElements();
};

class CInternalCompositeElement : public CInternalComposite {
 public:
  explicit CInternalCompositeElement(InterchangeContext* engine = nullptr) : CInternalComposite(engine) {}
  ~CInternalCompositeElement() override = default;

  uint32_t Initialize(CInternalComposite* owner, InterchangeContext* interchange, InterchangeContext* engine,
                      std::string_view countText, std::string_view requirement);
  void SetRequirement(std::string_view v) { requirement_.assign(v); }
  const std::string& GetRequirement() const { return requirement_; }
  const std::string& GetCompositeId() const { return compositeId_; }
  void SetCompositeId(std::string_view v) { compositeId_.assign(v); }
  const std::string& GetDescription() const { return description_; }
  void SetDescription(std::string_view v) { description_.assign(v); }
  const std::string& GetCountText() const { return countText_; }

  uint32_t PopulateWithElements(const CompositeDefinition& definition);
  bool IsDataExist() const;
  uint32_t Commit(std::string* text, uint32_t* length);
  uint32_t CommitXml(std::string_view position, std::string* text, uint32_t* length);
  uint32_t GetElementValue(const ole::Variant& key, std::string* text);
  uint32_t SetElementValue(const ole::Variant& key, const ole::Variant& value, int32_t length);
  uint32_t SetValue(CInternalDataElement* component, const ole::Variant& value, int32_t length);
  ole::Variant GetDataElementValue(const ole::Variant& key);
  bool SetDataElementValue(const ole::Variant& key, const ole::Variant& value);

  std::string ContainerId() const override { return compositeId_; }
  bool IsCompositeElement() const override { return true; }

 private:
  uint32_t Report(int32_t severity, const char* method, int32_t line, uint32_t code, std::string_view t1 = {},
                  std::string_view t2 = {});
  InterchangeContext* Reporter() const { return engine_ ? engine_ : interchange_; }
  // The component a key names, reporting a key that names none.
  uint32_t FindComponent(const ole::Variant& key, CInternalDataElement** component, const char* method);

  std::string compositeId_;
  std::string countText_;
  std::string description_;
  std::string requirement_ = "O";
};

inline void CInternalDataElement::AdoptComposite(std::unique_ptr<CInternalCompositeElement> composite) {
  composite_ = std::move(composite);
  isComposite_ = composite_ ? 1 : 0;
}

}  // namespace tolvex::engine
