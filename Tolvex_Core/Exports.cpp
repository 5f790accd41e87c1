// The exported functions of the translation core.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "Tolvex_Core/Manager.h"
#include "Tolvex_Core/TolvexCore.h"
#include "Tolvex_Core/TranslateText.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"

namespace tolvex::core {
namespace {

static_assert(sizeof(void*) == 8, "translator handles carry a 32-bit slot and a 32-bit generation");

// The slots of live translators: a handle is a slot number (from 1, low 32
// bits) and the slot's generation (high 32 bits), so a handle that was ended
// (or never made) is refused without touching memory. A slot keeps the handle
// of its live translator; without one its low 32 bits are zero (the
// generation stays in the high ones), which no handle has. They live as long
// as the library's image, so that a lookup needs nothing but the handle; it
// takes no lock: a translator is used by one thread at a time.
struct TranslatorSlot {
  std::atomic<uint64_t> handle{0};
  std::atomic<CTranslator*> ptr{nullptr};
};
constexpr uint32_t kTranslatorSlots = 65536;  // live translators at one time
TranslatorSlot gTranslatorSlots[kTranslatorSlots];

// Live translators: the slots in use and the free ones.
class TranslatorTable {
 public:
  void* Add(CTranslator* t) {
    std::lock_guard<std::mutex> lock(m_);
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (next_ >= kSlots) return nullptr;
      index = next_++;
    }
    Slot& s = gTranslatorSlots[index];
    uint32_t gen = static_cast<uint32_t>(s.handle.load(std::memory_order_relaxed) >> 32) + 1;
    if (gen == 0) gen = 1;
    const uint64_t handle = (static_cast<uint64_t>(gen) << 32) | (static_cast<uint64_t>(index) + 1);
    s.ptr.store(t, std::memory_order_relaxed);
    s.handle.store(handle, std::memory_order_release);
    return reinterpret_cast<void*>(handle);
  }

  static CTranslator* Find(void* handle) {
    CTranslator* t = nullptr;
    return Lookup(handle, t) ? t : nullptr;
  }
  // The translator of a live handle (a slot that holds the handle always has one).
  static bool Lookup(void* handle, CTranslator*& t) {
    const Slot* s = SlotOf(handle);
    if (!s) return false;
    t = s->ptr.load(std::memory_order_acquire);
    return true;
  }

  bool Empty() {
    std::lock_guard<std::mutex> lock(m_);
    return free_.size() == next_;
  }

  CTranslator* Remove(void* handle) {
    std::lock_guard<std::mutex> lock(m_);
    Slot* s = const_cast<Slot*>(SlotOf(handle));
    if (!s) return nullptr;
    CTranslator* t = s->ptr.load(std::memory_order_relaxed);
    s->handle.store(s->handle.load(std::memory_order_relaxed) & ~uint64_t{0xFFFFFFFF}, std::memory_order_release);
    s->ptr.store(nullptr, std::memory_order_release);
    free_.push_back(static_cast<uint32_t>(s - gTranslatorSlots));
    return t;
  }

 private:
  static constexpr uint32_t kSlots = kTranslatorSlots;
  using Slot = TranslatorSlot;

  static const Slot* SlotOf(void* handle) {
    uint64_t v = reinterpret_cast<uint64_t>(handle);
    // Slot numbers start at 1: a handle whose low 32 bits are zero is out of range.
    uint32_t index = static_cast<uint32_t>(v) - 1u;
    if (index >= kSlots) return nullptr;
    const Slot& s = gTranslatorSlots[index];
    if (s.handle.load(std::memory_order_acquire) != v) return nullptr;
    return &s;
  }

  std::mutex m_;
  std::vector<uint32_t> free_;
  uint32_t next_ = 0;
};

// Made when the library loads. Freed when it unloads with no translator left;
// a translator still open keeps it, since its owner may still close it.
TranslatorTable* gTranslators = new TranslatorTable;
inline TranslatorTable& Translators() {
  if (!gTranslators) gTranslators = new TranslatorTable;  // called after unloading began
  return *gTranslators;
}
__attribute__((destructor)) void ReleaseTranslatorTable() {
  if (gTranslators && gTranslators->Empty()) {
    delete gTranslators;
    gTranslators = nullptr;
  }
}

const char kEmpty[] = "";

void* Text(const char* p) { return const_cast<char*>(p); }

// Element or component field by kind (1 to 10); position is its number.
void* ElementField(CSegmentRecord& record, CElementRecord& e, int32_t kind, int32_t position) {
  switch (kind) {
    case 2: return Text(CSegmentRecord::PositionText(e, static_cast<size_t>(position)));
    case 3: return Text(record.Text(e.value));
    case 7: return &e.valueLength;
    case 8:
    case 9: return record.zero();
    case 10: return &e.componentCount;
    default: return Text(kEmpty);
  }
}

int HandOut(CTranslator* t, int which, const CToken* token, const std::string& (CToken::*field)() const,
            const char** out) {
  CTranslator::TextBuffer& b = t->textBuffer(which);
  if (!token) {
    b.text.clear();
    b.token = nullptr;
    b.stamp = 0;  // no tokenizer's
  } else if (b.token != token || b.stamp != token->stamp()) {
    const std::string& text = (token->*field)();
    b.text.assign(text, 0, std::min<size_t>(text.size(), 9999));
    b.token = token;
    b.stamp = token->stamp();
  }
  *out = b.text.c_str();
  return kOk;
}

int CopyName(const std::string& name, char* fileName260) {
  if (!tolvex::CopyToBuffer(name, fileName260, 260)) return kNoTempName;
  return kOk;
}

}  // namespace
}  // namespace tolvex::core

using namespace tolvex::core;

#define TOLVEX_TRANSLATOR(h) \
  CTranslator* t;            \
  if (!TranslatorTable::Lookup(h, t)) return TOLVEX_CORE_NULL_HANDLE;

namespace {
// A delimiter text taken anew (kept out of line: the usual case needs no
// stack frame).
__attribute__((noinline)) int HandOutDelimiter(CTranslator* t, const char** text, int which,
                                               const std::string& (CToken::*field)() const) {
  try {
    return HandOut(t, which, t->text().current(), field, text);
  } catch (...) {
    *text = kEmpty;
    return kException;
  }
}

int Delimiter(void* h, const char** text, int which, const std::string& (CToken::*field)() const) {
  TOLVEX_TRANSLATOR(h);
  if (!text) return TOLVEX_CORE_NULL_HANDLE;
  // Asked for after every segment, changed rarely: the text handed out last
  // (the stamp, unique in the process, names the tokenizer too).
  const CTranslator::TextBuffer& last = t->textBuffer(which);
  if (last.stamp == t->text().currentStamp()) {  // never without a tokenizer
    *text = last.text.c_str();
    return kOk;
  }
  return HandOutDelimiter(t, text, which, field);
}
}  // namespace

namespace {
// An Assign* export past its quick test (kept out of line: the usual case
// needs no stack frame).
__attribute__((noinline)) int AssignDelimiter(CTranslator* t, const char* text,
                                              bool (CTranslateText::*unchanged)(const char*) const,
                                              void (CTranslateText::*assign)(std::string_view)) {
  if (text && (t->text().*unchanged)(text)) return kOk;
  try {
    (t->text().*assign)(text ? text : "");
    return kOk;
  } catch (...) {
    return kException;
  }
}

// The rarer cases of Translate_NoMoreSegments, Translate_GetProgress and
// Translate_IsProgressChanged (kept out of line: the usual ones need no
// stack frame).
__attribute__((noinline)) int NoMoreSegmentsInFull(CTranslator* t, int32_t* result) {
  try {
    *result = t->text().NoMoreSegments() ? 1 : 0;
    return kOk;
  } catch (...) {
    *result = 1;
    return kException;
  }
}

__attribute__((noinline)) int ProgressInFull(CTranslator* t, int32_t* r) {
  *r = t->text().GetProgress();
  return kOk;
}

__attribute__((noinline)) int ProgressChangedInFull(CTranslator* t, int32_t* r) {
  *r = t->text().IsProgressChanged() ? 1 : 0;
  return kOk;
}

int ExportBlock(CToken* token, int32_t count, char* fileName260) {
  if (!fileName260) return TOLVEX_CORE_NULL_HANDLE;
  fileName260[0] = '\0';
  if (!token) return kException;
  try {
    std::string name;
    int32_t r = token->file().ExportHugeBlock(count, name);
    if (!name.empty()) {
      int32_t copied = CopyName(name, fileName260);
      if (copied != kOk) tolvex::RemoveFile(name);  // a name that does not fit never reaches the caller
      if (r == kOk) r = copied;
    }
    return r;
  } catch (...) {
    return kException;
  }
}
}  // namespace

namespace {
// SegmentInfo's other queries, from the record handed out last.
__attribute__((noinline)) int SegmentField(CTranslator* t, int32_t type, void** out, int32_t elementPosition,
                                           int32_t kind, int32_t componentPosition, int32_t componentKind) {
  *out = nullptr;
  CSegmentRecord* r = t->record();
  if (type == TOLVEX_SEGINFO_ELEMENT) {
    if (kind < 1 || kind > 11) return TOLVEX_CORE_BAD_SELECTOR;
    if (!r) return kOk;
    CElementRecord* e = r->Element(elementPosition);
    if (!e) return kOk;
    if (kind == TOLVEX_ELEMENT_VALUE) {
      *out = Text(r->Text(e->value));
    } else if (kind == TOLVEX_ELEMENT_COMPONENT_COUNT) {
      *out = &e->componentCount;
    } else if (kind != TOLVEX_ELEMENT_COMPONENT) {
      *out = ElementField(*r, *e, kind, elementPosition);
    } else if (componentKind >= 1 && componentKind <= 10) {
      if (CElementRecord* c = r->Component(*e, componentPosition))
        *out = ElementField(*r, *c, componentKind, componentPosition);
    }
    return kOk;
  }
  if (type < 1 || type > 9) return TOLVEX_CORE_BAD_SELECTOR;
  if (!r) return kOk;
  switch (type) {
    case TOLVEX_SEGINFO_TAG: *out = Text(r->tag()); break;
    case TOLVEX_SEGINFO_RESERVED: *out = r->reserved(); break;
    case TOLVEX_SEGINFO_TERMINATOR: *out = Text(r->terminator()); break;
    case TOLVEX_SEGINFO_SEPARATOR: *out = Text(r->separator()); break;
    case TOLVEX_SEGINFO_RAW: *out = Text(r->raw()); break;
    case TOLVEX_SEGINFO_ORDINAL: *out = r->ordinal(); break;
    case TOLVEX_SEGINFO_COUNT: *out = r->elementCountScratch(); break;
    case TOLVEX_SEGINFO_STATUS: *out = r->status(); break;
    default: break;
  }
  return kOk;
}

// SegmentField with the component position (high 32 bits) and kind (low 32
// bits) in one word.
__attribute__((noinline)) int SegmentFieldOf(CTranslator* t, int32_t type, void** out, int32_t elementPosition,
                                             int32_t kind, uint64_t component) {
  return SegmentField(t, type, out, elementPosition, kind, static_cast<int32_t>(component >> 32),
                      static_cast<int32_t>(component & 0xFFFFFFFFu));
}

}  // namespace

extern "C" {

// ---- frame ----

int InitDLL(void* callerModule) {
  try {
    SetCallerModule(callerModule);
    return Manager().Initialize(tolvex::ThisModule()) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int TermDLL(void) {
  try {
    Manager().Terminate();
  } catch (...) {
  }
  return 1;
}

int EngineInstance(void** instance, int32_t context) {
  if (!instance) return TOLVEX_CORE_NULL_HANDLE;
  try {
    *instance = new CEngineInstance(context);
  } catch (...) {
    *instance = nullptr;
  }
  return kOk;
}

int EngineTerminate(void* instance) {
  if (!IsLiveEngine(instance)) return TOLVEX_CORE_NULL_HANDLE;
  try {
    delete static_cast<CEngineInstance*>(instance);
  } catch (...) {
  }
  return kOk;
}

// ---- translators ----

int Translate_Init(void* instance, void** h) {
  if (!h) return TOLVEX_CORE_NULL_HANDLE;
  *h = nullptr;
  if (!IsLiveEngine(instance)) return TOLVEX_CORE_NULL_HANDLE;
  try {
    auto* engine = static_cast<CEngineInstance*>(instance);
    auto* t = new CTranslator(engine);
    void* handle = Translators().Add(t);
    if (!handle) {
      delete t;
      return kOutOfMemory;
    }
    engine->translatorCount().fetch_add(1);
    *h = handle;
    return kOk;
  } catch (...) {
    return kOutOfMemory;
  }
}

int Translate_End(void* instance, void* h) {
  if (!IsLiveEngine(instance) || !Translators().Find(h)) return TOLVEX_CORE_NULL_HANDLE;
  try {
    CTranslator* t = Translators().Remove(h);
    if (!t) return TOLVEX_CORE_NULL_HANDLE;
    t->text().CloseAll();
    CEngineInstance* engine = IsLiveEngine(t->engine()) ? t->engine() : static_cast<CEngineInstance*>(instance);
    engine->translatorCount().fetch_sub(1);
    delete t;
    return kOk;
  } catch (...) {
    return kException;
  }
}

int Translate_Open(void* h, const char* path) {
  TOLVEX_TRANSLATOR(h);
  try {
    return t->text().Open(path ? path : "");
  } catch (const CZException& e) {
    return e.code();
  } catch (...) {
    return kException;
  }
}

int Translate_Close(void* h) {
  TOLVEX_TRANSLATOR(h);
  t->text().Close();
  return kOk;
}

int Translate_Setup(void* h, int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount,
                    int32_t headerTailLength, int32_t stripCRLF) {
  TOLVEX_TRANSLATOR(h);
  return t->text().Setup(x12HeaderSwitch, headerLength, headerSeparatorCount, headerTailLength, stripCRLF);
}

void Translate_StripCRLF(void* h, int32_t flag) {
  if (CTranslator* t = Translators().Find(h)) t->text().SetStrip(flag);
}

int Translate_SetProgressStep(void* h, int32_t step) {
  TOLVEX_TRANSLATOR(h);
  t->text().SetProgressStep(step);
  return kOk;
}

int Translate_AssignAgencyCode(void* h, int32_t agency) {
  TOLVEX_TRANSLATOR(h);
  t->text().AssignAgency(agency);
  return kOk;
}

int Translate_AssignDataElementTerminator(void* h, const char* text) {
  TOLVEX_TRANSLATOR(h);
  if (text && t->text().ElementSeparatorAgreed(text)) return kOk;
  return AssignDelimiter(t, text, &CTranslateText::ElementSeparatorUnchanged, &CTranslateText::AssignElementSeparator);
}

int Translate_AssignDataSegmentTerminator(void* h, const char* text) {
  TOLVEX_TRANSLATOR(h);
  if (text && t->text().SegmentTerminatorAgreed(text)) return kOk;
  return AssignDelimiter(t, text, &CTranslateText::SegmentTerminatorUnchanged,
                         &CTranslateText::AssignSegmentTerminator);
}

int Translate_AssignCompositeTerminator(void* h, const char* text) {
  TOLVEX_TRANSLATOR(h);
  if (text && t->text().CompositeSeparatorAgreed(text)) return kOk;
  return AssignDelimiter(t, text, &CTranslateText::CompositeSeparatorUnchanged,
                         &CTranslateText::AssignCompositeSeparator);
}

int Translate_AssignReleaseIndicator(void* h, const char* text) {
  TOLVEX_TRANSLATOR(h);
  if (text && t->text().ReleaseIndicatorAgreed(text)) return kOk;
  return AssignDelimiter(t, text, &CTranslateText::ReleaseIndicatorUnchanged, &CTranslateText::AssignReleaseIndicator);
}

int Translate_AssignDecimalNotation(void* h, const char* text) {
  TOLVEX_TRANSLATOR(h);
  if (text && t->text().DecimalNotationAgreed(text)) return kOk;
  return AssignDelimiter(t, text, &CTranslateText::DecimalNotationUnchanged, &CTranslateText::AssignDecimalNotation);
}

int Translate_GetAgencyCode(void* h, const char** text) {
  TOLVEX_TRANSLATOR(h);
  if (!text) return TOLVEX_CORE_NULL_HANDLE;
  try {
    return HandOut(t, 0, t->text().base(), &CToken::agencyText, text);
  } catch (...) {
    *text = kEmpty;
    return kException;
  }
}

int Translate_GetElementTerminator(void* h, const char** text) {
  return Delimiter(h, text, 1, &CToken::elementSeparator);
}
int Translate_GetSegmentTerminator(void* h, const char** text) {
  return Delimiter(h, text, 2, &CToken::segmentTerminator);
}
int Translate_GetCompositeTerminator(void* h, const char** text) {
  return Delimiter(h, text, 3, &CToken::compositeSeparator);
}
int Translate_GetReleaseIndicator(void* h, const char** text) {
  return Delimiter(h, text, 4, &CToken::releaseIndicator);
}
int Translate_GetDecimalIndicator(void* h, const char** text) {
  return Delimiter(h, text, 5, &CToken::decimalNotation);
}

int Translate_Reset(void* h) {
  TOLVEX_TRANSLATOR(h);
  try {
    return t->text().Reset();
  } catch (...) {
    return kException;
  }
}

int Translate_NoMoreSegments(void* h, int32_t* result) {
  TOLVEX_TRANSLATOR(h);
  if (!result) return TOLVEX_CORE_NULL_HANDLE;
  if (t->text().SegmentsAhead()) {
    *result = 0;
    return kOk;
  }
  return NoMoreSegmentsInFull(t, result);
}

int Translate_GetNextSegment(void* h, const char* version) {
  TOLVEX_TRANSLATOR(h);
  return t->GetNextSegment(version);
}

int SegmentInfo(void* h, int32_t type, void** out, int32_t elementPosition, int32_t kind, int32_t componentPosition,
                int32_t componentKind) {
  // The queries the engine makes for every segment, element and component
  // are answered here without a call; every other one goes on to the full
  // routine.
  CTranslator* t;
  if (!TranslatorTable::Lookup(h, t) || !out) return TOLVEX_CORE_NULL_HANDLE;
  // Elements first: they are asked for most.
  if (type == TOLVEX_SEGINFO_ELEMENT) {
    const size_t i = static_cast<uint32_t>(elementPosition) - 1u;  // below 1: out of range
    if (i < t->elementsHeld()) {
      CSegmentRecord& r = t->recordHeld();
      CElementRecord& e = t->elementHeld(i);
      if (kind == TOLVEX_ELEMENT_VALUE) {
        *out = Text(r.Text(e.value));
        return kOk;
      }
      if (kind == TOLVEX_ELEMENT_COMPONENT_COUNT) {
        *out = &e.componentCount;
        return kOk;
      }
      // Only a composite has components.
      const uint32_t c = static_cast<uint32_t>(componentPosition) - 1u;
      if (kind == TOLVEX_ELEMENT_COMPONENT && c < static_cast<uint32_t>(e.componentCount) &&
          componentKind == TOLVEX_ELEMENT_VALUE) {
        *out = Text(r.Text(r.ComponentAt(e.firstComponent + c).value));
        return kOk;
      }
    }
  } else if (t->hasRecord()) {
    CSegmentRecord& r = t->recordHeld();
    switch (type) {
      case TOLVEX_SEGINFO_TAG: *out = Text(r.tag()); return kOk;
      case TOLVEX_SEGINFO_RESERVED: *out = r.reserved(); return kOk;
      case TOLVEX_SEGINFO_TERMINATOR: *out = Text(r.terminator()); return kOk;
      case TOLVEX_SEGINFO_SEPARATOR: *out = Text(r.separator()); return kOk;
      case TOLVEX_SEGINFO_RAW: *out = Text(r.raw()); return kOk;
      case TOLVEX_SEGINFO_ORDINAL: *out = r.ordinal(); return kOk;
      case TOLVEX_SEGINFO_COUNT: *out = r.elementCountScratch(); return kOk;
      case TOLVEX_SEGINFO_STATUS: *out = r.status(); return kOk;
      default: break;
    }
  }
  // The component position and kind go on in one register: no argument
  // is passed on the stack, so none is read or written on the way here.
  return SegmentFieldOf(
      t, type, out, elementPosition, kind,
      static_cast<uint64_t>(static_cast<uint32_t>(componentPosition)) << 32 | static_cast<uint32_t>(componentKind));
}

int Translate_GetSegmentLayout(void* h, const TolvexSegmentLayout** layout) {
  TOLVEX_TRANSLATOR(h);
  if (!layout) return TOLVEX_CORE_NULL_HANDLE;
  try {
    *layout = t->Layout();
    return kOk;
  } catch (...) {
    *layout = nullptr;
    return kOutOfMemory;
  }
}

int Translate_StandardVersion(void* h, char* dest30) {
  TOLVEX_TRANSLATOR(h);
  if (!dest30) return TOLVEX_CORE_NULL_HANDLE;
  std::memcpy(dest30, t->version(), 30);
  dest30[29] = '\0';
  return kOk;
}

int Translate_IsOpen(void* h, int32_t* r) {
  TOLVEX_TRANSLATOR(h);
  if (!r) return TOLVEX_CORE_NULL_HANDLE;
  CToken* c = t->text().current();
  *r = c && c->file().IsOpen() ? 1 : 0;
  return kOk;
}

int Translate_IsBinaryExists(void* h, int32_t* r) {
  TOLVEX_TRANSLATOR(h);
  if (!r) return TOLVEX_CORE_NULL_HANDLE;
  *r = 0;
  return kOk;
}

int Translate_GetProgress(void* h, int32_t* r) {
  TOLVEX_TRANSLATOR(h);
  if (!r) return TOLVEX_CORE_NULL_HANDLE;
  if (t->text().ProgressKept(*r)) return kOk;
  return ProgressInFull(t, r);
}

int Translate_IsProgressChanged(void* h, int32_t* r) {
  TOLVEX_TRANSLATOR(h);
  if (!r) return TOLVEX_CORE_NULL_HANDLE;
  if (t->text().depth() == 1) {
    *r = t->text().IsProgressChanged() ? 1 : 0;  // one tokenizer: answered in place
    return kOk;
  }
  return ProgressChangedInFull(t, r);
}

int Translate_ExportCurrentBlock(void* h, int32_t count, char* fileName260) {
  TOLVEX_TRANSLATOR(h);
  return ExportBlock(t->text().current(), count, fileName260);
}

int Translate_ExportHugeBlock(void* h, int32_t count, char* fileName260) {
  TOLVEX_TRANSLATOR(h);
  return ExportBlock(t->text().base(), count, fileName260);
}

int Translate_ExportSmallBlock(void* h, int32_t count, const char* path) {
  TOLVEX_TRANSLATOR(h);
  if (!path) return TOLVEX_CORE_NULL_HANDLE;
  CToken* c = t->text().current();
  if (!c) return kException;
  return c->file().ExportSmallBlock(count, path);
}

int Translate_SetText(void* h, const char* path) {
  TOLVEX_TRANSLATOR(h);
  try {
    return t->text().SetText(path ? path : "");
  } catch (const CZException& e) {
    return e.code();
  } catch (...) {
    return kException;
  }
}

}  // extern "C"
