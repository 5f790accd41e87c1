#pragma once
// Segment and element records, and the splitting routine that serves every
// level (segments at the terminator, elements, components).
//
// A record keeps all its texts zero-terminated in one reusable text store, so
// forming a segment allocates nothing once the buffers have grown.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex::core {

inline constexpr size_t kNoDelimiter = static_cast<size_t>(-1);

// Position of the first delimiter in text that is not released, or
// kNoDelimiter. A delimiter is released by an odd run of release characters
// just before it (a delimiter at the start of the text never is); a partial
// match of a longer delimiter moves the scan on by one character.
size_t FindDelimiter(std::string_view text, std::string_view delimiter, std::string_view release);

// Cuts the first token off text: the token is the text before the first
// unreleased delimiter (release characters kept), consumed grows by its
// length. 0 when a delimiter ended the token, 12092 when the text ran out.
int32_t SplitToken(std::string_view text, std::string_view& token, size_t& consumed, std::string_view delimiter,
                   std::string_view release);

// Removes release characters: each one stands for the character after it
// ("??" gives "?", "?+" gives "+"); a release character at the very end stays.
void AppendUnescaped(std::string& out, std::string_view text, std::string_view release);

struct CElementRecord {
  uint32_t value = 0;          // offset of the value text in the record's store
  int32_t valueLength = 0;     // kind 7
  int32_t componentCount = 0;  // kind 10 (0: not a composite)
  uint32_t firstComponent = 0;
  bool composite = false;
  bool released = false;   // while a segment is taken: a release character occurs in it
  char position[12] = {};  // kind 2: "1", "2", ... (written when asked for)
};

// Byte classes of the delimiters in force, for the one-pass splitter.
struct DelimiterClasses {
  enum : uint8_t { kPlain = 0, kSeparator = 1, kComposite = 2, kRelease = 3, kBreak = 4, kTerminator = 5 };
  uint8_t of[256] = {};
  char release = '\0';
  bool usable = false;      // single distinct characters: the one-pass splitter applies
  bool terminator = false;  // the segment terminator is classed too: segments are cut in the same pass
  // The characters that are not plain (repeated where a class is unused).
  char special[6] = {};
#if defined(__SSE2__)
  __m128i spread[6] = {};  // each of special in all sixteen bytes
#endif

  // Finds the delimiters in sixteen bytes at a time.
  class Scanner {
   public:
    explicit Scanner(const DelimiterClasses& c) : classes_(c) {}
    // Bit i of separators is set when p[i] is the element separator, of
    // others when it is any other byte that is not plain.
    void Masks(const char* p, uint32_t& separators, uint32_t& others) const {
#if defined(__SSE2__)
      const __m128i* spread = classes_.spread;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i m = _mm_cmpeq_epi8(v, spread[1]);
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, spread[2]));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, spread[3]));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, spread[4]));
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, spread[5]));
      separators = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, spread[0])));
      // unused classes repeat the separator
      others = static_cast<uint32_t>(_mm_movemask_epi8(m)) & ~separators;
#else
      separators = others = 0;
      for (int i = 0; i < 16; ++i) {
        const uint8_t k = classes_.of[static_cast<unsigned char>(p[i])];
        if (k == kSeparator)
          separators |= 1u << i;
        else if (k)
          others |= 1u << i;
      }
#endif
    }

   private:
    const DelimiterClasses& classes_;
  };
};

// The classes for single, distinct delimiter characters (usable is false
// otherwise); with lineBreaks, CR and LF bytes are classed as breaks. A
// segment terminator of one character that is none of the others (and no
// line-break byte) is classed as well.
DelimiterClasses BuildClasses(std::string_view separator, std::string_view composite, std::string_view release,
                              bool lineBreaks, std::string_view terminator = {});

class CSegmentRecord {
 public:
  CSegmentRecord();

  // Empties the record for the next segment (buffers keep their size).
  void Reset();

  // A segment with tag, terminator and separator in force, raw text and ordinal.
  void Begin(std::string_view tag, std::string_view terminator, std::string_view separator, std::string_view raw,
             int32_t ordinal);
  // A raw segment that could not be split: empty tag, no elements.
  void BeginBare(std::string_view raw, int32_t status);

  // Adds the next element: split into components when the composite separator
  // occurs in it (released or not); a plain element's value is unescaped, a
  // composite's value is its text as it stands.
  void AddElement(std::string_view text, std::string_view compositeSeparator, std::string_view release);
  // Adds an element whose value is taken as it stands, never split.
  void AddLiteralElement(std::string_view text);

  // One pass over text (the segment without its terminator) with single
  // character delimiters: the tag and every element. Returns 0, the status
  // 12377 or 12418 of a segment that cannot be split (the record is then
  // bare), or -1 without touching the record when a line-break byte was met
  // and breaks are to be dropped.
  int32_t Split(std::string_view text, std::string_view raw, const DelimiterClasses& classes,
                std::string_view terminator, std::string_view separator, int32_t ordinal, bool dropBreaks);

  // The first half of a split in one pass over text that runs on to the
  // segment terminator (classes.terminator is set): finds the terminator
  // and notes the tag's and the elements' bounds. Returns the terminator's
  // position, kScanMore when text ends first, kScanBreak when a line-break
  // byte was met and breaks are to be dropped. The record is not touched;
  // Cut then forms it.
  static constexpr int64_t kScanMore = -2;
  static constexpr int64_t kScanBreak = -1;
  int64_t Scan(std::string_view text, const DelimiterClasses& classes, bool dropBreaks) {
    return Fields(text, classes, dropBreaks, true);
  }
  // Forms the record from the bounds Scan noted; text is the segment
  // without its terminator (the scanned text's front). As Split.
  // stamp names the terminator and separator (as CToken::stamp does).
  int32_t Cut(std::string_view text, const DelimiterClasses& classes, std::string_view terminator,
              std::string_view separator, int32_t ordinal, uint64_t stamp) {
    return Form(text, text, classes, terminator, separator, ordinal, stamp);
  }
  // Scan and Cut in one pass: the segment is found, copied and split as the
  // bytes are read. text must be readable for kReadPast bytes past its end.
  // Returns the terminator's position with the record formed (status: 0,
  // 12377 or 12418, as Cut returns), else kScanMore or kScanBreak as Scan
  // does; the record then holds nothing usable until it is formed again.
  static constexpr size_t kReadPast = 16;
  int64_t Take(std::string_view text, const DelimiterClasses& classes, bool dropBreaks, std::string_view terminator,
               std::string_view separator, int32_t ordinal, uint64_t stamp, int32_t& status) {
    const int64_t end = Take(text, classes, dropBreaks, ordinal, status);
    if (end >= 0 && status == 0) TakeDelimiters(terminator, separator, stamp);
    return end;
  }
  // Take in two steps: the segment, then (when it was formed with status 0)
  // the terminator and separator texts in force, named by stamp.
  int64_t Take(std::string_view text, const DelimiterClasses& classes, bool dropBreaks, int32_t ordinal,
               int32_t& status);
  void TakeDelimiters(std::string_view terminator, std::string_view separator, uint64_t stamp) {
    SetDelimiters(terminator, separator, stamp);
  }

  // ---- fields for SegmentInfo ----
  const char* Text(uint32_t offset) const { return store_.get() + offset; }
  const char* tag() const { return Text(tag_); }
  const char* terminator() const { return hasDelimiters_ ? terminatorText_.c_str() : ""; }
  const char* separator() const { return hasDelimiters_ ? separatorText_.c_str() : ""; }
  const char* raw() const { return Text(raw_); }
  size_t tagLength() const { return tagLength_; }
  size_t rawLength() const { return rawLength_; }
  int32_t* ordinal() { return &ordinal_; }
  int32_t* status() { return &status_; }
  int32_t* reserved() { return &zero_; }
  int32_t* elementCountScratch() {
    countScratch_ = static_cast<int32_t>(count_);
    return &countScratch_;
  }
  int32_t elementCount() const { return static_cast<int32_t>(count_); }
  // position from 1; nullptr when there is none
  CElementRecord* Element(int32_t position) {
    const size_t i = static_cast<uint32_t>(position) - 1u;  // below 1: out of range
    if (i >= count_) return nullptr;
    return elements_.data() + 1 + i;
  }
  // Without a range check: i below elementCountHeld(), a component index
  // below the components formed.
  size_t elementCountHeld() const { return count_; }
  size_t componentCountHeld() const { return componentCount_; }
  CElementRecord& ElementAt(size_t i) { return elements_.data()[1 + i]; }
  CElementRecord& ComponentAt(size_t i) { return components_.data()[i]; }
  CElementRecord* Component(CElementRecord& element, int32_t position) {
    if (!element.composite || position < 1 || position > element.componentCount) return nullptr;
    return &components_[element.firstComponent + static_cast<size_t>(position) - 1];
  }
  int32_t* zero() { return &zero_; }
  // The position text of an element or component ("1", "2", ...), written
  // when asked for.
  static const char* PositionText(CElementRecord& e, size_t position) {
    SetPosition(e, position);
    return e.position;
  }

 private:
  struct Field {
    uint32_t begin, end;
    uint32_t bounds;  // its first component boundary in bounds_
    bool composite, released;
  };

  int64_t Fields(std::string_view text, const DelimiterClasses& classes, bool dropBreaks, bool toTerminator);
  template <bool kPadded, class Sink>
  int64_t ScanText(std::string_view text, const DelimiterClasses& classes, bool dropBreaks, bool toTerminator,
                   Sink& sink);
  int32_t Form(std::string_view text, std::string_view raw, const DelimiterClasses& classes,
               std::string_view terminator, std::string_view separator, int32_t ordinal, uint64_t stamp = 0);
  void Reserve(size_t n) {
    if (n > capacity_) Grow(n);
  }
  void Grow(size_t n);
  uint32_t Store(std::string_view text) {
    Reserve(used_ + text.size() + 1);
    uint32_t offset = static_cast<uint32_t>(used_);
    char* p = store_.get() + used_;
    CopyBytes(p, text.data(), text.size());
    p[text.size()] = '\0';
    used_ += text.size() + 1;
    return offset;
  }
  // Texts are mostly short: copied without a call (whole words, the last
  // one overlapping the one before).
  static void CopyBytes(char* to, const char* from, size_t n) {
    if (n >= 16 && n <= 128) {
#if defined(__SSE2__)
      size_t i = 0;
      for (; i + 16 < n; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
#else
      std::memcpy(to, from, n);
#endif
    } else if (n >= 8 && n < 16) {
      uint64_t a, b;
      std::memcpy(&a, from, 8);
      std::memcpy(&b, from + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n < 8) {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }
  // CopyBytes to two places at once.
  static void CopyTwice(char* to, char* also, const char* from, size_t n) {
#if defined(__SSE2__)
    if (n >= 16 && n <= 128) {
      size_t i = 0;
      for (; i + 16 < n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(also + i), v);
      }
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(also + n - 16), v);
      return;
    }
#endif
    CopyBytes(to, from, n);
    CopyBytes(also, from, n);
  }
  uint32_t StoreUnescaped(std::string_view text, char release);
  // Removes the release characters of n bytes at p in place (as
  // StoreUnescaped does) and ends them with a zero; returns the length left.
  static uint32_t UnescapeInPlace(char* p, uint32_t n, char release) {
    char* out = p;
    for (uint32_t i = 0; i < n; ++i) {
      char c = p[i];
      if (c == release && i + 1 < n) c = p[++i];
      *out++ = c;
    }
    *out = '\0';
    return static_cast<uint32_t>(out - p);
  }
  // Take's second part for a segment with composites or release characters.
  void TakeSpecial(size_t fields, uint32_t splitAt, uint32_t componentsAt, char release);
  CElementRecord* TakeReleased(CElementRecord& e, uint32_t firstBound, uint32_t lastBound, CElementRecord* c,
                               uint32_t splitAt, uint32_t componentsAt, char release);
  CElementRecord& NextElement() {
    if (count_ == elementRoom_) elementRoom_ = Double(elements_) - 1;
    CElementRecord& e = elements_[1 + count_++];
    e.composite = false;
    e.componentCount = 0;
    e.firstComponent = 0;
    return e;
  }
  CElementRecord& NextComponent() {
    if (componentCount_ == componentRoom_) componentRoom_ = Double(components_);
    CElementRecord& c = components_[componentCount_++];
    c.composite = false;
    c.componentCount = 0;
    c.firstComponent = 0;
    return c;
  }
  static void SetPosition(CElementRecord& e, size_t position) {
    if (position < 10) {
      e.position[0] = static_cast<char>('0' + position);
      e.position[1] = '\0';
    } else if (position < 100) {
      e.position[0] = static_cast<char>('0' + position / 10);
      e.position[1] = static_cast<char>('0' + position % 10);
      e.position[2] = '\0';
    } else {
      SetLongPosition(e, position);
    }
  }
  static void SetLongPosition(CElementRecord& e, size_t position);
  // The terminator and separator texts change rarely: kept apart, replaced
  // only when they differ.
  // stamp (when not 0) names the delimiters in force: texts of the same
  // stamp as the last ones are not compared again.
  void SetDelimiters(std::string_view terminator, std::string_view separator, uint64_t stamp = 0) {
    if (stamp == 0 || stamp != delimiterStamp_) SetDelimitersAnew(terminator, separator, stamp);
    hasDelimiters_ = true;
  }
  void SetDelimitersAnew(std::string_view terminator, std::string_view separator, uint64_t stamp);
  static bool Same(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

  std::unique_ptr<char[]> store_;  // every text, zero-terminated; offset 0 is ""
  size_t capacity_ = 0;
  size_t used_ = 0;
  std::vector<CElementRecord> elements_;  // from index 1; Take notes the tag's bounds at 0
  size_t count_ = 0;
  std::vector<CElementRecord> components_;
  size_t componentCount_ = 0;
  void AddField(uint32_t begin, uint32_t end, uint32_t bounds, bool composite, bool released) {
    if (fieldCount_ == fieldRoom_) fieldRoom_ = Double(fields_);
    fields_[fieldCount_++] = {begin, end, bounds, composite, released};
  }
  // The position of a composite separator that ends a component.
  void AddBound(uint32_t at) {
    if (boundCount_ == boundRoom_) boundRoom_ = Double(bounds_);
    bounds_[boundCount_++] = at;
  }
  // Grows a list of records to twice its size; returns the new size (kept
  // beside the list: asking the vector divides by the record size).
  template <class T>
  static size_t Double(std::vector<T>& v) {
    v.resize(v.empty() ? 16 : v.size() * 2);
    return v.size();
  }

  std::vector<Field> fields_;  // the first fieldCount_ are in use
  size_t fieldCount_ = 0;
  std::vector<uint32_t> bounds_;  // component boundaries of the fields, in order
  uint32_t boundCount_ = 0;
  // the sizes of the lists (of elements_: without its first record)
  size_t fieldRoom_ = 0, elementRoom_ = 0, componentRoom_ = 0, boundRoom_ = 0;
  uint32_t tag_ = 0, raw_ = 0;
  std::string terminatorText_, separatorText_;
  bool hasDelimiters_ = false;
  uint64_t delimiterStamp_ = 0;  // of terminatorText_ and separatorText_ (0: none)
  size_t tagLength_ = 0, rawLength_ = 0;
  int32_t ordinal_ = 0;
  int32_t status_ = 0;
  int32_t zero_ = 0;
  int32_t countScratch_ = 0;
};

}  // namespace tolvex::core
