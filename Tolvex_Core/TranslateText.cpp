/*
 * Reads an EDI file segment by segment through a stack of tokenizers, where the top one supplies
 * segments and is popped when its input runs out. Open pushes the base tokenizer, and SetText then
 * pushes decrypted files above it, so it needs an earlier Open. GetNextSegment takes the caller's
 * version text, has Next fill the shared record, and Layout turns that record into views on
 * request. Delimiters live both in the translator's kept copies and in the current tokenizer; the
 * Assign methods bring the two together. Each change to the stack must be followed by
 * StackChanged, because the current tokenizer and its stamp are cached as raw pointers.
 */
#include "Tolvex_Core/TranslateText.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Tolvex_Core/Manager.h"
#include "platform/fs/file.h"

namespace tolvex::core {

CTranslateText::~CTranslateText() { CloseAll(); }

// Returns nullptr with the error in result when the file does not open. Only the release indicator
// and decimal notation are handed over here; SetText replaces both with those of the previous
// tokenizer.
std::unique_ptr<CToken> CTranslateText::MakeToken(const std::string& path, int32_t& result) {
  auto token = std::make_unique<CToken>();
  token->Initialize(engine_, strip_);
  result = token->Open(path);
  if (result != kOk) return nullptr;
  token->SetReleaseIndicator(release_);
  token->SetDecimalNotation(decimal_);
  return token;
}

int32_t CTranslateText::Open(const std::string& path) {
  // With a tokenizer on the stack the path is ignored. Close keeps the stack, so CloseAll has to
  // come before another file can be opened.
  if (!stack_.empty()) return kOk;
  int32_t r = kOk;
  std::unique_ptr<CToken> token = MakeToken(path, r);
  if (!token) return r;
  stack_.push_back(std::move(token));
  StackChanged();
  // The base tokenizer stays on the stack even when this returns an error.
  return stack_.front()->DetermineAgency();
}

void CTranslateText::Close() {
  if (CToken* b = base()) b->Close();
}

void CTranslateText::CloseAll() {
  while (stack_.size() > 1) EndCurrent();
  if (!stack_.empty()) {
    stack_.front()->Close();
    stack_.clear();
  }
  // Without this the cached pointers would still refer to a destroyed tokenizer.
  StackChanged();
}

int32_t CTranslateText::Setup(int32_t x12HeaderSwitch, int32_t headerLength, int32_t headerSeparatorCount,
                              int32_t headerTailLength, int32_t stripCRLF) {
  x12Switch_ = x12HeaderSwitch;
  headerLength_ = headerLength;
  headerSeparatorCount_ = headerSeparatorCount;
  headerTailLength_ = headerTailLength;
  strip_ = stripCRLF;
  // Only the base tokenizer is updated; one pushed later gets the kept values in SetText.
  if (CToken* b = base())
    b->SetOptions(x12HeaderSwitch, headerLength, headerSeparatorCount, headerTailLength, stripCRLF);
  return kOk;
}

void CTranslateText::SetProgressStep(int32_t step) {
  progressStep_ = step;
  for (auto& t : stack_)
    if (t->file().IsOpen()) t->file().SetStep(step);
}

namespace {

// A delimiter comes back from the engine as a C string, which cannot carry a
// zero byte: a delimiter with one (a NUL element separator, say) is handed
// out cut at it. The text handed out, assigned back, keeps the delimiter.
bool KeepsDelimiter(const std::string& inForce, std::string_view t) {
  // For example, a delimiter of '|' and a zero byte is handed out as "|". Getting "|" back then
  // counts as the same delimiter, so the zero byte is not lost.
  size_t nul = inForce.find('\0');
  return nul != std::string::npos && t == std::string_view(inForce).substr(0, nul);
}

// Delimiters are a character or two: compared in place.
bool SameText(const std::string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The translator's copy of an assigned delimiter and the current
// tokenizer's; an unchanged text returns at once.
template <const std::string& (CToken::*inForce)() const, void (CToken::*set)(std::string_view)>
void Assign(std::string& kept, CToken* c, std::string_view t) {
  if (c) {
    const std::string& d = (c->*inForce)();
    if (SameText(d, t)) {
      // The kept copy may differ from the delimiter in force, for instance after the tokenizer
      // took its own from the input, so it is aligned without touching the tokenizer.
      if (!SameText(kept, t)) kept.assign(t);
      return;  // the delimiter in force: nothing changes
    }
    if (KeepsDelimiter(d, t)) return;
  }
  if (!SameText(kept, t)) kept.assign(t);
  if (c) (c->*set)(t);
}

}  // namespace

__attribute__((noinline)) bool CTranslateText::UnchangedAnew(Delimiter which,
                                                             const std::string& (CToken::*inForce)() const,
                                                             const std::string& kept, const char* t) const {
  if (!current_ || !SameText((current_->*inForce)(), t) || !SameText(kept, t)) return false;
  Agreement& a = agreed_[which];
  // The old agreement is wiped first, so a kept text that does not fit the two-character form
  // leaves a.text empty. Agreed then compares with the whole kept string instead.
  a = {};
  a.stamp = current_->stamp();
  const size_t n = kept.size();
  if ((n == 1 || n == 2) && kept.find('\0') == std::string::npos) {
    a.text[0] = kept[0];
    a.text[1] = n == 2 ? kept[1] : '\0';
  }
  return true;
}

void CTranslateText::AssignElementSeparator(std::string_view t) {
  // Cleared first, because Assign can rewrite the kept text without calling the tokenizer, and the
  // stamp would not show that.
  agreed_[kElement] = {};
  Assign<&CToken::elementSeparator, &CToken::SetElementSeparator>(element_, current(), t);
}
void CTranslateText::AssignSegmentTerminator(std::string_view t) {
  agreed_[kSegment] = {};
  Assign<&CToken::segmentTerminator, &CToken::SetSegmentTerminator>(segment_, current(), t);
}
void CTranslateText::AssignCompositeSeparator(std::string_view t) {
  agreed_[kComposite] = {};
  Assign<&CToken::compositeSeparator, &CToken::SetCompositeSeparator>(composite_, current(), t);
}
void CTranslateText::AssignReleaseIndicator(std::string_view t) {
  agreed_[kRelease] = {};
  Assign<&CToken::releaseIndicator, &CToken::SetReleaseIndicator>(release_, current(), t);
}
void CTranslateText::AssignDecimalNotation(std::string_view t) {
  agreed_[kDecimal] = {};
  Assign<&CToken::decimalNotation, &CToken::SetDecimalNotation>(decimal_, current(), t);
}

int32_t CTranslateText::Reset() {
  CToken* b = base();
  return b ? b->Reset() : kOk;
}

void CTranslateText::EndCurrent() {
  // The base tokenizer is not ended here; only CloseAll removes it.
  if (stack_.size() < 2) return;
  CToken* c = stack_.back().get();
  c->Close();
  // Copied because the path belongs to the tokenizer, which pop_back destroys.
  std::string path = c->file().path();
  if (!path.empty()) tolvex::RemoveFile(path);  // a decrypted temporary file
  stack_.pop_back();
  StackChanged();
}

// Drops exhausted pushed inputs until a tokenizer has segments ahead or only the base is left, so
// asking the question can itself pop the stack and delete files.
bool CTranslateText::NoMoreSegmentsAtEnd() {
  for (;;) {
    CToken* c = current();
    if (!c) return true;
    if (!c->noMoreSegments()) return false;
    if (stack_.size() < 2) return true;
    EndCurrent();
  }
}

int32_t CTranslateText::Next(CSegmentRecord& record, bool& formed, char* version) {
  formed = false;
  for (;;) {
    CToken* c = current();
    if (!c) return kOk;
    int32_t r = c->FormulateSegment(record, formed, version);
    if (r != kOk) return r;
    // A security segment comes with formed set, so the record is filled although the result is not
    // kOk.
    if (formed) return c->security() && !c->binary() ? kSecuritySegment : kOk;
    if (stack_.size() < 2) return kOk;
    EndCurrent();
    // The outer tokenizer resumes where it was left when the input was pushed, so a segment
    // terminator is consumed before its next segment is formed.
    r = current()->ConsumeSegmentTerminator();
    if (r != kOk) return r;
  }
}

int32_t CTranslateText::SetText(const std::string& path) {
  CToken* previous = current();
  if (!previous) return kException;
  int32_t r = kOk;
  std::unique_ptr<CToken> token = MakeToken(path, r);
  if (!token) return r;
  // The new input starts with the delimiters in force in the previous tokenizer, not with the
  // translator's kept copies.
  token->SetAgency(previous->agency(), previous->elementSeparator(), previous->segmentTerminator(),
                   previous->compositeSeparator(), previous->decimalNotation(), previous->releaseIndicator());
  token->SetAgencyText(previous->agencyText());
  token->file().SetStep(progressStep_);
  token->SetOptions(x12Switch_, headerLength_, headerSeparatorCount_, headerTailLength_, strip_);
  stack_.push_back(std::move(token));
  StackChanged();
  r = stack_.back()->Reset();
  if (r == kOk) {
    TOLVEX_LOG(kLogInfo, 1, "CTranslateText::SetText", "Opened decrypted file %s as current translate file.",
               path.c_str());
    return kOk;
  }
  // A failed push leaves the stack as it was; the file stays the caller's.
  stack_.back()->Close();
  stack_.pop_back();
  StackChanged();
  return r;
}

// Averages the percents over the stack and rounds down to a multiple of the step. Percents 50 and
// 37 with step 5 give 87 / 2 = 43, then 40. A negative sum asks for the percents to be taken here.
int32_t CTranslateText::Progress(int64_t sum) {
  if (stack_.empty()) return 0;
  if (sum < 0) {
    sum = 0;
    for (auto& t : stack_) sum += t->file().TakePercent();
  }
  // The percents change rarely: the last answer serves until they do.
  if (sum == progress_.sum && stack_.size() == progress_.depth && progressStep_ == progress_.step)
    return progress_.value;
  int32_t value = static_cast<int32_t>(sum / static_cast<int64_t>(stack_.size()));
  // A step of zero or less counts as 1, which keeps the remainder below from dividing by zero.
  int32_t step = progressStep_ > 0 ? progressStep_ : 1;
  progress_ = {sum, stack_.size(), progressStep_, value - value % step};
  return progress_.value;
}

bool CTranslateText::AnyProgressChanged() const {
  for (auto& t : stack_)
    if (t->file().IsOpen() && t->file().Changed()) return true;
  return false;
}

CTranslator::CTranslator(CEngineInstance* engine) : engine_(engine), text_(engine) {}

CTranslator::~CTranslator() = default;

int32_t CTranslator::GetNextSegment(const char* version) {
  // The version text, zero-filled; the engine passes the same text for
  // every segment, so a text equal to the one kept is not copied again.
  size_t n = 0;
  if (version)  // version_'s last byte is always zero: the scan stops there at the latest
    while (version[n] && version[n] == version_[n]) ++n;
  bool same = (!version || n == sizeof version_ - 1 || !version[n]);
  // With "004010" kept and "0040" passed, the scan stops at n = 4 with every character equal, yet
  // "10" remains in version_, so the texts differ.
  if (same && n < versionEnd_) {  // the kept text must end where this one does
    if (std::endian::native == std::endian::little && versionEnd_ <= 8) {
      uint64_t word;  // bytes from versionEnd_ on are zero already
      std::memcpy(&word, version_, 8);
      // Shifts out the n matching bytes; anything left is a longer kept text. n is below
      // versionEnd_, at most 8 here, so the shift stays under 64 bits.
      same = (word >> (8 * n)) == 0;
    } else {
      for (size_t i = n; same && i < versionEnd_; ++i) same = version_[i] == '\0';
    }
  }
  if (!same) {
    // At most 29 characters are taken, which keeps the last byte zero. A null version counts as an
    // empty text.
    n = version ? strnlen(version, sizeof version_ - 1) : 0;
    if (n) std::memcpy(version_, version, n);
    std::memset(version_ + n, 0, sizeof version_ - n);
  }
  versionEnd_ = n;
  // The previous record is given up before reading, so the end of input or an error leaves none to
  // hand out.
  haveRecord_ = false;
  elementsHeld_ = 0;
  try {
    if (text_.NoMoreSegments()) return kOk;
    bool formed = false;
    int32_t r = text_.Next(record_, formed, version_);
    // An interchange header writes its five-character version and a zero.
    versionEnd_ = std::max<size_t>(versionEnd_, 6);
    // Follows formed rather than r, so the record of a security segment stays available.
    haveRecord_ = formed;
    if (formed) {
      elementsHeld_ = record_.elementCountHeld();
      firstHeld_ = &record_.ElementAt(0);
    }
    return r;
  } catch (...) {
    haveRecord_ = false;
    elementsHeld_ = 0;
    return kException;
  }
}

// Describes the held record without copying its texts. The result points into layout_ and views_,
// which the next call overwrites.
const TolvexSegmentLayout* CTranslator::Layout() {
  if (!haveRecord_) return nullptr;
  CSegmentRecord& r = record_;
  const size_t elements = r.elementCountHeld(), components = r.componentCountHeld();
  // Grown before the pointers below are taken, since resizing can move the array. It does not
  // shrink, so later records reuse the space.
  if (views_.size() < elements + components) views_.resize(elements + components);
  TolvexItemView* const view = views_.data();
  TolvexItemView* const parts = view + elements;
  for (size_t i = 0; i < components; ++i) {
    const CElementRecord& c = r.ComponentAt(i);
    parts[i] = {r.Text(c.value), c.valueLength, 0, nullptr};
  }
  for (size_t i = 0; i < elements; ++i) {
    const CElementRecord& e = r.ElementAt(i);
    // A component range reaching past those held is shown as no components: with 5 held, a first
    // index of 4 and a count of 2 give 6 > 5, hence count 0 and a null pointer.
    const bool held = e.componentCount > 0 && e.firstComponent + static_cast<size_t>(e.componentCount) <= components;
    view[i] = {r.Text(e.value), e.valueLength, held ? e.componentCount : 0, held ? parts + e.firstComponent : nullptr};
  }
  layout_.tag = r.tag();
  layout_.terminator = r.terminator();
  layout_.separator = r.separator();
  layout_.raw = r.raw();
  layout_.rawLength = static_cast<int32_t>(r.rawLength());
  layout_.reserved = *r.reserved();
  layout_.ordinal = *r.ordinal();
  layout_.status = *r.status();
  layout_.elementCount = static_cast<int32_t>(elements);
  layout_.elements = view;
  return &layout_;
}

}  // namespace tolvex::core
