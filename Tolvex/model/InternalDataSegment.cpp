#include "Tolvex/model/InternalDataSegment.h"

#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Tolvex/TempStorage/TempStream.h"
#include "Tolvex/frame/Codes.h"
#include "Tolvex/frame/General.h"
#include "Tolvex/model/InternalDataSegments.h"
#include "Tolvex/validation/InternalRelations.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/ole/dispatch.h"

namespace tolvex::engine {

namespace {

constexpr const char* kXmlTag = "SegmentRef";

}  // namespace

// The elements' pieces of the segment, built before anything is written:
// the tag, then each piece after the separator, in one string, and where
// each ends. The EDI text's separator is the element terminator, so the
// text up to the last piece with data is the segment's text as it is.
struct CInternalDataSegment::Entries {
  struct Piece {
    size_t end = 0;
    bool empty = true;
  };
  std::string text;
  std::string separator;  // between pieces in text (none for XML)
  std::vector<Piece> pieces;
  // Pieces with binary data, appended from the element's file.
  std::vector<std::pair<size_t, std::string>> binaries;
  std::string room;     // for the piece at hand
  std::string written;  // the segment's text when it goes to its sink in one piece
  // The pieces go into the sink's own text from base on instead of text.
  std::string* into = nullptr;
  size_t base = 0;
  std::string* filling = &text;  // into or text

  std::string& Text() { return *filling; }
  // Empty, the pieces going into sink's text from its end (none: text).
  void Clear(std::string* sinkText) {
    into = sinkText;
    filling = into ? into : &text;
    base = into ? into->size() : 0;
    text.clear();
    pieces.clear();
    binaries.clear();
  }
  // The pieces made in the sink's text move into text, the sink's text as it was.
  void TakeBack() {
    if (!into) return;
    text.assign(*into, base);
    into->resize(base);
    for (Piece& piece : pieces) piece.end -= base;
    into = nullptr;
    filling = &text;
    base = 0;
  }
  // A piece begins: after the separator unless it is the tag.
  void Open() {
    if (pieces.empty() || separator.empty()) return;
    if (separator.size() == 1)
      Text().push_back(separator[0]);
    else
      Text().append(separator);
  }
  // The piece at hand ends where text ends.
  void Close(bool empty) { pieces.push_back({Text().size(), empty}); }
  void Add(std::string_view piece, bool empty) {
    Open();
    if (!piece.empty()) Text().append(piece);
    Close(empty);
  }
  size_t size() const { return pieces.size(); }
  bool Empty(size_t at) const { return pieces[at].empty; }
  std::string_view At(size_t at) const {
    const size_t begin = at == 0 ? base : pieces[at - 1].end + separator.size();
    return std::string_view(into ? *into : text).substr(begin, pieces[at].end - begin);
  }
  const std::string* Binary(size_t at) const {
    for (const auto& [position, file] : binaries)
      if (position == at) return &file;
    return nullptr;
  }
};

namespace {

// Room for one commit's pieces, kept from one segment's commit to the next.
// A commit that finds it taken (one nested in a report's event, or on
// another thread) makes room of its own.
template <class Pieces>
class PiecesLease {
 public:
  PiecesLease() : kept_(Slot().busy.exchange(true, std::memory_order_acquire) ? nullptr : &Slot().pieces) {}
  ~PiecesLease() {
    if (!kept_) return;
    // A large segment's room is not kept.
    constexpr size_t kMostKept = 64 * 1024;
    if (kept_->text.capacity() > kMostKept) kept_->text = std::string();
    if (kept_->written.capacity() > kMostKept) kept_->written = std::string();
    Slot().busy.store(false, std::memory_order_release);
  }
  PiecesLease(const PiecesLease&) = delete;
  PiecesLease& operator=(const PiecesLease&) = delete;
  Pieces& operator*() { return kept_ ? *kept_ : own_; }

 private:
  struct Kept {
    std::atomic<bool> busy{false};
    Pieces pieces;
  };
  static Kept& Slot() {
    static Kept kept;
    return kept;
  }
  Pieces* kept_;
  Pieces own_;
};

}  // namespace

uint32_t CInternalDataSegment::Report(int32_t severity, const char* method, int32_t line, uint32_t code,
                                      std::string_view t1, std::string_view t2, std::string_view t3) {
  InterchangeContext* r = Reporter();
  return r ? r->ReportError(severity, method, __FILE__, line, code, t1, t2, t3) : codes::MessageNumber(code);
}

uint32_t CInternalDataSegment::Initialize(CInternalDataSegments* holder, InterchangeContext* interchange,
                                          InterchangeContext* engine, std::string_view occurrence,
                                          std::string_view listPosition) {
  holder_ = holder;
  SetContext(interchange, engine);
  occurrence_.assign(occurrence);
  listPosition_.assign(listPosition);
  return 0;
}

bool CInternalDataSegment::Recycle() {
  if (FacadeCount() != 0) return false;
  ClearDataElements();
  addedCount_ = 0;
  populatedFrom_ = nullptr;
  segmentId_.clear();
  description_.clear();
  ResetAllButElements();
  return true;
}

bool CInternalDataSegment::RecycleKeepingElements() {
  if (FacadeCount() != 0) return false;
  if (!populatedFrom_ || !MadeElementsKept()) return Recycle();
  // The id and description stay for TakeUpAgain to find them the same.
  ResetAllButElements();
  return true;
}

void CInternalDataSegment::ResetAllButElements() {
  engine_ = interchange_ = nullptr;
  owner_ = nullptr;
  lastFoundIsComposite_ = 0;
  locked_ = noStep_ = 0;
  holder_ = nullptr;
  occurrence_.assign("0");
  step_.Clear();
  segmentBuffer_.clear();
  listPosition_.assign("0");
  handle_ = 0;
}

bool CInternalDataSegment::TakeUpAgain(const SegmentDefinition& definition) {
  GuidelineLookup* guide = interchange_ ? interchange_->Guideline() : nullptr;
  const uint64_t generation = guide ? guide->Generation() : 0;
  // The kept elements stand for every position of the definition, made from
  // the prototypes confirmed under this generation of this guideline.
  if (populatedFrom_ != &definition || generation == 0 || elements_.Guide() != guide ||
      elements_.Generation() != generation || !elements_.OnlyDeferred() ||
      static_cast<size_t>(elements_.End() - 1) != definition.elements.size() ||
      addedCount_ != static_cast<int32_t>(definition.elements.size())) {
    ClearDataElements();
    addedCount_ = 0;
    populatedFrom_ = nullptr;
    segmentId_.clear();
    description_.clear();
    return false;
  }
  if (segmentId_ != definition.id) segmentId_ = definition.id;
  if (description_ != definition.description) description_ = definition.description;
  TOLVEX_LOG2(kLogInfo, 0, "CInternalDataSegment::PopulateWithElements", "Populating data segment.  Segment ID = %s",
              segmentId_);
  RemakeMadeElements();
  return true;
}

namespace {

bool SameDefinition(const ElementDefinition& a, const ElementDefinition& b) {
  return a.minLength == b.minLength && a.maxLength == b.maxLength && SameShortText(a.id, b.id) &&
         SameShortText(a.dataType, b.dataType) && a.description == b.description;
}

// Whether a prototype stands for the element a reference and its looked-up
// definition make (compared by content: a definition may have been replaced
// at the same address).
bool Describes(const ElementPrototype& p, const ElementReference& ref, const ElementDefinition& entry) {
  return p.source == &entry && SameShortText(p.countDesc, ref.countDesc) &&
         SameShortText(p.requirement, ref.requirement) && SameDefinition(p.definition, entry);
}

ElementPrototype MakePrototype(const ElementReference& ref, const ElementDefinition& entry) {
  ElementPrototype p;
  p.countDesc = ref.countDesc;
  p.requirement = ref.requirement;
  p.countText = PadLeftZeros2(ref.countDesc);
  p.source = &entry;
  p.definition = entry;
  return p;
}

// The prototypes last made for each segment definition, shared by every
// interchange of the process; guide, generation and count: the guideline
// and its generation under which the prototype was found to stand for the
// definition's first count elements, all simple (none: not found so).
struct KeptPrototype {
  std::shared_ptr<const SegmentPrototype> prototype;
  const GuidelineLookup* guide = nullptr;
  uint64_t generation = 0;
  int32_t count = 0;
};

class PrototypeCache {
 public:
  KeptPrototype Find(const SegmentDefinition* definition) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = kept_.find(definition);
    return it == kept_.end() ? KeptPrototype{} : it->second;
  }
  void Keep(const SegmentDefinition* definition, KeptPrototype prototype) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (kept_.size() >= kMostKept && !kept_.count(definition)) kept_.clear();
    kept_[definition] = std::move(prototype);
  }

 private:
  static constexpr size_t kMostKept = 1024;
  std::mutex mutex_;
  std::unordered_map<const SegmentDefinition*, KeptPrototype> kept_;
};

PrototypeCache& Prototypes() {
  static PrototypeCache cache;
  return cache;
}

}  // namespace

uint32_t CInternalDataSegment::PopulateWithElements(const SegmentDefinition& definition) {
  const char* method = "CInternalDataSegment::PopulateWithElements";
  return Guarded("CInternalDataElement::PopulateWithElements", [&]() -> uint32_t {
    populatedFrom_ = &definition;
    segmentId_ = definition.id;
    description_ = definition.description;
    TOLVEX_LOG2(kLogInfo, 0, method, "Populating data segment.  Segment ID = %s", segmentId_);
    GuidelineLookup* guide = interchange_ ? interchange_->Guideline() : nullptr;
    // The simple elements up to the first composite are deferred: each is
    // made from its prototype when first reached. The prototypes kept for
    // the definition serve while they describe what the lookups give; once
    // found to, they serve without the lookups while the guideline's
    // generation stays the same.
    KeptPrototype kept = Prototypes().Find(&definition);
    const uint64_t generation = guide ? guide->Generation() : 0;
    std::shared_ptr<SegmentPrototype> fresh;
    int32_t deferred = 0;
    // Only a segment without elements defers (a population files over any).
    bool deferring = elements_.size() == 0 && elements_.End() <= 1;
    size_t from = 0;
    if (deferring && generation != 0 && kept.prototype && kept.guide == guide && kept.generation == generation &&
        kept.count > 0) {
      DeferElements(kept.prototype, kept.count, guide, generation);
      addedCount_ = kept.count;
      deferring = false;
      from = static_cast<size_t>(kept.count);
    }
    // The elements deferred so far stand filed; rc passes through. whole:
    // the run of simple elements ended at a composite or the definition's end.
    auto defer = [&](uint32_t rc, bool whole) {
      if (!deferring) return rc;
      deferring = false;
      if (deferred == 0) return rc;
      if (fresh) kept.prototype = fresh;
      const bool confirmed = whole && generation != 0 && guide->Generation() == generation;
      if (fresh || confirmed)
        Prototypes().Keep(&definition, {kept.prototype, confirmed ? guide : nullptr, confirmed ? generation : 0,
                                        confirmed ? deferred : 0});
      // Every source was looked up in this population.
      const bool current = generation != 0 && guide->Generation() == generation;
      DeferElements(kept.prototype, deferred, current ? guide : nullptr, current ? generation : 0);
      return rc;
    };
    for (size_t i = from; i < definition.elements.size(); ++i) {
      const ElementReference& ref = definition.elements[i];
      const int32_t n = static_cast<int32_t>(i) + 1;
      const bool composite = IsCompositeId(ref.elementId);
      if (deferring && !composite) {
        if (!guide) return defer(Report(kSeverityError, method, __LINE__, codes::kGuideNoTable), false);
        const ElementDefinition* entry = nullptr;
        if (uint32_t rc = guide->LookupElement(ref.elementId, entry); rc != 0) return defer(rc, false);
        if (!entry) return defer(Report(kSeverityError, method, __LINE__, codes::kSegmentElementNotInTable), false);
        const auto at = i;
        const SegmentPrototype* held = kept.prototype.get();
        if (!fresh && !(held && at < held->elements.size() && Describes(held->elements[at], ref, *entry))) {
          fresh = std::make_shared<SegmentPrototype>();
          fresh->elements.reserve(definition.elements.size());
          if (held) fresh->elements.assign(held->elements.begin(), held->elements.begin() + static_cast<ptrdiff_t>(at));
        }
        if (fresh) fresh->elements.push_back(MakePrototype(ref, *entry));
        deferred = n;
        addedCount_ = n;
        continue;
      }
      defer(0, true);
      // The element table holds the simple elements; a composite's
      // definition comes from the composite table.
      const ElementDefinition* entry = nullptr;
      if (!composite) {
        if (!guide) return Report(kSeverityError, method, __LINE__, codes::kGuideNoTable);
        if (uint32_t rc = guide->LookupElement(ref.elementId, entry); rc != 0) return rc;
        if (!entry) return Report(kSeverityError, method, __LINE__, codes::kSegmentElementNotInTable);
      }
      auto element = std::make_unique<CInternalDataElement>(engine_);
      uint32_t rc = element->Initialize(this, interchange_, engine_, PadLeftZeros2(ref.countDesc), ref.requirement);
      if (rc == 0 && !composite) rc = element->CopyFromDefinition(*entry);
      if (composite) {
        element->SetElementId(ref.elementId);
        element->SetDescription(ref.description);
      }
      if (rc != 0) {
        TOLVEX_LOG(kLogError, 0, method, "Failed to copy element.");
        return rc;
      }
      CInternalDataElement* filed = element.get();
      FileElement(n, std::move(element));
      if (composite) {
        filed->SetCompositeFlag();
        const CompositeDefinition* def = nullptr;
        if (!guide) return Report(kSeverityError, method, __LINE__, codes::kGuideNoTable);
        if (uint32_t r = guide->LookupComposite(ref.elementId, def); r != 0) return r;
        if (!def) return Report(kSeverityError, method, __LINE__, codes::kSegmentCompositeNotInTable, ref.elementId);
        auto element2 = std::make_unique<CInternalCompositeElement>(engine_);
        uint32_t r = element2->Initialize(this, interchange_, engine_, ref.countDesc, ref.requirement);
        element2->SetCompositeId(ref.elementId);
        if (r == 0) r = element2->PopulateWithElements(*def);
        if (r != 0) {
          TOLVEX_LOG(kLogError, 0, method, "Failed to copy composite element.");
          return r;
        }
        filed->AdoptComposite(std::move(element2));
      }
      addedCount_ = n;
    }
    return defer(0, true);
  });
}

// ---- committing ----

StreamSink::StreamSink(CTempStream* stream) : stream_(stream) {}

uint32_t StreamSink::Text(std::string_view text) { return stream_ ? stream_->WriteString(text) : 0; }

uint32_t StreamSink::BinaryFile(const std::string& fileName) {
  return stream_ ? stream_->AppendFileByName(fileName) : 0;
}

uint32_t CInternalDataSegment::CommitTo(CTempStream* stream, std::string_view requirement, int32_t xml) {
  StreamSink sink(stream);
  return CommitTo(sink, requirement, xml);
}

uint32_t CInternalDataSegment::CommitTo(CommitSink& stream, std::string_view requirement, int32_t xml) {
  const char* method = xml ? "CInternalDataSegment::CommitToTempXml" : "CInternalDataSegment::Commit";
  PiecesLease<Entries> lease;
  Entries& entries = *lease;
  try {
    TOLVEX_LOG2(kLogInfo, 0, method, "Committing data segment %s", segmentId_);
    // EDI text for a sink whose text takes it goes there in one pass.
    std::string* into = xml ? nullptr : stream.Room();
    uint32_t rc = CommitText(requirement, entries, xml != 0, into);
    if (rc == 0) rc = ReportMissingMandatory(requirement, entries);
    if (rc != 0) {
      entries.TakeBack();
      return rc;
    }
    if (xml) return WriteDataXml(stream, requirement, entries, {});
    if (into) return EndInPlace(stream, requirement, entries);
    return WriteData(stream, requirement, entries, {}, 1);
  } catch (const std::exception& e) {
    entries.TakeBack();
    ErrorHandler(e, method);
    return codes::kFrameworkException;
  }
}

uint32_t CInternalDataSegment::Commit(CTempStream* stream, std::string_view requirement, const SegmentFilter& filter,
                                      int32_t terminate) {
  const char* method = "CInternalDataSegment::Commit";
  return Guarded(method, [&]() -> uint32_t {
    TOLVEX_LOG2(kLogInfo, 0, method, "Committing data segment %s", segmentId_);
    PiecesLease<Entries> lease;
    Entries& entries = *lease;
    uint32_t rc = CommitText(requirement, entries, false, nullptr);
    if (rc != 0) return rc;
    StreamSink sink(stream);
    return WriteData(sink, requirement, entries, filter, terminate);
  });
}

namespace {

bool IsMandatory(std::string_view requirement) { return requirement.size() == 1 && requirement[0] == 'M'; }

// The bits of the characters an escape pass looks for (the first of each
// delimiter), as ApplyReleaseIndicator finds them.
void EscapeBits(const DelimiterView& d, uint64_t (&bits)[4]) {
  bits[0] = bits[1] = bits[2] = bits[3] = 0;
  for (const std::string_view target : {d.release, d.segment, d.element, d.composite}) {
    if (target.empty()) continue;
    const auto c = static_cast<unsigned char>(target[0]);
    bits[c >> 6] |= uint64_t{1} << (c & 63);
  }
}

}  // namespace

uint32_t CInternalDataSegment::CommitText(std::string_view requirement, Entries& entries, bool xml, std::string* into) {
  const char* method = xml ? "CInternalDataElement::CommitTextXml" : "CInternalDataElement::CommitText";
  return Guarded(method, [&]() -> uint32_t {
    const InterchangeContext* ctx = interchange_ ? interchange_ : engine_;
    DelimiterView d;
    if (ctx) {
      d = ctx->Delimiters();
      if (d.element == d.segment || d.element == d.composite || d.segment == d.composite)
        return Report(kSeverityError, method, __LINE__, codes::kTerminatorsNotDistinct);
    }
    entries.Clear(into);
    missingMandatory_.clear();
    if (xml)
      entries.separator.clear();
    else if (const std::string_view separator = ctx ? d.element : std::string_view("*"); entries.separator != separator)
      entries.separator.assign(separator);
    entries.pieces.reserve(static_cast<size_t>(elements_.End()) + 1);
    entries.Add(xml ? listPosition_ : segmentId_, false);

    // A simple element whose value goes out as it is appends it at once;
    // after any other (which may report) the delimiters are asked again.
    uint64_t escapes[4] = {};
    if (!xml && interchange_) EscapeBits(d, escapes);  // ctx is the interchange
    // The positions the syntax rules see as present: in XML every position
    // reached, else those committed with a value (as bits while below 100).
    int32_t reached = 0;
    PositionMask filled;
    bool beyondBits = false;
    // In XML the positions that hold data, by position (every position is
    // reached there, but only these are present to the syntax rules).
    std::vector<char> held;
    uint32_t failure = 0;
    std::string& text = entries.room;
    // Past this only optional elements not made give empty pieces after the
    // last one with data (the EDI text ends before them); asked again there,
    // as a report's event may have made more.
    int32_t lastNeeded = xml ? std::numeric_limits<int32_t>::max() : elements_.LastToCommit();
    // Whether lastNeeded is still the answer: only an element made or a full
    // commit (its reports' events) may have changed the elements since.
    bool settled = true;
    for (int32_t n = 1;; ++n) {
      // An element never reached stays unmade unless it is mandatory.
      const ElementPrototype* pending = elements_.Pending(n);
      CInternalDataElement* element = nullptr;
      if (n > lastNeeded) {
        if (!settled) lastNeeded = elements_.LastToCommit();
        settled = true;
        if (lastNeeded < n) {
          if (pending) lastFoundIsComposite_ = 0;
          break;
        }
      }
      if (pending && !IsMandatory(pending->requirement)) {
        lastFoundIsComposite_ = 0;
      } else {
        element = GetElementByNum(n);
        if (!element) break;
        if (pending) settled = false;
      }
      // An optional simple element without a value gives an empty piece.
      const bool none = !element || (!element->IsComposite() && element->GetStatus() != 0 &&
                                     !IsMandatory(element->GetRequirement()) && element->GetValue().empty());
      if (xml) reached = n;
      if (none) {
        entries.Add({}, true);
        continue;
      }
      if (!xml) {
        entries.Open();
        if (element->AppendPlainPiece(entries.Text(), interchange_, escapes)) {
          entries.Close(false);
          if (n < 100)
            filled.Add(n);
          else
            beyondBits = true;
          continue;
        }
      }
      text.clear();
      settled = false;
      uint32_t length = 0;
      uint32_t rc = 0;
      CInternalCompositeElement* composite = element->IsComposite() ? element->GetComposite() : nullptr;
      if (composite) {
        rc = xml ? composite->CommitXml(PositionKey(n), &text, &length) : composite->Commit(&text, &length);
      } else {
        rc = xml ? element->CommitXml(PositionKey(n), &text, &length, requirement)
                 : element->Commit(&text, &length, requirement);
      }
      if (!xml && interchange_) EscapeBits(interchange_->Delimiters(), escapes);
      if (rc == 0) {
        if (xml) {
          entries.Open();
          if (held.size() <= static_cast<size_t>(n)) held.resize(static_cast<size_t>(n) + 1, 0);
          held[static_cast<size_t>(n)] = 1;
        }
        entries.Text().append(text);
        entries.Close(false);
        if (n < 100)
          filled.Add(n);
        else
          beyondBits = true;
        if (!composite && element->GetDataType().size() == 1 && element->IsBinary()) {
          if (std::string file = element->GetBinaryFileName(); !file.empty())
            entries.binaries.emplace_back(entries.size() - 1, std::move(file));
          element->CloseBinaryFile();
        }
      } else if (rc == codes::kNoValue) {
        if (!composite && IsMandatory(element->GetRequirement()) && element->GetStatus() != 0)
          missingMandatory_.push_back(element->GetElementId());
        if (xml) entries.Open();
        entries.Text().append(text);
        entries.Close(true);
      } else {
        failure = rc;
        break;
      }
    }

    uint32_t result = failure;
    auto present = [&](int32_t n) {
      return xml ? static_cast<size_t>(n) < held.size() && held[static_cast<size_t>(n)] != 0
                 : static_cast<size_t>(n) < entries.size() && !entries.Empty(static_cast<size_t>(n));
    };
    const int32_t most = xml ? reached : static_cast<int32_t>(entries.size()) - 1;
    int32_t first = 1;
    while (first <= most && !present(first)) ++first;
    if (first <= most && !(ctx && ctx->Option(kOptSkipSyntaxRules))) {
      GuidelineLookup* guide = interchange_ ? interchange_->Guideline() : nullptr;
      const uint64_t generation = guide ? guide->Generation() : 0;
      const SegmentDefinition* def = nullptr;
      uint32_t rc = 0;
      if (generation != 0 && rulesGuide_ == guide && rulesGeneration_ == generation &&
          rulesDefinition_->id == segmentId_)
        def = rulesDefinition_;
      else if (guide && (rc = guide->LookupSegment(segmentId_, def)) == 0 && def && generation != 0)
        KnowRulesDefinition(def, guide, generation);
      // The rules holding on the present positions need no full check (one
      // without a context only tells whether a rule is violated).
      if (rc == 0 && def && !def->rules.empty() &&
          (xml || beyondBits || !SegmentRulesHold(interchange_, def, filled, guide, generation))) {
        // The rules are judged silently; a rejection is one warning.
        RelationValues values;
        for (int32_t n = first; n <= most; ++n)
          if (present(n)) values.Set(n, "x");
        int32_t violated = 0;
        CInternalRelations(nullptr, nullptr).CheckSegmentRelations(def, values, &violated);
        if (violated) {
          std::string listed;
          for (int32_t n = first; n <= most; ++n)
            if (present(n)) listed.append("[").append(PositionKey(n)).append("]");
          rc = Report(kSeverityWarning, method, __LINE__, codes::kSyntaxRulesRejected, segmentId_, listed);
        }
      }
      if (!failure) result = rc;
    }
    return result;
  });
}

void CInternalDataSegment::CountOmitted() {
  if (holder_ && holder_->GetTransactionSet()) holder_->GetTransactionSet()->CountOmittedSegment();
}

namespace {

// The last position with data (0 for a mandatory segment without any), or
// -1 when nothing is written.
template <class Entries>
int32_t LastPosition(const Entries& entries, std::string_view requirement) {
  int32_t last = -1;
  for (size_t position = entries.size(); position-- > 1;)
    if (!entries.Empty(position)) {
      last = static_cast<int32_t>(position);
      break;
    }
  if (last < 0 && requirement == "M") last = 0;
  return last;
}

}  // namespace

uint32_t CInternalDataSegment::ReportMissingMandatory(std::string_view requirement, const Entries& entries) {
  if (missingMandatory_.empty() || IsMandatory(requirement) || LastPosition(entries, requirement) < 0) return 0;
  // A report's event may change the segment: the list is taken first.
  std::vector<std::string> missing;
  missing.swap(missingMandatory_);
  for (const std::string& id : missing)
    if (uint32_t rc = Report(kSeverityWarning, "CInternalDataElement::Commit", __LINE__, codes::kMandatoryWithoutValue,
                             id, segmentId_))
      return rc;
  return 0;
}

namespace {

// Writes a text; keeps the first failure.
void Write(CommitSink& sink, std::string_view text, uint32_t* result) {
  uint32_t rc = sink.Text(text);
  if (rc != 0 && *result == 0) *result = rc;
}

// Binary data goes in whole from its file.
void AppendBinary(CommitSink& sink, const std::string& file, uint32_t* result) {
  uint32_t rc = sink.BinaryFile(file);
  if (rc != 0 && *result == 0) *result = rc;
}

}  // namespace

uint32_t CInternalDataSegment::WriteData(CommitSink& stream, std::string_view requirement, Entries& entries,
                                         const SegmentFilter& filter, int32_t terminate) {
  return Guarded("CInternalDataSegment::WriteData", [&]() -> uint32_t {
    const int32_t last = LastPosition(entries, requirement);
    if (last < 0) {
      CountOmitted();
      return 0;
    }
    const InterchangeContext* ctx = interchange_ ? interchange_ : engine_;
    DelimiterView d;
    if (ctx) d = ctx->Delimiters();
    const std::string_view element = ctx ? d.element : std::string_view("*");
    const std::string_view segment = ctx ? d.segment : std::string_view("~");
    uint32_t result = 0;
    if (filter.empty() && entries.binaries.empty() && element == entries.separator) {
      // The pieces stand joined by the element terminator already.
      std::string& text = entries.text;
      text.resize(entries.pieces[static_cast<size_t>(last)].end);
      if (last == 0) text.append(element);
      if (terminate == 1) text.append(segment);
      Write(stream, text, &result);
      return result;
    }
    if (filter.empty() && entries.binaries.empty()) {
      std::string& text = entries.written;
      text.assign(entries.At(0)).append(element);
      for (int32_t n = 1; n <= last; ++n) {
        if (n > 1) text.append(element);
        text.append(entries.At(static_cast<size_t>(n)));
      }
      if (terminate == 1) text.append(segment);
      Write(stream, text, &result);
      return result;
    }
    Write(stream, std::string(entries.At(0)).append(element), &result);
    for (int32_t n = 1; n <= last && result == 0; ++n) {
      std::string_view mark = "*";
      if (!filter.empty()) {
        auto it = filter.find(PositionKey(n));
        if (it == filter.end()) continue;
        mark = it->second;
      }
      if (const std::string* binary = entries.Binary(static_cast<size_t>(n))) {
        AppendBinary(stream, *binary, &result);
        continue;
      }
      Write(stream, entries.At(static_cast<size_t>(n)), &result);
      if (result == 0 && mark == "*" && n < last) Write(stream, element, &result);
    }
    if (terminate == 1) Write(stream, segment, &result);
    return result;
  });
}

uint32_t CInternalDataSegment::EndInPlace(CommitSink& sink, std::string_view requirement, Entries& entries) {
  const InterchangeContext* ctx = interchange_ ? interchange_ : engine_;
  DelimiterView d;
  if (ctx) d = ctx->Delimiters();
  const std::string_view element = ctx ? d.element : std::string_view("*");
  if (!entries.binaries.empty() || element != entries.separator) {
    // Binary data or a separator changed meanwhile: written as the pieces are.
    entries.TakeBack();
    return WriteData(sink, requirement, entries, {}, 1);
  }
  std::string& text = *entries.into;
  const int32_t last = LastPosition(entries, requirement);
  if (last < 0) {
    entries.TakeBack();
    CountOmitted();
    return 0;
  }
  // The text up to the last piece with data stands joined already.
  text.resize(entries.pieces[static_cast<size_t>(last)].end);
  if (last == 0) text.append(element);
  text.append(ctx ? d.segment : std::string_view("~"));
  entries.into = nullptr;
  entries.filling = &entries.text;
  return 0;
}

uint32_t CInternalDataSegment::WriteDataXml(CommitSink& stream, std::string_view requirement, Entries& entries,
                                            const SegmentFilter& filter) {
  return Guarded("CInternalDataSegment::WriteData", [&]() -> uint32_t {
    const int32_t last = LastPosition(entries, requirement);
    if (last < 0) {
      CountOmitted();
      return 0;
    }
    uint32_t result = 0;
    Write(stream,
          std::string("<") + kXmlTag + " Pos=\"" + XmlEscape(entries.At(0)) + "\" ID=\"" + XmlEscape(segmentId_) +
              "\"  Description=\"" + XmlEscape(description_) + "\">",
          &result);
    for (int32_t n = 1; n <= last && result == 0; ++n) {
      if (!filter.empty() && filter.find(PositionKey(n)) == filter.end()) continue;
      if (const std::string* binary = entries.Binary(static_cast<size_t>(n))) {
        AppendBinary(stream, *binary, &result);
        continue;
      }
      Write(stream, entries.At(static_cast<size_t>(n)), &result);
    }
    // The element is always closed, also after a failed write.
    uint32_t closing = 0;
    Write(stream, std::string("</") + kXmlTag + ">", &closing);
    return result ? result : closing;
  });
}

// ---- values ----

namespace {

// The text of a string key: in place, or from *held when the key refers to it.
std::string_view KeyText(const ole::Variant& key, ole::Variant* held) {
  if (!key.IsByRef()) return key.bstr();
  *held = key.Deref();
  return held->bstr();
}

}  // namespace

uint32_t CInternalDataSegment::FindTarget(const ole::Variant& elementKey, const ole::Variant& componentKey,
                                          CInternalDataElement** out, const char* method) {
  *out = nullptr;
  CInternalDataElement* element = nullptr;
  if (IsStringKey(elementKey)) {
    ole::Variant held;
    const std::string_view key = KeyText(elementKey, &held);
    element = GetElementByKey(key);
    if (!element) return Report(kSeverityError, method, __LINE__, codes::kComponentIdNotFound, key, segmentId_);
  } else {
    // A position held in place is read without the conversion.
    int32_t position = elementKey.vt() == ole::VT_I4 ? elementKey.i4() : 0;
    if (elementKey.vt() != ole::VT_I4)
      if (uint32_t rc = VariantToLong(elementKey, &position); rc != 0)
        return Report(kSeverityError, method, __LINE__, rc);
    element = GetElementByNum(position);
    if (!element)
      return Report(kSeverityError, method, __LINE__, codes::kComponentPositionNotFound, std::to_string(position),
                    segmentId_);
  }
  CInternalCompositeElement* composite = element->IsComposite() ? element->GetComposite() : nullptr;
  if (!composite) {
    *out = element;
    return 0;
  }
  CInternalDataElement* component = nullptr;
  if (IsStringKey(componentKey)) {
    ole::Variant held;
    const std::string_view key = KeyText(componentKey, &held);
    component = composite->GetElementByKey(key);
    if (!component)
      return Report(kSeverityError, method, __LINE__, codes::kSegmentComponentIdNotFound, key,
                    composite->GetCompositeId());
  } else {
    int32_t position = 0;
    if (uint32_t rc = VariantToLong(componentKey, &position); rc != 0)
      return Report(kSeverityError, method, __LINE__, rc);
    component = composite->GetElementByNum(position);
    if (!component)
      return Report(kSeverityError, method, __LINE__, codes::kSegmentComponentPositionNotFound,
                    std::to_string(position), composite->GetCompositeId());
  }
  *out = component;
  return 0;
}

uint32_t CInternalDataSegment::GetElementValue(const ole::Variant& elementKey, const ole::Variant& componentKey,
                                               std::string* text) {
  return Guarded("CInternalDataSegment::GetElementValue", [&]() -> uint32_t {
    text->clear();
    CInternalDataElement* target = nullptr;
    if (uint32_t rc = FindTarget(elementKey, componentKey, &target, "CInternalDataSegment::GetElementValue"); rc != 0)
      return rc;
    if (!target) return 0;  // a report that did not stop
    *text = target->GetValue();
    return 0;
  });
}

uint32_t CInternalDataSegment::SetElementValue(const ole::Variant& elementKey, const ole::Variant& value,
                                               const ole::Variant& componentKey, int32_t length,
                                               CInternalDataElement::Terminators terminators) {
  return Guarded("CInternalDataSegment::SetElementValue", [&]() -> uint32_t {
    CInternalDataElement* target = nullptr;
    // A simple element at a position held in place, as the key rules find it.
    if (elementKey.vt() == ole::VT_I4) target = GetElementByNum(elementKey.i4());
    if (target && !target->IsComposite()) return SetValue(target, value, length, terminators);
    // A composite given a value without a component: the value is its first
    // component's (a composite written with one value).
    const ole::Variant first(int32_t(1));
    const bool whole = NamesNoComponent(componentKey);
    if (uint32_t rc =
            FindTarget(elementKey, whole ? first : componentKey, &target, "CInternalDataSegment::SetElementValue");
        rc != 0)
      return rc;
    // Not found (reported): nothing was set.
    if (!target) return codes::kElementNotFound;
    return SetValue(target, value, length, terminators);
  });
}

uint32_t CInternalDataSegment::SetValue(CInternalDataElement* element, const ole::Variant& value, int32_t length,
                                        CInternalDataElement::Terminators terminators) {
  const char* method = "CInternalDataSegment::SetValue";
  return Guarded(method, [&]() -> uint32_t {
    if (locked_) return Report(kSeverityError, method, __LINE__, codes::kSegmentLocked);
    if (uint32_t rc = element->AssignNewValue(value, length, terminators); rc != 0) return rc;
    if (!element->IsBinary()) return 0;
    // The length element takes the binary file's size (out of line: rare).
    const auto tellLength = [&]() __attribute__((noinline)) {
      const InterchangeContext* ctx = interchange_ ? interchange_ : engine_;
      if (!ctx || ctx->Standard() != kStandardX12) return;
      CInternalDataElement* lengthElement = nullptr;
      if (GetElementId(ole::Variant("784"), ole::Variant(""), &lengthElement) == 0 && lengthElement &&
          lengthElement != element) {
        std::string file = element->GetBinaryFileName();
        if (file.empty()) file = element->GetValue();
        const int64_t size = FileSize(file);
        const std::string sizeText = std::to_string(size < 0 ? 0 : size);
        uint32_t rc = 0;
        if (lengthElement->GetStatus() == 0 && !lengthElement->GetValue().empty())
          rc = Report(kSeverityWarning, method, __LINE__, codes::kBinaryLengthReplaced, lengthElement->GetElementId(),
                      lengthElement->GetValue(), sizeText);
        else
          rc = Report(kSeverityNotify, method, __LINE__, codes::kBinaryLengthSet, lengthElement->GetElementId(),
                      sizeText);
        if (rc == 0)
          SetElementValue(ole::Variant("784"), ole::Variant(static_cast<int32_t>(size < 0 ? 0 : size)),
                          ole::Variant(""), -1);
      }
    };
    tellLength();
    return 0;
  });
}

ole::Variant CInternalDataSegment::GetDataElementValue(const ole::Variant& elementKey,
                                                       const ole::Variant& componentKey) {
  try {
    const ole::Variant component = componentKey.IsMissing() ? ole::Variant(int16_t(-1)) : componentKey;
    std::string text;
    if (GetElementValue(elementKey, component, &text) != 0) return ole::Variant("");
    return ole::Variant(text);
  } catch (const std::exception& e) {
    ErrorHandler(e, "CInternalDataSegment::GetDataElementValue");
    return ole::Variant("");
  }
}

bool CInternalDataSegment::SetDataElementValue(const ole::Variant& elementKey, const ole::Variant& componentKey,
                                               const ole::Variant& value) {
  const char* method = "CInternalDataSegment::SetDataElementValue";
  try {
    const ole::Variant component = componentKey.IsMissing() ? ole::Variant(int16_t(-1)) : componentKey;
    return SetElementValue(elementKey, value, component, -1) == 0;
  } catch (const ole::DispatchException&) {
    throw;
  } catch (const std::exception& e) {
    ErrorHandler(e, method);
    throw ole::DispatchException(codes::kGeneralException, std::string("General exception in ") + method);
  }
}

}  // namespace tolvex::engine
