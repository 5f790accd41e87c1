#include "Tolvex/model/InternalComposite.h"

#include <exception>

#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/SpareKeeper.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {
constexpr auto Attribute = &CInternalDataElement::AppendXmlAttribute;

bool g_sparesGone = false;  // set once the kept elements are gone (unloading)

// Elements their containers let go, kept reset (their texts keeping their
// room) to be handed out again instead of new ones.
SpareKeeper<CInternalDataElement, 1024>& Spares() {
  static SpareKeeper<CInternalDataElement, 1024> spares(&g_sparesGone);
  return spares;
}

// An element with a facade over it is not kept (it is deleted here).
void GiveSpare(std::unique_ptr<CInternalDataElement> element) {
  if (!element || element->FacadeCount() != 0) return;
  element->Recycle();
  Spares().Keep(std::move(element));
}

}  // namespace

std::unique_ptr<CInternalDataElement> CInternalComposite::Spare() { return g_sparesGone ? nullptr : Spares().Take(); }

// ---- CInternalComposite ----

CInternalComposite::~CInternalComposite() { ClearDataElements(); }

std::string CInternalComposite::PositionKey(int32_t position) {
  if (position >= 0 && position < 100)
    return {static_cast<char>('0' + position / 10), static_cast<char>('0' + position % 10)};
  return PadLeftZeros2(std::to_string(position));
}

uint32_t CInternalComposite::SetContext(InterchangeContext* interchange, InterchangeContext* engine) {
  interchange_ = interchange;
  engine_ = engine;
  return 0;
}

void CInternalComposite::Slots::Put(int32_t position, std::unique_ptr<CInternalDataElement> element) {
  if (position < 0) return;
  const auto at = static_cast<size_t>(position);
  // The first element made for a deferred position makes room for them all.
  if (at >= slots_.size()) slots_.resize(std::max(at + 1, static_cast<size_t>(deferred_) + 1));
  // A deferred position counts as filed.
  const bool deferred = position >= 1 && position <= deferred_;
  if (slots_[at] || deferred) --count_;
  slots_[at] = std::move(element);
  if (slots_[at] || deferred) ++count_;
}

void CInternalComposite::Slots::clear() {
  // A container keeps a few for its next elements; the rest go to the keeper.
  constexpr size_t kMostOwn = 32;
  for (std::unique_ptr<CInternalDataElement>& element : slots_) {
    if (!element || g_sparesGone) continue;
    if (spares_.size() < kMostOwn && element->FacadeCount() == 0) {
      element->Recycle();
      spares_.push_back(std::move(element));
    } else {
      GiveSpare(std::move(element));
    }
  }
  slots_.clear();
  count_ = 0;
  deferred_ = 0;
  prototype_.reset();
  guide_ = nullptr;
  generation_ = 0;
}

CInternalComposite::Slots::~Slots() {
  clear();
  if (g_sparesGone) return;
  for (std::unique_ptr<CInternalDataElement>& element : spares_) Spares().Keep(std::move(element));
}

void CInternalComposite::Slots::Defer(std::shared_ptr<const SegmentPrototype> prototype, int32_t count,
                                      const GuidelineLookup* guide, uint64_t generation) {
  clear();
  if (!prototype || count <= 0) return;
  deferred_ = std::min(count, static_cast<int32_t>(prototype->elements.size()));
  prototype_ = std::move(prototype);
  count_ = static_cast<size_t>(deferred_);
  guide_ = guide;
  generation_ = guide ? generation : 0;
}

void CInternalComposite::FileElement(int32_t position, std::unique_ptr<CInternalDataElement> element) {
  elements_.Put(position, std::move(element));
}

void CInternalComposite::DeferElements(std::shared_ptr<const SegmentPrototype> prototype, int32_t count,
                                       const GuidelineLookup* guide, uint64_t generation) {
  elements_.Defer(std::move(prototype), count, guide, generation);
}

CInternalDataElement* CInternalComposite::Materialize(int32_t position) {
  const ElementPrototype* prototype = elements_.Pending(position);
  if (!prototype) return elements_.At(position);
  std::unique_ptr<CInternalDataElement> element = elements_.TakeSpare();
  if (!element) element = Spare();
  if (!element) element = std::make_unique<CInternalDataElement>(engine_);
  element->MakeFrom(this, interchange_, engine_, *prototype);
  element->KnowDefinition(prototype->source, elements_.Guide(), elements_.Generation());
  return elements_.FillPending(position, std::move(element));
}

uint32_t CInternalComposite::AddDataElement(std::string_view id, std::string_view description, std::string_view value,
                                            std::string_view dataType, uint32_t minLength, uint32_t maxLength,
                                            std::string_view requirement, const ElementRecord* components) {
  CInternalDataElement* added = nullptr;
  try {
    // A kept element is as a new one; Initialize gives it the engine.
    std::unique_ptr<CInternalDataElement> element = elements_.TakeSpare();
    if (!element) element = Spare();
    if (!element) element = std::make_unique<CInternalDataElement>(engine_);
    added = element.get();
    lastAdded_ = added;
    element->Initialize(this, interchange_, engine_, "", requirement);
    element->SetElementId(id);
    element->SetDescription(description);
    element->SetRawValue(value);
    element->SetDataType(dataType);
    element->SetMinimumLength(minLength);
    element->SetMaximumLength(maxLength);
    if (IsCompositeId(id)) {
      element->SetComposite(components, requirement, description);
      element->SetCompositeFlag();
    }
    ++addedCount_;
    FileElement(addedCount_, std::move(element));
    return 0;
  } catch (const std::exception& e) {
    if (lastAdded_ == added) lastAdded_ = nullptr;
    ErrorHandler(e, "CInternalComposite::AddDataElement");
    return codes::kAddElementFailed;
  }
}

CInternalDataElement* CInternalComposite::GetElementByKey(std::string_view id) {
  try {
    for (int32_t position = 0, end = elements_.End(); position < end; ++position) {
      CInternalDataElement* element = elements_.At(position);
      if (!element) {
        // A deferred element is made only when its id is the one asked for.
        const ElementPrototype* prototype = elements_.Pending(position);
        if (!prototype || !CompareNoCase(prototype->definition.id, id)) continue;
        element = Materialize(position);
      }
      if (element && CompareNoCase(element->GetElementId(), id)) {
        lastFoundIsComposite_ = element->IsComposite();
        return element;
      }
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalComposite::GetElementByKey");
  }
  return nullptr;
}

CInternalDataElement* CInternalComposite::GetElementByNum(int32_t position) {
  CInternalDataElement* element = elements_.At(position);
  if (!element && elements_.Pending(position)) element = Materialize(position);
  if (!element) return nullptr;
  lastFoundIsComposite_ = element->IsComposite();
  return element;
}

CInternalDataElement* CInternalComposite::FindDataElement(const ole::Variant& key) {
  if (IsStringKey(key)) return GetElementByKey(key.ToString());
  ole::Variant position;
  if (Failed(key.ChangeType(ole::VT_I4, &position))) return nullptr;
  return GetElementByNum(position.i4());
}

uint32_t CInternalComposite::GetElementId(const ole::Variant& key, const ole::Variant& componentKey,
                                          CInternalDataElement** out) {
  return Guarded("CInternalComposite::GetElementId", [&]() -> uint32_t {
    CInternalDataElement* element = nullptr;
    if (IsStringKey(key)) {
      element = GetElementByKey(key.ToString());
    } else {
      int32_t position = 0;
      if (uint32_t rc = VariantToLong(key, &position)) {
        InterchangeContext* to = engine_ ? engine_ : interchange_;
        return to ? to->ReportError(kSeverityError, "CInternalComposite::GetElementId", __FILE__, __LINE__, rc) : rc;
      }
      element = GetElementByNum(position);
    }
    if (!element) return codes::kElementNotFound;

    CInternalDataElement* component = nullptr;
    bool wantComponent = false;
    if (IsStringKey(componentKey)) {
      std::string name = componentKey.ToString();
      if (name.empty()) {
        if (element->IsComposite()) return codes::kElementNotFound;
      } else {
        if (!element->IsComposite() || !element->GetComposite()) return codes::kElementNotFound;
        wantComponent = true;
        element->GetComposite()->GetElementId(componentKey, ole::Variant(""), &component);
      }
    } else {
      int32_t position = 0;
      if (uint32_t rc = VariantToLong(componentKey, &position)) {
        InterchangeContext* to = engine_ ? engine_ : interchange_;
        return to ? to->ReportError(kSeverityError, "CInternalComposite::GetElementId", __FILE__, __LINE__, rc) : rc;
      }
      if (position < 1) {
        if (element->IsComposite()) return codes::kElementNotFound;
      } else {
        if (!element->IsComposite() || !element->GetComposite()) return codes::kElementNotFound;
        wantComponent = true;
        element->GetComposite()->GetElementId(componentKey, ole::Variant(""), &component);
      }
    }
    if (wantComponent) {
      if (!component) return 0;  // callers pass the element cleared and test it
      *out = component;
      return 0;
    }
    *out = element;
    return 0;
  });
}

void CInternalComposite::ClearDataElements() {
  try {
    elements_.clear();
    lastAdded_ = nullptr;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalComposite::ClearDataElements");
  }
}

// ---- CInternalCompositeElement ----

uint32_t CInternalCompositeElement::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                           std::string_view t1, std::string_view t2) {
  InterchangeContext* to = Reporter();
  if (!to) return 0;
  return to->ReportError(severity, method, __FILE__, line, code, t1, t2);
}

uint32_t CInternalCompositeElement::Initialize(CInternalComposite* owner, InterchangeContext* interchange,
                                               InterchangeContext* engine, std::string_view countText,
                                               std::string_view requirement) {
  owner_ = owner;
  interchange_ = interchange;
  engine_ = engine;
  countText_.assign(countText);
  requirement_.assign(requirement);
  return 0;
}

uint32_t CInternalCompositeElement::PopulateWithElements(const CompositeDefinition& definition) {
  return Guarded("CInternalCompositeElement::PopulateWithElements", [&]() -> uint32_t {
    int32_t n = 0;
    for (const ElementReference& reference : definition.components) {
      ++n;
      auto element = std::make_unique<CInternalDataElement>(engine_);
      element->Initialize(this, interchange_, engine_, reference.countDesc, reference.requirement);
      if (uint32_t rc = element->CopyFromDefElement(reference))
        return Report(kSeverityError, "CInternalCompositeElement::PopulateWithElements", __LINE__, rc);
      FileElement(n, std::move(element));
    }
    return 0;
  });
}

bool CInternalCompositeElement::IsDataExist() const {
  for (int32_t n = 1;; ++n) {
    const CInternalDataElement* element = elements_.At(n);
    if (!element) return false;
    if (element->GetValueLength() != 0) return true;
  }
}

uint32_t CInternalCompositeElement::Commit(std::string* out, uint32_t* outLength) {
  return Guarded("CInternalCompositeElement::Commit", [&]() -> uint32_t {
    TOLVEX_LOG2(kLogInfo, 0, "CInternalCompositeElement::Commit", "Committing composite element %s", compositeId_);
    out->clear();
    *outLength = 0;
    if (!IsDataExist() && (requirement_.empty() || requirement_[0] != 'M')) return codes::kNoValue;
    const std::string terminator(interchange_ ? interchange_->Delimiters().composite : std::string_view());
    std::string pending;
    uint32_t pendingLength = 0, length = 0, last = 0;
    bool hasData = false, failed = false;
    for (int32_t n = 1;; ++n) {
      CInternalDataElement* element = elements_.At(n);
      if (!element) break;
      std::string piece;
      uint32_t pieceLength = 0;
      last = element->Commit(&piece, &pieceLength, requirement_);
      if (last == 0) {
        out->append(pending);
        length += pendingLength;
        pending.clear();
        pendingLength = 0;
        if (n > 1) {
          out->append(terminator);
          length += static_cast<uint32_t>(terminator.size());
        }
        out->append(piece);
        length += pieceLength;
        hasData = true;
      } else if (last == codes::kNoValue) {
        if (n > 1) {
          pending.append(terminator);
          pendingLength += static_cast<uint32_t>(terminator.size());
        }
        pending.append(piece);
        pendingLength += pieceLength;
      } else {
        failed = true;
        break;
      }
    }
    if (failed) {
      // No partial text: the failed component's value would be lost.
      out->clear();
      uint32_t rc =
          Report(kSeverityError, "CInternalCompositeElement::Commit", __LINE__, codes::kComponentNotCommitted);
      return rc ? rc : codes::kComponentNotCommitted;
    }
    *outLength = length;
    return hasData ? 0 : last;
  });
}

uint32_t CInternalCompositeElement::CommitXml(std::string_view position, std::string* out, uint32_t* outLength) {
  return Guarded("CInternalCompositeElement::CommitXml", [&]() -> uint32_t {
    TOLVEX_LOG2(kLogInfo, 0, "CInternalCompositeElement::CommitXml", "Committing composite element %s", compositeId_);
    if (!IsDataExist() && (requirement_.empty() || requirement_[0] != 'M')) {
      *outLength = static_cast<uint32_t>(out->size());
      return codes::kNoValue;
    }
    std::string xml = "<Composite ";
    Attribute(&xml, "Pos", PadLeftZeros2(position), " ");
    Attribute(&xml, "ID", compositeId_, "  ");
    Attribute(&xml, "Description", description_, " ");
    xml.append(">");
    uint32_t last = 0;
    bool hasData = false, failed = false;
    for (int32_t n = 1;; ++n) {
      CInternalDataElement* element = elements_.At(n);
      if (!element) break;
      std::string piece;
      uint32_t pieceLength = 0;
      last = element->CommitXml(PositionKey(n), &piece, &pieceLength, requirement_);
      if (last == 0) {
        xml.append(piece);
        hasData = true;
      } else if (last != codes::kNoValue) {
        failed = true;
        break;
      }
    }
    xml.append("</Composite >");
    if (failed) {
      out->clear();
      *outLength = 0;
      uint32_t rc =
          Report(kSeverityError, "CInternalCompositeElement::CommitXml", __LINE__, codes::kComponentNotCommitted);
      return rc ? rc : codes::kComponentNotCommitted;
    }
    *out = std::move(xml);
    *outLength = static_cast<uint32_t>(out->size());
    return hasData ? 0 : last;
  });
}

uint32_t CInternalCompositeElement::FindComponent(const ole::Variant& key, CInternalDataElement** component,
                                                  const char* method) {
  *component = nullptr;
  if (IsStringKey(key)) {
    std::string id = key.ToString();
    *component = GetElementByKey(id);
    if (!*component) return Report(kSeverityError, method, __LINE__, codes::kComponentIdNotFound, id, compositeId_);
    return 0;
  }
  int32_t position = 0;
  if (uint32_t rc = VariantToLong(key, &position)) return Report(kSeverityError, method, __LINE__, rc);
  *component = GetElementByNum(position);
  if (!*component)
    return Report(kSeverityError, method, __LINE__, codes::kComponentPositionNotFound, std::to_string(position),
                  compositeId_);
  return 0;
}

uint32_t CInternalCompositeElement::GetElementValue(const ole::Variant& key, std::string* text) {
  return Guarded("CInternalCompositeElement::GetElementValue", [&]() -> uint32_t {
    text->clear();
    CInternalDataElement* component = nullptr;
    uint32_t rc = FindComponent(key, &component, "CInternalCompositeElement::GetElementValue");
    if (component) *text = component->GetValue();
    return component ? 0 : rc;
  });
}

uint32_t CInternalCompositeElement::SetValue(CInternalDataElement* component, const ole::Variant& value,
                                             int32_t length) {
  return component->AssignNewValue(value, length);
}

uint32_t CInternalCompositeElement::SetElementValue(const ole::Variant& key, const ole::Variant& value,
                                                    int32_t length) {
  return Guarded("CInternalCompositeElement::SetElementValue", [&]() -> uint32_t {
    CInternalDataElement* component = nullptr;
    uint32_t rc = FindComponent(key, &component, "CInternalCompositeElement::SetElementValue");
    if (!component) return rc;
    return SetValue(component, value, length);
  });
}

ole::Variant CInternalCompositeElement::GetDataElementValue(const ole::Variant& key) {
  std::string text;
  if (GetElementValue(key, &text) != 0) return ole::Variant();
  return ole::Variant(text);
}

bool CInternalCompositeElement::SetDataElementValue(const ole::Variant& key, const ole::Variant& value) {
  try {
    return SetElementValue(key, value, -1) == 0;
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalDataSegment::SetDataElementValue");
    throw ole::DispatchException(codes::kGeneralException,
                                 "General exception in CInternalDataSegment::SetDataElementValue");
  }
}

bool CInternalComposite::MadeElementsKept() const {
  if (!elements_.OnlyDeferred()) return false;
  bool kept = true;
  elements_.EachHeld([&](int32_t, const CInternalDataElement* element) { kept = kept && element->FacadeCount() == 0; });
  return kept;
}

void CInternalComposite::RemakeMadeElements() {
  lastAdded_ = nullptr;
  elements_.EachHeld([&](int32_t position, CInternalDataElement* element) {
    const ElementPrototype* prototype = elements_.PrototypeAt(position);
    if (!prototype) return;
    element->MakeAnewFrom(this, interchange_, engine_, *prototype);
    element->KnowDefinition(prototype->source, elements_.Guide(), elements_.Generation());
  });
}

}  // namespace tolvex::engine
