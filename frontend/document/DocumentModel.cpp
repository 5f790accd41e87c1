/*
 * Arranges a loaded file's segments into a tree and derives text and line numbers from them.
 * BuildLevels makes one pass in file order, keeping the open envelopes and loops on two stacks and
 * linking each segment to its container by index. RebuildText works from one segment's element
 * values and the file's delimiters, while FindLines searches the file text for each segment's
 * current text. All links are indexes into segments, so inserting or removing an entry there
 * invalidates them.
 */
#include "frontend/document/DocumentModel.h"

#include <algorithm>

#include "frontend/document/DocumentIds.h"

namespace tolvex::document {

namespace {

// Empty parts are dropped: "IT1;;PID" gives IT1 and PID, and an empty path gives an empty list.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (from < path.size()) {
    const size_t at = path.find(';', from);
    const size_t end = at == std::string::npos ? path.size() : at;
    if (end > from) parts.push_back(path.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

}  // namespace

// Only topLevel is emptied here, so the children lists must be empty on entry.
void DocumentModel::BuildLevels() {
  topLevel.clear();
  // Open units: their header indexes, outermost first.
  std::vector<int32_t> open;
  // Open loops of the current set: (loop id, loop start index).
  std::vector<std::pair<std::string, int32_t>> loops;
  int32_t interchange = -1, group = -1, set = -1;
  // The innermost loop wins over the innermost unit; -1 stands for the file's own level.
  auto container = [&]() -> int32_t {
    if (!loops.empty()) return loops.back().second;
    return open.empty() ? -1 : open.back();
  };
  auto add = [&](int32_t i, int32_t parent) {
    SegmentData& s = segments[static_cast<size_t>(i)];
    s.parent = parent;
    (parent < 0 ? topLevel : segments[static_cast<size_t>(parent)].children).push_back(i);
  };
  // Closes the innermost open unit of a header type (and what is inside it).
  auto close = [&](int32_t headerType) {
    auto it = std::find_if(open.rbegin(), open.rend(),
                           [&](int32_t h) { return segments[static_cast<size_t>(h)].type == headerType; });
    if (it == open.rend()) return;
    // next(it).base() is the forward position of the matched header, so that header and every unit
    // opened after it go. A group trailer thus also closes a set still open inside the group. A
    // trailer without an open header returns earlier and closes nothing.
    open.erase(std::next(it).base(), open.end());
    loops.clear();
  };
  for (int32_t i = 0; i < static_cast<int32_t>(segments.size()); ++i) {
    SegmentData& s = segments[static_cast<size_t>(i)];
    switch (s.type) {
      case kTypeOuterHeader:
      case kTypeInterchangeHeader:
      case kTypeGroupHeader:
      case kTypeSetHeader:
        if (s.type == kTypeInterchangeHeader) group = set = -1;
        if (s.type == kTypeGroupHeader) set = -1;
        // Loops are cleared before the header is placed, so it lands in the enclosing unit and not
        // in a leftover loop.
        loops.clear();
        add(i, container());
        open.push_back(i);
        if (s.type == kTypeInterchangeHeader) interchange = i;
        if (s.type == kTypeGroupHeader) group = i;
        if (s.type == kTypeSetHeader) set = i;
        break;
      case kTypeOuterTrailer:
      case kTypeInterchangeTrailer:
      case kTypeGroupTrailer:
      case kTypeSetTrailer: {
        const int32_t header = s.type == kTypeOuterTrailer         ? kTypeOuterHeader
                               : s.type == kTypeInterchangeTrailer ? kTypeInterchangeHeader
                               : s.type == kTypeGroupTrailer       ? kTypeGroupHeader
                                                                   : kTypeSetHeader;
        // Closing comes before placing, which makes a trailer the sibling of its header, not its
        // child.
        close(header);
        add(i, container());
        break;
      }
      default: {
        const std::vector<std::string> within = SplitPath(s.loopPath);
        s.loopId = within.empty() ? std::string() : within.back();
        // Outside a set no loop is opened, so the segment goes straight into the innermost open
        // unit.
        if (set < 0) {
          add(i, container());
          break;
        }
        // Leave the loops the segment is not in.
        size_t keep = 0;
        while (keep < loops.size() && keep < within.size() && loops[keep].first == within[keep]) ++keep;
        // A segment that starts a loop already open is a repeat, so the old pass is closed first.
        // With IT1 and PID open and a new PID start at "IT1;PID", keep drops from 2 to 1 and the
        // new PID becomes a sibling of the old one under IT1.
        if (s.startsLoop > 0 && !within.empty() && keep >= within.size()) keep = within.size() - 1;
        loops.resize(keep);
        add(i, container());
        // The loop is opened after its first segment is placed, so that segment becomes the
        // container of the rest.
        if (s.startsLoop > 0 && !within.empty()) loops.emplace_back(within.back(), i);
        break;
      }
    }
    // Stored after the switch, so a header carries its own index as its unit.
    s.interchange = interchange;
    s.group = group;
    s.set = set;
    // A trailer still belongs to the unit it closes.
    if (s.type == kTypeSetTrailer) set = -1;
    if (s.type == kTypeGroupTrailer) group = set = -1;
    if (s.type == kTypeInterchangeTrailer) interchange = group = set = -1;
  }
}

// Trailing empty values and components are dropped but inner ones keep their delimiters: with "*",
// tag N1 and values ST, empty, 92, empty give "N1*ST**92". No segment terminator is appended, and
// without an element delimiter the old text stays.
void DocumentModel::RebuildText(int32_t index) {
  SegmentData& s = segments[static_cast<size_t>(index)];
  if (element.empty()) return;
  const bool escapes = standard == kStandardEdifact && !release.empty();
  auto escaped = [&](const std::string& value) {
    if (!escapes) return value;
    std::string out;
    for (char c : value) {
      // With release "?" and element "+", the value "A+B" becomes "A?+B"; the release character
      // itself is doubled.
      if (c == release[0] || c == element[0] || (!component.empty() && c == component[0]) ||
          (!segment.empty() && c == segment[0]))
        out += release[0];
      out += c;
    }
    return out;
  };
  std::vector<std::string> values;
  for (const ElementData& e : s.elements) {
    if (!e.composite) {
      values.push_back(escaped(e.value));
      continue;
    }
    std::vector<std::string> parts;
    for (const ElementData& c : e.components) parts.push_back(escaped(c.value));
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    std::string joined;
    for (size_t k = 0; k < parts.size(); ++k) joined += (k ? component : std::string()) + parts[k];
    values.push_back(joined);
  }
  while (!values.empty() && values.back().empty()) values.pop_back();
  std::string text = s.tag;
  for (const std::string& v : values) text += element + v;
  s.text = text;
}

// Segments must be in file order, as the search only moves forward. A segment that is not found
// takes the line reached so far and leaves the search position alone.
void DocumentModel::FindLines(const std::string& fileText) {
  size_t from = 0;
  int32_t line = 1;
  size_t counted = 0;  // fileText[0, counted) is counted in line
  for (SegmentData& s : segments) {
    // A short prefix up to the first line break is enough to search for, and the tag alone is the
    // fallback, for instance when the text was rebuilt.
    std::string needle = s.text.substr(0, std::min<size_t>(s.text.size(), 24));
    const size_t cut = needle.find_first_of("\r\n");
    if (cut != std::string::npos) needle.resize(cut);
    if (needle.empty()) needle = s.tag;
    size_t at = needle.empty() ? std::string::npos : fileText.find(needle, from);
    if (at == std::string::npos && !s.tag.empty()) at = fileText.find(s.tag, from);
    if (at != std::string::npos) {
      // Only the newlines since the last match are counted, so the file is gone through once for
      // counting.
      line += static_cast<int32_t>(std::count(fileText.begin() + static_cast<std::ptrdiff_t>(counted),
                                              fileText.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
      counted = at;
      // Starting one past the match lets an identical following segment find its own place.
      from = at + 1;
    }
    s.line = line;
  }
}

}  // namespace tolvex::document
