/*
 * Splits a text line into path, kind and text, cuts the path into parts, and lets the record's
 * section type decide what each part names. ParseLine does the cutting and calls StoreParts, whose
 * variants for sets, segments, composites and elements fill the owner id, part fields and level.
 * DescribeKind runs later, once the matching code knows the context, and turns the kind number
 * into a caption. The table creates the records and hands them out by key or number.
 */
#include "Tolvex_SEF/model/oText.h"

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/model/SefSectionHost.h"
#include "Tolvex_SEF/model/oDocument.h"
#include "platform/base/text.h"

namespace tolvex::sef {

namespace {}  // namespace

// kContext refers to these by index, so their order matters; index 0 is the empty caption, meaning
// none.
const char* const CoTextObj::kCaptions[kCaptionCount + 1] = {
    "",         "functional group", "level 1 note", "level 2 note", "level 3 note",  "name or title",
    "purpose",  "description",      "definition",   "explanation",  "semantic note", "comment",
    "set note", "segment note",     "set comment",
};

// The row is the context given to DescribeKind, the column the kind number, and the value an index
// into kCaptions. Row 7, used by CoSegment::MatchText, maps kind 0 to 5, "name or title".
const int CoTextObj::kContext[kContextRows][kKindCount] = {
    {5, 1, 6, 2, 3, 4, 0, 0},     // 0  sets
    {12, 13, 14, 5, 2, 3, 6, 4},  // 1  sets
    {2, 3, 5, 0, 4, 0, 0, 0},     // 2  sets
    {2, 3, 5, 0, 4, 0, 0, 0},     // 3  sets
    {2, 3, 5, 0, 4, 0, 0, 0},     // 4  sets
    {2, 3, 0, 0, 4, 0, 0, 0},     // 5  sets
    {2, 3, 0, 0, 4, 0, 0, 0},     // 6  sets
    {5, 6, 2, 3, 4, 0, 0, 0},     // 7  segments
    {0, 10, 11, 2, 3, 5, 0, 4},   // 8  segments
    {0, 0, 0, 2, 3, 5, 0, 4},     // 9  segments
    {0, 0, 0, 2, 3, 5, 0, 4},     // 10 segments
    {2, 3, 0, 0, 4, 0, 0, 0},     // 11 segments
    {2, 3, 0, 0, 4, 0, 0, 0},     // 12
    {5, 6, 2, 3, 4, 0, 0, 0},     // 13 composites
    {0, 10, 11, 2, 3, 5, 0, 4},   // 14 composites
    {2, 3, 0, 0, 4, 0, 0, 0},     // 15
    {5, 7, 2, 3, 4, 0, 0, 0},     // 16 elements
    {8, 9, 2, 3, 4, 0, 0, 0},     // 17 composites and elements
};

int32_t CoTextObj::ParseLine() {
  pathField_.clear();
  kindField_.clear();
  text_.clear();
  segmentPart_.clear();
  elementPart_.clear();
  subElementPart_.clear();
  codePart_.clear();
  extraPart1_.clear();
  extraPart2_.clear();
  ownerId_.clear();
  level_ = kNoLevel;
  partCount_ = 0;

  const std::string& s = line_;
  const size_t n = s.size();
  // The result is negative in all cases: the host's own if it is negative, otherwise the code's
  // low 28 bits with the high bit set.
  auto fail = [&](uint32_t code) {
    CSefHost* host = DocumentHost(document_);
    int32_t r = host ? host->ReportError(3, code, {std::string(), std::to_string(lineNumber_)})
                     : static_cast<int32_t>(0x80000000u | (code & 0x0FFFFFFFu));
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | (code & 0x0FFFFFFFu));
  };
  // "N1~2,0,Name, city" gives path "N1~2", kind "0" and text "Name, city", whose comma is kept. An
  // empty line skips the block and parses to empty fields without an error.
  if (n > 0) {
    // Fields: the first character of the path and of the kind is taken
    // whatever it is; only the first two commas separate.
    size_t i = 0;
    pathField_ += s[i++];
    while (i < n && s[i] != ',') pathField_ += s[i++];
    if (i >= n) return fail(kEndsInPath);
    ++i;
    if (i >= n) return fail(kEndsInKind);
    kindField_ += s[i++];
    while (i < n && s[i] != ',') kindField_ += s[i++];
    if (i >= n) return fail(kEndsInKind);
    ++i;
    text_.assign(s, i, std::string::npos);
  }
  // The kind is part of the key, so texts of different kinds on the same path remain separate
  // records.
  key_ = pathField_ + "," + kindField_;

  std::vector<std::string> parts;
  if (!pathField_.empty()) {
    std::string part(1, pathField_[0]);
    bool afterSeparator = false;
    for (size_t j = 1; j < pathField_.size(); ++j) {
      char c = pathField_[j];
      // The character after a tilde starts the new part whatever it is, so no part is ever empty:
      // "A~~B" gives "A" and "~B".
      if (afterSeparator) {
        part.assign(1, c);
        afterSeparator = false;
      } else if (c == '~') {
        parts.push_back(part);
        part.clear();
        afterSeparator = true;
      } else {
        part += c;
      }
    }
    if (afterSeparator) return fail(kPathEndsInTilde);
    parts.push_back(part);
  }
  // Must be taken before StoreParts, which empties the vector.
  partCount_ = static_cast<int32_t>(parts.size());
  StoreParts(parts);
  return 0;
}

int32_t CoTextObj::FormatLine(std::string& out, int32_t /*flag*/) {
  // Built from the raw fields, so a non-empty line comes back as it was read; the parts play no
  // role.
  out = pathField_ + "," + kindField_ + "," + text_;
  return 0;
}

int32_t CoTextObj::DescribeKind(int32_t row) {
  long kind = Atol(kindField_);
  // A kind outside the table clears the caption without a report.
  if (kind < 0 || kind >= kKindCount) {
    descriptionType_.clear();
    return 0;
  }
  int entry = (row >= 0 && row < kContextRows) ? kContext[row][kind] : 0;
  if (entry == 0) {
    // A kind inside the table but without a caption in this context, such as kind 5 in row 7, is
    // reported, and the previous caption stays.
    CSefHost* host = DocumentHost(document_);
    return host ? host->ReportError(2, kKindWithoutCaption, {std::to_string(kind)}) : 0;
  }
  descriptionType_ = kCaptions[entry];
  return 0;
}

// first is the index of the element part: 2 for sets, 1 for segments. The meaning of later parts
// depends on how many there are. Two from first on are element and sub-element; three or four are
// element, code and extras; five are element, sub-element, code and two extras. Any beyond that
// are dropped.
void CoTextObj::StoreElementParts(const std::vector<std::string>& parts, size_t first) {
  const size_t count = parts.size();
  for (size_t i = first; i < count; ++i) {
    const std::string& p = parts[i];
    switch (i - first) {
      case 0:
        elementPart_ = p;
        if (count == first + 1) SetLevel(kElement);
        break;
      case 1:
        if (count == first + 3 || count == first + 4) {
          codePart_ = p;
          SetLevel(kCode);
        } else {
          subElementPart_ = p;
          SetLevel(kSubElement);
        }
        break;
      case 2:
        // The empty tests here and below tell which layout applies, so the fields must have been
        // cleared first, as ParseLine does.
        if (codePart_.empty()) {
          codePart_ = p;
          SetLevel(kCode);
        } else {
          extraPart1_ = p;
        }
        break;
      case 3: (extraPart1_.empty() ? extraPart1_ : extraPart2_) = p; break;
      case 4:
        if (extraPart2_.empty()) extraPart2_ = p;
        break;
      default: break;
    }
  }
}

void CoTextSets::StoreParts(std::vector<std::string>& parts) {
  const size_t count = parts.size();
  if (count > 0) {
    ownerId_ = parts[0];
    // The level is set here only if this is the last part; a longer path gets its level from a
    // deeper part.
    if (count == 1) SetLevel(kTransactionSet);
  }
  if (count > 1) {
    segmentPart_ = parts[1];
    if (count == 2) SetLevel(kSegment);
  }
  StoreElementParts(parts, 2);
  parts.clear();
}

void CoTextSegs::StoreParts(std::vector<std::string>& parts) {
  const size_t count = parts.size();
  if (count > 0) {
    ownerId_ = parts[0];
    if (count == 1) SetLevel(kSegment);
  }
  StoreElementParts(parts, 1);
  parts.clear();
}

void CoTextComs::StoreParts(std::vector<std::string>& parts) {
  const size_t count = parts.size();
  // Composite paths have no sub-element, so the third part is the code. Parts after the fifth are
  // ignored, though partCount_ still includes them.
  for (size_t i = 0; i < count && i < 5; ++i) {
    std::string& p = parts[i];
    switch (i) {
      case 0:
        ownerId_ = p;
        if (count == 1) SetLevel(kComposite);
        break;
      case 1:
        elementPart_ = p;
        if (count == 2) SetLevel(kElement);
        break;
      case 2:
        codePart_ = p;
        SetLevel(kCode);
        break;
      case 3: extraPart1_ = p; break;
      case 4: extraPart2_ = p; break;
    }
  }
  parts.clear();
}

void CoTextElms::StoreParts(std::vector<std::string>& parts) {
  const size_t count = parts.size();
  // An element path goes straight from owner to code; parts after the fourth are ignored.
  for (size_t i = 0; i < count && i < 4; ++i) {
    std::string& p = parts[i];
    switch (i) {
      case 0:
        ownerId_ = p;
        if (count == 1) SetLevel(kElement);
        break;
      case 1:
        codePart_ = p;
        SetLevel(kCode);
        break;
      case 2: extraPart1_ = p; break;
      case 3: extraPart2_ = p; break;
    }
  }
  parts.clear();
}

int32_t CoTextTable::ProcessLine(const std::string& line, int32_t lineNumber) {
  CSefDocument* doc = Document();
  return ProcessRecordLine(MakeRecord(), line, lineNumber, doc ? doc->GetAgencyCode() : std::string());
}

CoTextObj* CoTextTable::GetTextObject(const std::string& key) const {
  CoObject* record = nullptr;
  Lookup(key, &record);
  return static_cast<CoTextObj*>(record);
}

// The pointers still belong to the table and are valid only as long as its records; numbers
// without a record are left out.
std::vector<CoTextObj*> CoTextTable::TextObjectsByNum() const {
  std::vector<CoTextObj*> texts;
  for (int32_t n = 1; n <= Count(); ++n)
    if (CoTextObj* t = GetTextObjectByNum(n)) texts.push_back(t);
  return texts;
}

CoTextObj* CoTextTable::GetTextObjectByNum(int32_t n) const {
  CoObject* record = nullptr;
  GetByNum(n, &record);
  return static_cast<CoTextObj*>(record);
}

}  // namespace tolvex::sef
