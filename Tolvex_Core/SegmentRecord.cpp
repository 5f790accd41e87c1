#include "Tolvex_Core/SegmentRecord.h"

#include <algorithm>
#include <cstring>

#include "Tolvex_Core/Manager.h"

namespace tolvex::core {

size_t FindDelimiter(std::string_view text, std::string_view delimiter, std::string_view release) {
  if (delimiter.empty()) return kNoDelimiter;
  const char* s = text.data();
  const size_t n = text.size();
  const size_t dl = delimiter.size();
  const char first = delimiter[0];
  const bool hasRelease = !release.empty();
  const char rel = hasRelease ? release[0] : '\0';
  size_t i = 0;
  while (i < n) {
    const void* hit = std::memchr(s + i, first, n - i);
    if (!hit) return kNoDelimiter;
    size_t pos = static_cast<size_t>(static_cast<const char*>(hit) - s);
    if (dl > 1 && (n - pos < dl || std::memcmp(s + pos + 1, delimiter.data() + 1, dl - 1) != 0)) {
      i = pos + 1;
      continue;
    }
    if (hasRelease && pos > 0 && s[pos - 1] == rel) {
      size_t k = pos;
      while (k > 0 && s[k - 1] == rel) --k;
      if ((pos - k) & 1) {  // released: part of the token
        i = pos + dl;
        continue;
      }
    }
    return pos;
  }
  return kNoDelimiter;
}

int32_t SplitToken(std::string_view text, std::string_view& token, size_t& consumed, std::string_view delimiter,
                   std::string_view release) {
  size_t pos = FindDelimiter(text, delimiter, release);
  if (pos == kNoDelimiter) {
    token = text;
    consumed += text.size();
    return kNeedMoreText;
  }
  token = text.substr(0, pos);
  consumed += pos;
  return kOk;
}

void AppendUnescaped(std::string& out, std::string_view text, std::string_view release) {
  if (release.empty()) {
    out.append(text);
    return;
  }
  const char rel = release[0];
  size_t i = 0;
  while (i < text.size()) {
    const void* hit = std::memchr(text.data() + i, rel, text.size() - i);
    if (!hit) break;
    size_t p = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text.data() + i, p - i);
    if (p + 1 < text.size()) {
      out.push_back(text[p + 1]);
      i = p + 2;
    } else {
      out.push_back(rel);
      return;
    }
  }
  out.append(text.data() + i, text.size() - i);
}

DelimiterClasses BuildClasses(std::string_view sep, std::string_view comp, std::string_view release, bool lineBreaks,
                              std::string_view terminator) {
  using C = DelimiterClasses;
  DelimiterClasses classes;
  classes.usable = sep.size() == 1 && comp.size() <= 1 && release.size() <= 1 && (comp.empty() || comp[0] != sep[0]) &&
                   (release.empty() || release[0] != sep[0]) &&
                   (comp.empty() || release.empty() || comp[0] != release[0]);
  if (!classes.usable) return classes;
  if (lineBreaks)
    classes.of[static_cast<unsigned char>('\r')] = classes.of[static_cast<unsigned char>('\n')] = C::kBreak;
  classes.of[static_cast<unsigned char>(sep[0])] = C::kSeparator;
  if (!comp.empty()) classes.of[static_cast<unsigned char>(comp[0])] = C::kComposite;
  if (!release.empty()) {
    classes.of[static_cast<unsigned char>(release[0])] = C::kRelease;
    classes.release = release[0];
  }
  classes.terminator = terminator.size() == 1 && terminator[0] != '\r' && terminator[0] != '\n' &&
                       classes.of[static_cast<unsigned char>(terminator[0])] == C::kPlain;
  if (classes.terminator) classes.of[static_cast<unsigned char>(terminator[0])] = C::kTerminator;
  char* sp = classes.special;
  sp[0] = sep[0];
  sp[1] = comp.empty() ? sep[0] : comp[0];
  sp[2] = release.empty() ? sep[0] : release[0];
  sp[3] = lineBreaks ? '\r' : sep[0];
  sp[4] = lineBreaks ? '\n' : sep[0];
  sp[5] = classes.terminator ? terminator[0] : sep[0];
#if defined(__SSE2__)
  for (int i = 0; i < 6; ++i) classes.spread[i] = _mm_set1_epi8(sp[i]);
#endif
  return classes;
}

CSegmentRecord::CSegmentRecord() {
  Reserve(1024);
  elements_.resize(32);
  components_.resize(16);
  fields_.resize(64);
  bounds_.resize(64);
  boundRoom_ = bounds_.size();
  elementRoom_ = elements_.size() - 1;
  componentRoom_ = components_.size();
  fieldRoom_ = fields_.size();
  Reset();
}

void CSegmentRecord::Grow(size_t n) {
  size_t cap = std::max(n, capacity_ * 2);
  std::unique_ptr<char[]> fresh(new char[cap]);
  if (used_) std::memcpy(fresh.get(), store_.get(), used_);
  store_ = std::move(fresh);
  capacity_ = cap;
}

// Kept out of line: the texts are compared only when their stamp changes.
__attribute__((noinline)) void CSegmentRecord::SetDelimitersAnew(std::string_view terminator,
                                                                 std::string_view separator, uint64_t stamp) {
  if (!Same(terminatorText_, terminator)) terminatorText_.assign(terminator);
  if (!Same(separatorText_, separator)) separatorText_.assign(separator);
  delimiterStamp_ = stamp;
}

void CSegmentRecord::Reset() {
  used_ = 1;
  store_[0] = '\0';  // offset 0 is the empty text
  count_ = 0;
  componentCount_ = 0;
  tag_ = raw_ = 0;
  hasDelimiters_ = false;
  tagLength_ = rawLength_ = 0;
  ordinal_ = 0;
  status_ = 0;
}

uint32_t CSegmentRecord::StoreUnescaped(std::string_view text, char release) {
  Reserve(used_ + text.size() + 1);
  uint32_t offset = static_cast<uint32_t>(used_);
  char* out = store_.get() + used_;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c == release && i + 1 < n) c = text[++i];
    *out++ = c;
  }
  used_ = static_cast<size_t>(out - store_.get());
  store_[used_++] = '\0';
  return offset;
}

void CSegmentRecord::SetLongPosition(CElementRecord& e, size_t position) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + position % 10);
    position /= 10;
  } while (position && n < sizeof e.position - 1);
  for (size_t i = 0; i < n; ++i) e.position[i] = digits[n - 1 - i];
  e.position[n] = '\0';
}

void CSegmentRecord::Begin(std::string_view tag, std::string_view terminator, std::string_view separator,
                           std::string_view raw, int32_t ordinal) {
  Reset();
  Reserve(tag.size() + 5 * raw.size() + 16);
  tag_ = Store(tag);
  tagLength_ = tag.size();
  SetDelimiters(terminator, separator);
  raw_ = Store(raw);
  rawLength_ = raw.size();
  ordinal_ = ordinal;
}

void CSegmentRecord::BeginBare(std::string_view raw, int32_t status) {
  Reset();
  raw_ = Store(raw);
  rawLength_ = raw.size();
  status_ = status;
}

void CSegmentRecord::AddElement(std::string_view text, std::string_view compositeSeparator, std::string_view release) {
  const char rel = release.empty() ? '\0' : release[0];
  if (!compositeSeparator.empty() && text.find(compositeSeparator) != std::string_view::npos) {
    uint32_t value = Store(text);
    uint32_t first = static_cast<uint32_t>(componentCount_);
    std::string_view rest = text;
    int32_t index = 0;
    for (;;) {
      size_t p = FindDelimiter(rest, compositeSeparator, release);
      std::string_view token = p == kNoDelimiter ? rest : rest.substr(0, p);
      uint32_t v = release.empty() ? Store(token) : StoreUnescaped(token, rel);
      CElementRecord& c = NextComponent();
      ++index;
      c.value = v;
      c.valueLength = static_cast<int32_t>(used_ - 1 - v);
      if (p == kNoDelimiter) break;
      rest = rest.substr(p + compositeSeparator.size());
    }
    CElementRecord& e = NextElement();
    e.composite = true;
    e.value = value;
    e.valueLength = static_cast<int32_t>(text.size());
    e.firstComponent = first;
    e.componentCount = index;
  } else {
    uint32_t v = release.empty() ? Store(text) : StoreUnescaped(text, rel);
    CElementRecord& e = NextElement();
    e.value = v;
    e.valueLength = static_cast<int32_t>(used_ - 1 - v);
  }
}

void CSegmentRecord::AddLiteralElement(std::string_view text) {
  uint32_t v = Store(text);
  CElementRecord& e = NextElement();
  e.value = v;
  e.valueLength = static_cast<int32_t>(text.size());
}

int32_t CSegmentRecord::Split(std::string_view text, std::string_view raw, const DelimiterClasses& classes,
                              std::string_view terminator, std::string_view separator, int32_t ordinal,
                              bool dropBreaks) {
  if (Fields(text, classes, dropBreaks, false) == kScanBreak) return -1;
  return Form(text, raw, classes, terminator, separator, ordinal);
}

// The one-pass scan of Fields and Take. Blocks of sixteen bytes are read
// whole; with kPadded the text may be read past its end (the bytes there are
// no delimiters), else the last block overlaps the one before and a text
// shorter than a block is read byte by byte. The sink takes each block
// before its delimiters are handed on (Block, after Room has made room for
// seventeen more fields), each field (Add: its bounds, its first component
// boundary in bounds_, whether it is a composite and whether a release
// character occurs in it), each released byte that is not plain (Kept) and
// each release character (Released).
// Returns as Fields.
template <bool kPadded, class Sink>
int64_t CSegmentRecord::ScanText(std::string_view text, const DelimiterClasses& classes, bool dropBreaks,
                                 bool toTerminator, Sink& sink) {
  using C = DelimiterClasses;
  const uint8_t* of = classes.of;
  const char* s = text.data();
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), UINT32_MAX - 1));
  uint32_t bounds = 0;
  uint32_t begin = 0, firstBound = 0;
  bool composite = false, released = false;
  uint32_t skipUntil = 0;  // the character after a release character is never a delimiter
  int64_t end = -3;        // set when a terminator, a break or a release at the end stops the scan
  auto addField = [&](uint32_t at) {
    sink.Add(begin, at, firstBound, composite, released);
    begin = at + 1;
    firstBound = bounds;
    composite = released = false;
  };
  // Separators are by far the most common delimiters: tested first, without
  // a jump table.
  auto at = [&](uint32_t i) -> bool {
    if (i < skipUntil) {
      sink.Kept(i);
      return true;
    }
    const uint8_t k = of[static_cast<unsigned char>(s[i])];
    if (k == C::kSeparator) {
      addField(i);
      return true;
    }
    if (k == C::kComposite) {
      composite = true;
      if (bounds == boundRoom_) boundRoom_ = Double(bounds_);
      bounds_[bounds++] = i;
      return true;
    }
    if (k == C::kTerminator) {
      if (!toTerminator) return true;
      addField(i);
      end = i;
      return false;
    }
    if (k == C::kRelease) {
      released = true;
      sink.Released();
      if (i + 1 < n) {
        uint8_t next = of[static_cast<unsigned char>(s[i + 1])];
        if (next == C::kBreak && dropBreaks) {
          end = kScanBreak;
          return false;
        }
        if (next == C::kComposite) composite = true;  // a released separator still makes a composite
        skipUntil = i + 2;
      } else if (toTerminator) {
        end = kScanMore;  // what it releases is not read yet
        return false;
      }
      return true;
    }
    if (k == C::kBreak && dropBreaks) {
      end = kScanBreak;
      return false;
    }
    return true;
  };
  auto scan = [&]() -> int64_t {
    if (!kPadded && n < 16) {
      sink.Room();
      for (uint32_t i = 0; i < n; ++i)
        if (of[static_cast<unsigned char>(s[i])] && !at(i)) return end;
    } else {
      // The separators before the first other delimiter of a block end plain
      // fields; from that delimiter on every byte goes through at().
      const C::Scanner scanner(classes);
      for (uint32_t base = 0; base < n; base += 16) {
        uint32_t separators, others;
        sink.Room();  // for the fields a block may end
        if (kPadded || base + 16 <= n) {
          scanner.Masks(s + base, separators, others);
          sink.Block(base);  // after the masks: its stores could be the text for all the compiler knows
          if (kPadded && n - base < 16) {
            const uint32_t inText = (1u << (n - base)) - 1;
            separators &= inText;
            others &= inText;
          }
        } else {
          scanner.Masks(s + n - 16, separators, others);
          separators >>= 16 - (n - base);
          others >>= 16 - (n - base);
        }
        if (skipUntil <= base) {
          const uint32_t before = others ? (others & (0u - others)) - 1 : 0xFFFFu;
          for (uint32_t plain = separators & before; plain; plain &= plain - 1)
            addField(base + static_cast<uint32_t>(__builtin_ctz(plain)));
          separators &= ~before;
        }
        for (uint32_t mask = separators | others; mask; mask &= mask - 1)
          if (!at(base + static_cast<uint32_t>(__builtin_ctz(mask)))) return end;
      }
    }
    if (toTerminator) return kScanMore;
    addField(n);
    return n;
  };
  const int64_t result = scan();
  boundCount_ = bounds;
  return result;
}

int64_t CSegmentRecord::Fields(std::string_view text, const DelimiterClasses& classes, bool dropBreaks,
                               bool toTerminator) {
  // The list is written through local pointers (stores through members
  // would make the compiler reload everything after each one).
  struct Sink {
    CSegmentRecord& r;
    CSegmentRecord::Field* field;
    CSegmentRecord::Field* limit;
    void Block(uint32_t) {}
    void Kept(uint32_t) {}
    void Released() {}
    void Room() {
      while (limit - field < 17) {
        const size_t used = static_cast<size_t>(field - r.fields_.data());
        r.fieldRoom_ = Double(r.fields_);
        field = r.fields_.data() + used;
        limit = r.fields_.data() + r.fieldRoom_;
      }
    }
    void Add(uint32_t begin, uint32_t at, uint32_t bounds, bool composite, bool released) {
      *field++ = {begin, at, bounds, composite, released};
    }
  } sink{*this, fields_.data(), fields_.data() + fieldRoom_};
  const int64_t result = ScanText<false>(text, classes, dropBreaks, toTerminator, sink);
  fieldCount_ = static_cast<size_t>(sink.field - fields_.data());
  return result;
}

int32_t CSegmentRecord::Form(std::string_view text, std::string_view raw, const DelimiterClasses& classes,
                             std::string_view terminator, std::string_view separator, int32_t ordinal, uint64_t stamp) {
  const size_t fields = fieldCount_;
  if (fields == 1) {
    BeginBare(raw, kStatusNoSeparator);
    return kStatusNoSeparator;
  }
  const Field* fl = fields_.data();
  if (fl[0].begin == fl[0].end) {
    BeginBare(raw, kStatusEmptyTag);
    return kStatusEmptyTag;
  }
  const char rel = classes.release;
  Reset();
  Reserve(raw.size() + 3 * text.size() + 16);
  SetDelimiters(terminator, separator, stamp);
  // The raw text and a second copy of the text whose separators become zero
  // bytes: the tag and the element values are read from it in place. Both
  // fit in the room reserved.
  raw_ = static_cast<uint32_t>(used_);
  rawLength_ = raw.size();
  ordinal_ = ordinal;
  const uint32_t base = static_cast<uint32_t>(used_ + raw.size() + 1);
  char* split = store_.get() + base;
  if (raw.data() == text.data() && raw.size() == text.size()) {
    CopyTwice(store_.get() + raw_, split, text.data(), text.size());
  } else {
    CopyBytes(store_.get() + raw_, raw.data(), raw.size());
    CopyBytes(split, text.data(), text.size());
  }
  store_[raw_ + raw.size()] = '\0';
  split[text.size()] = '\0';
  used_ = base + text.size() + 1;
  auto field = [&](const Field& f) -> uint32_t {
    split[f.end] = '\0';
    if (!f.released) return f.end - f.begin;
    return UnescapeInPlace(split + f.begin, f.end - f.begin, rel);
  };
  tag_ = base + fl[0].begin;
  tagLength_ = field(fl[0]);

  // Room for every element at once; they are written through a local pointer.
  while (elementRoom_ < fields - 1) elementRoom_ = Double(elements_) - 1;
  CElementRecord* element = elements_.data() + 1;
  for (size_t f = 1; f < fields; ++f, ++element) {
    const Field& fe = fl[f];
    element->value = base + fe.begin;
    if (!fe.composite) {
      element->valueLength = static_cast<int32_t>(field(fe));
      element->composite = false;
      element->componentCount = 0;
      element->firstComponent = 0;
      continue;
    }
    // A composite keeps its whole text; its components are copies, cut at
    // the boundaries the scan noted.
    split[fe.end] = '\0';
    element->valueLength = static_cast<int32_t>(fe.end - fe.begin);
    element->composite = true;
    element->firstComponent = static_cast<uint32_t>(componentCount_);
    int32_t index = 0;
    const uint32_t lastBound = f + 1 < fields ? fl[f + 1].bounds : boundCount_;
    uint32_t cb = fe.begin;
    for (uint32_t b = fe.bounds;; ++b) {
      const uint32_t ce = b < lastBound ? bounds_[b] : fe.end;
      std::string_view token = text.substr(cb, ce - cb);
      uint32_t v = fe.released ? StoreUnescaped(token, rel) : Store(token);
      CElementRecord& c = NextComponent();
      ++index;
      c.value = v;
      c.valueLength = static_cast<int32_t>(used_ - 1 - v);
      if (b >= lastBound) break;
      cb = ce + 1;
    }
    split = store_.get() + base;  // the copies may have moved the store
    element->componentCount = index;
  }
  count_ = fields - 1;
  return kOk;
}

// Inlined into Take: most segments have composites.
inline void CSegmentRecord::TakeSpecial(size_t fields, uint32_t splitAt, uint32_t componentsAt, char rel) {
  // A composite has one component more than the boundaries in it: room for
  // all of them at once, written through local pointers.
  while (componentRoom_ < componentCount_ + boundCount_ + fields) componentRoom_ = Double(components_);
  const uint32_t* const bound = bounds_.data();
  CElementRecord* const first = components_.data();
  CElementRecord* c = first + componentCount_;
  CElementRecord* const last = elements_.data() + fields;
  for (CElementRecord* e = elements_.data() + 1; e != last; ++e) {
    const uint32_t firstBound = e->firstComponent;
    e->firstComponent = 0;
    if (!e->composite && !e->released) continue;
    const uint32_t lastBound = e + 1 != last ? e[1].firstComponent : boundCount_;
    if (e->released) {
      c = TakeReleased(*e, firstBound, lastBound, c, splitAt, componentsAt, rel);
      continue;
    }
    // A composite keeps its whole text; its components are cut from the
    // third copy at the boundaries the scan noted.
    CElementRecord* const from = c;
    e->firstComponent = static_cast<uint32_t>(c - first);
    uint32_t cb = e->value - splitAt;
    for (uint32_t b = firstBound; b < lastBound; ++b, ++c) {
      c->value = componentsAt + cb;
      c->valueLength = static_cast<int32_t>(bound[b] - cb);
      c->composite = false;
      c->componentCount = 0;
      c->firstComponent = 0;
      cb = bound[b] + 1;
    }
    c->value = componentsAt + cb;
    c->valueLength = static_cast<int32_t>(e->value - splitAt + static_cast<uint32_t>(e->valueLength) - cb);
    c->composite = false;
    c->componentCount = 0;
    c->firstComponent = 0;
    ++c;
    e->componentCount = static_cast<int32_t>(c - from);
  }
  componentCount_ = static_cast<size_t>(c - first);
}

int64_t CSegmentRecord::Take(std::string_view text, const DelimiterClasses& classes, bool dropBreaks, int32_t ordinal,
                             int32_t& status) {
  if (text.size() > (1u << 28)) return kScanMore;  // offsets of three copies must fit
  const uint32_t n = static_cast<uint32_t>(text.size());
  // Three copies as the bytes are read: the raw text, the text whose element
  // separators are zero bytes (the tag and the element values are read from
  // it in place) and the one whose composite separators are zero bytes too
  // (the components). Each block of sixteen is stored whole: the copies lie
  // kReadPast bytes apart.
  const uint32_t rawAt = 1, splitAt = rawAt + n + kReadPast, componentsAt = splitAt + n + kReadPast;
  Reserve(componentsAt + n + kReadPast);
  // Fields are noted as element records from index 0 (the tag) on, through
  // local pointers; a composite's first component boundary waits in
  // firstComponent.
  struct Sink {
    CSegmentRecord& r;
    const char* s;
    char* raw;
    char* split;
    char* components;
    const DelimiterClasses& classes;
    CElementRecord* element;
    CElementRecord* limit;
    uint32_t splitAt;
    bool released = false;
    void Block(uint32_t base) {
#if defined(__SSE2__)
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + base));
      const __m128i isSeparator = _mm_cmpeq_epi8(v, classes.spread[0]);
      const __m128i isComposite = _mm_cmpeq_epi8(v, classes.spread[1]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(raw + base), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(split + base), _mm_andnot_si128(isSeparator, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(components + base),
                       _mm_andnot_si128(_mm_or_si128(isSeparator, isComposite), v));
#else
      for (uint32_t i = base; i < base + 16; ++i) {
        const char c = s[i];
        const uint8_t k = classes.of[static_cast<unsigned char>(c)];
        raw[i] = c;
        split[i] = k == DelimiterClasses::kSeparator ? '\0' : c;
        components[i] = k == DelimiterClasses::kSeparator || k == DelimiterClasses::kComposite ? '\0' : c;
      }
#endif
    }
    void Kept(uint32_t i) { split[i] = components[i] = s[i]; }  // released: the copies keep it
    void Released() { released = true; }
    void Room() {
      while (limit - element < 17) {
        const size_t used = static_cast<size_t>(element - r.elements_.data());
        r.elementRoom_ = Double(r.elements_) - 1;
        element = r.elements_.data() + used;
        limit = r.elements_.data() + r.elements_.size();
      }
    }
    void Add(uint32_t begin, uint32_t at, uint32_t bounds, bool composite, bool fieldReleased) {
      element->value = splitAt + begin;
      element->valueLength = static_cast<int32_t>(at - begin);
      element->componentCount = 0;
      element->firstComponent = bounds;
      element->composite = composite;
      element->released = fieldReleased;
      ++element;
    }
  } sink{*this,
         text.data(),
         store_.get() + rawAt,
         store_.get() + splitAt,
         store_.get() + componentsAt,
         classes,
         elements_.data(),
         elements_.data() + elements_.size(),
         splitAt};
  const int64_t end = ScanText<true>(text, classes, dropBreaks, true, sink);
  if (end < 0) return end;
  const uint32_t e = static_cast<uint32_t>(end);
  const size_t fields = static_cast<size_t>(sink.element - elements_.data());
  if (fields == 1 || elements_[0].valueLength == 0) {
    status = fields == 1 ? kStatusNoSeparator : kStatusEmptyTag;
    BeginBare(text.substr(0, e), status);
    return end;
  }
  sink.raw[e] = sink.split[e] = sink.components[e] = '\0';
  used_ = componentsAt + e + 1;
  count_ = fields - 1;
  componentCount_ = 0;
  raw_ = rawAt;
  rawLength_ = e;
  ordinal_ = ordinal;
  status_ = 0;
  tag_ = splitAt;
  const CElementRecord& tag = elements_[0];
  tagLength_ = tag.released ? UnescapeInPlace(sink.split, static_cast<uint32_t>(tag.valueLength), classes.release)
                            : static_cast<size_t>(tag.valueLength);
  if (boundCount_ > 0 || sink.released) TakeSpecial(fields, splitAt, componentsAt, classes.release);
  status = kOk;
  return end;
}

// TakeSpecial for a field with release characters in it: a plain value
// loses them in place, a composite's components lose them in the third copy.
// c is where its components go; returns where the next ones go.
CElementRecord* CSegmentRecord::TakeReleased(CElementRecord& e, uint32_t firstBound, uint32_t lastBound,
                                             CElementRecord* c, uint32_t splitAt, uint32_t componentsAt, char rel) {
  const uint32_t begin = e.value - splitAt;
  const uint32_t length = static_cast<uint32_t>(e.valueLength);
  if (!e.composite) {
    e.valueLength = static_cast<int32_t>(UnescapeInPlace(store_.get() + splitAt + begin, length, rel));
    return c;
  }
  char* const pieces = store_.get() + componentsAt;
  CElementRecord* const from = c;
  e.firstComponent = static_cast<uint32_t>(c - components_.data());
  uint32_t cb = begin;
  for (uint32_t b = firstBound;; ++b, ++c) {
    const uint32_t ce = b < lastBound ? bounds_[b] : begin + length;
    c->value = componentsAt + cb;
    c->valueLength = static_cast<int32_t>(UnescapeInPlace(pieces + cb, ce - cb, rel));
    c->composite = false;
    c->componentCount = 0;
    c->firstComponent = 0;
    if (b >= lastBound) break;
    cb = ce + 1;
  }
  ++c;
  e.componentCount = static_cast<int32_t>(c - from);
  return c;
}

}  // namespace tolvex::core
