#pragma once
// What a load keeps of a file: every segment the engine handed out, in file
// order, with its elements, and the levels the segments form (file,
// envelopes, groups, sets, loops). Objects handed to clients share it, so a
// new load leaves them on the old file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvex::document {

struct ElementData {
  std::string id, dataType, description, value;
  bool composite = false;
  std::vector<ElementData> components;  // a composite's, from 1
};

struct SegmentData {
  int32_t type = 0;
  std::string tag, name, text, requirement, maximumUse, loopRepeat;
  std::string loopPath;  // the engine's loop section ("IT1;PID")
  std::string loopId;    // its innermost loop
  std::string loopText;
  int32_t table = 0, position = 0, loopLevel = 0, startsLoop = 0, line = 0;
  std::vector<ElementData> elements;
  // Places in the model (indexes into DocumentModel::segments, -1 none).
  int32_t parent = -1, interchange = -1, group = -1, set = -1;
  std::vector<int32_t> children;  // the segment's content
};

struct DocumentModel {
  std::string path;
  int32_t standard = 0;                              // 1 X12, 2 UN/EDIFACT, 0 unknown
  std::string element, segment, component, release;  // the file's delimiters
  std::vector<SegmentData> segments;
  std::vector<int32_t> topLevel;  // the file's own level
  bool changed = false;

  // The list a segment stands in: its parent's content or the file's.
  const std::vector<int32_t>& LevelOf(int32_t index) const {
    const int32_t parent = segments[static_cast<size_t>(index)].parent;
    return parent < 0 ? topLevel : segments[static_cast<size_t>(parent)].children;
  }
  // Puts the segments into their levels from their types and loop paths.
  void BuildLevels();
  // A segment's text again from its values (after a change), with the
  // file's delimiters; the EDIFACT release character escapes them.
  void RebuildText(int32_t index);
  // Line numbers from each segment's place in the file's text.
  void FindLines(const std::string& fileText);
};

using ModelPtr = std::shared_ptr<DocumentModel>;

}  // namespace tolvex::document
