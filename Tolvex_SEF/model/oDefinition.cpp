/*
 * Reads a definition line of the form id=references+rules,masks, expands its repeat groups into
 * single positions, and writes it back in compressed form. ParseLine fills parsed_ with the
 * references as written, handing the cursor, the current character and the state on to the rule
 * and mask parsers. Prepare then copies parsed_ into expanded_, the list that position lookups,
 * mask resets and matching work on. The size check at the end of parsing, Prepare, and the
 * read-back test on writing share BuildGroups, so they agree on what a group means.
 */
#include "Tolvex_SEF/model/oDefinition.h"

#include <climits>
#include <set>

#include "Tolvex_SEF/engine/sefHelpers.h"
#include "Tolvex_SEF/model/oElementLink.h"
#include "platform/base/text.h"

namespace tolvex::sef {

// Gives 3 as "03". Lookups compare against this form, so keys have to be made here and not by
// hand.
std::string PositionKey(int32_t n) { return ZeroPad2(IntToString(n)); }

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The marks that may stand in front of an id inside "[...]"; ParseMask uses the different set in
// IsMaskMark.
bool IsUserMark(char c) { return c == '!' || c == '$' || c == '&' || c == '-' || c == '.'; }
bool IsRequirementLetter(char c) { return c == 'O' || c == 'M' || c == 'C' || c == 'X'; }
bool IsMaskMark(char c) { return c == '.' || c == '+' || c == '#' || c == '@' || c == '$' || c == '-' || c == '&'; }

// Appends a digit to a count that stops at INT32_MAX; false when it stopped.
bool AddDigit(int32_t& value, char c) {
  // The 64-bit step keeps the product from overflowing before it is compared: 2147483647 followed
  // by '0' becomes 21474836470 and is clamped to 2147483647. The value must not be negative on
  // entry, which is why callers that use -1 for "not given" set it to 0 first.
  const int64_t v = static_cast<int64_t>(value) * 10 + (c - '0');
  value = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
  return v <= INT32_MAX;
}

// ---- groups of references ----

// One reference as the group logic sees it: the groups open around it and the
// count of the group it opens (0: none).
struct GroupItem {
  int32_t depth;
  int32_t groupRepeat;
};

struct GroupNode {
  // The sign tells the node kinds apart: 0 or more is a leaf, -1 a group with children.
  int32_t item = -1;  // a leaf: the reference's index
  int64_t count = 1;  // a group: how often its contents are written out
  std::vector<std::unique_ptr<GroupNode>> children;
};

// A group starts at a reference deeper than the one before; it ends at a
// shallower one, or where a reference of its depth opens a group of its own
// (count above 1: "}{"). A count of 0 or 1 gives the group once.
std::unique_ptr<GroupNode> BuildGroups(const std::vector<GroupItem>& items) {
  // "{2[a][b]}{3[c]}" arrives as (1,2), (1,0), (1,3). The first item opens a group written twice,
  // the second joins it, and the third, at the same depth but with a count above 1, closes it and
  // opens another. The expansion is a b a b c c c.
  auto root = std::make_unique<GroupNode>();
  // These plain pointers stay valid while the tree grows, because the nodes live on the heap and
  // only their unique_ptr handles move. The root at index 0 is not popped, since depth is clamped
  // to 0 or more.
  std::vector<GroupNode*> open{root.get()};  // open[d]: the group at depth d
  for (size_t i = 0; i < items.size(); ++i) {
    const int32_t depth = items[i].depth < 0 ? 0 : items[i].depth;
    const int32_t repeat = items[i].groupRepeat;
    while (static_cast<int32_t>(open.size()) - 1 > depth) open.pop_back();
    // Closing the group here makes the loop below open a fresh one at the same depth; depth > 0
    // keeps the root out of this.
    if (static_cast<int32_t>(open.size()) - 1 == depth && depth > 0 && repeat > 1) open.pop_back();
    while (static_cast<int32_t>(open.size()) - 1 < depth) {
      auto group = std::make_unique<GroupNode>();
      // When the depth rises by several levels at once, the count belongs to the innermost group
      // only. Going from depth 0 to 2 with a count of 3 makes an outer group written once and an
      // inner one written three times.
      const bool innermost = static_cast<int32_t>(open.size()) == depth;
      group->count = innermost && repeat > 1 ? repeat : 1;
      GroupNode* raw = group.get();
      open.back()->children.push_back(std::move(group));
      open.push_back(raw);
    }
    auto leaf = std::make_unique<GroupNode>();
    leaf->item = static_cast<int32_t>(i);
    open.back()->children.push_back(std::move(leaf));
  }
  return root;
}

// The number of positions, stopping just above limit.
int64_t ExpandedSize(const GroupNode& node, int64_t limit) {
  int64_t size = 0;
  for (const auto& child : node.children) {
    size += child->item >= 0 ? 1 : ExpandedSize(*child, limit);
    // Leaving as soon as the limit is passed keeps size small enough that multiplying by a 32-bit
    // count fits in 64 bits, even for nested groups with clamped counts. The result limit + 1
    // stands for "too many".
    if (size > limit) return limit + 1;
  }
  size *= node.count;
  return size > limit ? limit + 1 : size;
}

// The references' indices position by position, at most limit of them.
void Expand(const GroupNode& node, std::vector<int32_t>& out, size_t limit) {
  for (int64_t r = 0; r < node.count; ++r) {
    for (const auto& child : node.children) {
      // The check comes before each child, so a huge count cannot keep the loops running: every
      // group from BuildGroups holds at least one leaf, each pass adds to out, and a full out ends
      // the outer levels too.
      if (out.size() >= limit) return;
      if (child->item >= 0)
        out.push_back(child->item);
      else
        Expand(*child, out, limit);
    }
  }
}

std::vector<int32_t> ExpandItems(const std::vector<GroupItem>& items) {
  std::vector<int32_t> order;
  Expand(*BuildGroups(items), order, kMaxExpandedPositions);
  return order;
}

// ---- re-forming groups on writing ----

struct Run {
  // A run is a reference text that either stands alone (count 1) or heads a repeated unit (count
  // above 1). In the second case unitLength says how many of the following runs belong to the
  // unit.
  std::string text;
  int64_t count = 1;
  int32_t unitLength = 0;
  int32_t depth = 0;  // group levels around the run
};

// Equal text is not enough: a plain [a] and an [a] that heads a group must not be merged, so the
// group data has to match as well.
bool SameRun(const Run& a, const Run& b) {
  return a.text == b.text && a.count == b.count && a.depth == b.depth && a.unitLength == b.unitLength;
}

// The written references of a list of runs.
std::string WriteRuns(const std::vector<Run>& runs) {
  std::string s;
  // Level 1 means that no group is open. The runs A (count 2, depth 1), B (count 1, depth 1) and C
  // (count 1, depth 0) are written as "{2[A][B]}[C]": A rises to level 2 and opens a brace, B
  // stays there, C falls back and closes it.
  int32_t current = 1;
  for (const Run& run : runs) {
    const int32_t depth = 1 + run.depth;
    if (run.count == 1) {
      if (depth < current) s.append(static_cast<size_t>(current - depth), '}');
    } else {
      if (depth < current) {
        // The extra closing brace ends the group already open at the target level, since this run
        // starts a new one there. From level 3 to level 2 this writes "}}{".
        s.append(static_cast<size_t>(current - depth + 1), '}');
        s += '{';
      } else if (depth == current) {
        s += "}{";
      } else {
        // More than one brace here would give "{{", which ReadBack refuses, so Compress then falls
        // back to the plain form.
        s.append(static_cast<size_t>(depth - current), '{');
      }
      s += std::to_string(run.count);
    }
    s += "[" + run.text + "]";
    current = depth;
  }
  if (current > 1) s.append(static_cast<size_t>(current - 1), '}');
  return s;
}

// The texts the written references expand to, read back the way the line
// parser reads them; false for a text it would not take.
bool ReadBack(const std::string& s, std::vector<std::string>& texts) {
  std::vector<GroupItem> items;
  std::vector<std::string> itemTexts;
  int32_t depth = 0, pending = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{') {
      ++depth;
      ++i;
      if (i >= s.size() || !IsDigit(s[i])) return false;
      pending = 0;
      while (i < s.size() && IsDigit(s[i])) AddDigit(pending, s[i++]);
      if (i >= s.size() || s[i] != '[') return false;
    } else if (c == '[') {
      const size_t close = s.find(']', i + 1);
      if (close == std::string::npos) return false;
      itemTexts.push_back(s.substr(i + 1, close - i - 1));
      // Only the reference straight after a count carries it; those after it in the group get 0
      // and join the open group.
      items.push_back({depth, pending});
      pending = 0;
      i = close + 1;
    } else if (c == '}') {
      if (depth == 0) return false;
      --depth;
      ++i;
    } else {
      return false;
    }
  }
  texts.clear();
  for (int32_t k : ExpandItems(items)) texts.push_back(itemTexts[static_cast<size_t>(k)]);
  return true;
}

// Whether the tail of out from start may be taken as a repeating unit whose
// repetitions end where next begins: it must begin with a plain run (a group
// cannot begin with a group), stay at or below its first run's depth, and not
// cut a group that goes on after the repetitions.
bool UnitIsWhole(const std::vector<Run>& out, size_t start, const Run* next) {
  const int32_t depth = out[start].depth;
  // A first run that already heads a group would need two opening braces in a row, which the line
  // format does not allow.
  if (out[start].count != 1) return false;
  for (size_t k = start; k < out.size(); ++k)
    if (out[k].depth < depth) return false;
  // A deeper next run with count 1 still belongs to a group opened inside the unit, and closing
  // the unit would split that group. A next run with its own count, exactly one level deeper,
  // starts a new group and does no harm.
  if (next && next->depth > depth && !(next->count > 1 && next->depth == depth + 1)) return false;
  return true;
}

std::string Compress(const std::vector<std::string>& texts) {
  std::vector<Run> runs;
  // For A B A B C the first pass finds at the third run that A B, already in out, repeats once. A
  // gets count 2 and unitLength 1, both runs go one level deeper, and C follows as a plain run.
  // The second pass finds nothing more, and the result is "{2[A][B]}[C]".
  for (const std::string& t : texts) runs.push_back({t, 1, 0, 0});
  bool consumed = true;
  // Further passes look for groups of groups. Each pass that merges something shortens the list,
  // so the loop ends.
  while (consumed) {
    consumed = false;
    std::vector<Run> out;
    size_t i = 0;
    while (i < runs.size()) {
      bool matched = false;
      // Starting at 0 tries the longest possible unit first and shorter ones after it.
      for (size_t start = 0; start < out.size() && !matched; ++start) {
        const size_t length = out.size() - start;
        size_t j = i, reps = 0;
        int64_t added = 0;
        while (j + length <= runs.size()) {
          bool same = true;
          for (size_t k = 0; k < length && same; ++k) same = SameRun(runs[j + k], out[start + k]);
          if (!same) break;
          // UnitIsWhole accepts only a unit whose first run has count 1, so for an accepted unit
          // added equals the number of repetitions found.
          added += runs[j].count;
          ++reps;
          j += length;
        }
        if (reps == 0 || !UnitIsWhole(out, start, j < runs.size() ? &runs[j] : nullptr)) continue;
        out[start].count += added;
        out[start].unitLength = static_cast<int32_t>(length) - 1;
        for (size_t k = start; k < out.size(); ++k) ++out[k].depth;
        i = j;
        // The run after the repetitions is taken over without being compared; the next pass, which
        // consumed asks for, looks at it again.
        if (i < runs.size()) out.push_back(runs[i++]);
        matched = consumed = true;
      }
      if (!matched) out.push_back(runs[i++]);
    }
    runs = std::move(out);
  }
  std::string written = WriteRuns(runs);
  std::vector<std::string> back;
  // The grouped form is used only if reading it back yields exactly the same texts in the same
  // order, so a wrong merge above costs compactness but not content.
  if (ReadBack(written, back) && back == texts) return written;
  // Not representable as groups: every position on its own.
  written.clear();
  for (const std::string& t : texts) written += "[" + t + "]";
  return written;
}

}  // namespace

// ---- the definition ----

struct CComposite::Cursor {
  // Refers to the caller's string without copying it, so line_ must not change while a parse is
  // running.
  const std::string& text;
  size_t pos;
  // The next character; at the end, end is set and c keeps the last one.
  void Next(char& c, bool& end) {
    if (pos < text.size()) {
      c = text[pos++];
      end = false;
    } else {
      end = true;
    }
  }
};

CComposite::CComposite(CsefEngine* engine, std::string kind)
    : CoObject(engine, std::move(kind)), relations_(std::make_unique<CoSegRelations>(engine)) {}

CComposite::~CComposite() = default;

int32_t CComposite::SetLine(CSefDocument* document, const std::string& line, int32_t lineNumber) {
  relations_->SetOwner(this);
  const int32_t zero = 0;
  // The rules have no line of their own; they get the document, an empty line and line number 0.
  // The qualified call goes straight to the CoObject version.
  relations_->CoObject::SetLine(document, "", &zero);
  return CoObject::SetLine(document, line, &lineNumber);
}

// Makes parsing repeatable: without it a second ParseLine would append to the old references. The
// mask counter restarts as well, because FormatLine looks for masks from number 1 upwards.
void CComposite::ClearDefinition() {
  id_.clear();
  parsed_.clear();
  expanded_.clear();
  masks_.clear();
  maskCounter_ = 0;
  relations_->RemoveAll();
}

int32_t CComposite::Fail(uint32_t code) {
  const int32_t r = ReportFrom(document_, 3, code, {IntToString(lineNumber_), line_});
  // Guarantees a negative result even when the reporter returns 0 or more, because callers detect
  // failure by the sign. The top four bits of the code are replaced: 0x40003102 would become
  // 0x80003102.
  return r < 0 ? r : static_cast<int32_t>(0x80000000u | (code & 0x0FFFFFFFu));
}

int32_t CComposite::ParseLine() {
  ClearDefinition();
  const size_t eq = line_.find('=');
  if (eq == std::string::npos) return Fail(kDefinitionNoEqualSign);
  if (eq == 0) {
    const int32_t r = ReportFrom(document_, 3, kDefinitionEmptyId);
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | kDefinitionEmptyId);
  }
  id_ = line_.substr(0, eq);
  Cursor in{line_, eq + 1};
  int32_t result = 0;
  try {
    result = ParseReferences(in);
  } catch (const std::exception& e) {
    result = ReportExceptionFrom(document_, e, __FILE__, __LINE__);
  }
  if (result < 0) return result;
  // The key is set only after the whole line was accepted; a failed line returns before this.
  key_ = id_;
  return 0;
}

int32_t CComposite::ParseReferences(Cursor& in) {
  char c = 0;
  bool end = false;
  auto next = [&] { in.Next(c, end); };
  int32_t state = 1;
  int32_t depth = 0;
  int32_t pendingGroup = 0;
  // The reference being read.
  std::string id, mark, ordinal, requirement;
  int32_t minimum = -1, maximum = -1, repeat = 0;

  // Each state starts with its deciding character already in c, so a state that consumes it must
  // read the next one before handing over. "[355,M]{2[1018]}" runs through 1, 3, 9, 10, 2, 3, 9,
  // 10, 10, 13 and stores 355 at depth 0 and 1018 at depth 1 with group count 2.
  next();
  if (end) return Fail(kDefinitionBadStart);
  for (;;) {
    switch (state) {
      case 1:
        if (c == '[')
          state = 3;
        else if (c == '{')
          state = 2;
        else
          return Fail(kDefinitionBadStart);
        break;

      case 2: {  // '{' in hand
        // The depth limit also bounds the recursion of ExpandedSize and Expand, which descend one
        // call per group level.
        if (++depth > kMaxGroupDepth) return Fail(kDefinitionBadGroup);
        next();
        if (end || !IsDigit(c)) return Fail(kDefinitionBadGroup);
        int32_t count = 0;
        std::string digits;
        bool fits = true;
        while (!end && IsDigit(c)) {
          fits = AddDigit(count, c) && fits;
          digits += c;
          next();
        }
        // A reference must follow the count directly, so an inner group can only start after a
        // reference of the outer one: "{2[a]{3[b]}}" is accepted, "{2{3[b]}}" is not.
        if (end || c != '[') return Fail(kDefinitionBadGroup);
        if (!fits) ReportFrom(document_, 2, kCountTooLarge, {IntToString(lineNumber_), digits, line_});
        // A group of 0 repeats is taken once; the line is still read.
        if (count == 0) ReportFrom(document_, 2, kDefinitionBadGroup, {IntToString(lineNumber_), line_});
        pendingGroup = count;
        state = 3;
        break;
      }

      case 3: {  // '[' in hand
        id.clear();
        mark.clear();
        ordinal.clear();
        requirement.clear();
        // -1 means that no length was written, which keeps it apart from a written 0; a repeat of
        // 0 means that none was given.
        minimum = maximum = -1;
        repeat = 0;
        next();
        if (end) return Fail(kDefinitionEndsAfterBracket);
        if (IsUserMark(c)) {
          mark.assign(1, c);
          next();
          if (end) return Fail(kDefinitionEndsInId);
        }
        id += c;
        for (;;) {
          next();
          if (end) return Fail(kDefinitionEndsInId);
          if (c == '@' || c == ';' || c == ',' || c == ']') break;
          id += c;
        }
        // In "[98@03,M]" the ordinal becomes "03". Other characters are passed over, and a
        // delimiter ends the ordinal only after at least one digit.
        if (c == '@') {
          bool digit = false;
          for (;;) {
            next();
            if (end) return Fail(digit ? kDefinitionEndsInOrdinal : kDefinitionEndsAfterAt);
            if (IsDigit(c)) {
              digit = true;
              ordinal += c;
            } else if (digit && (c == ';' || c == ',' || c == ']')) {
              break;
            }
          }
        }
        // ";2:30" gives minimum 2 and maximum 30, ";5" gives only a minimum, and ";:30" only a
        // maximum; the side left out stays -1.
        if (c == ';') {
          next();
          if (end) return Fail(kDefinitionEndsInOrdinal);
          bool toMaximum = false;
          if (c == ':') {
            toMaximum = true;
          } else if (IsDigit(c)) {
            minimum = 0;
            AddDigit(minimum, c);
            for (;;) {
              next();
              if (end) return Fail(kDefinitionEndsInOrdinal);
              if (IsDigit(c)) {
                AddDigit(minimum, c);
              } else if (c == ']') {
                break;
              } else if (c == ':') {
                toMaximum = true;
                break;
              }
            }
          } else {
            return Fail(kDefinitionBadGroup);
          }
          if (toMaximum) {
            for (;;) {
              next();
              if (end) return Fail(kDefinitionEndsInOrdinal);
              if (IsDigit(c)) {
                if (maximum < 0) maximum = 0;
                AddDigit(maximum, c);
              } else if (c == ',' || c == ']') {
                break;
              }
            }
          }
        }
        // "[98,M,3]" gives requirement M and repeat 3; "[98,,3]" gives the repeat alone and leaves
        // the requirement empty.
        if (c == ',') {
          next();
          if (end) return Fail(kDefinitionBadRequirement);
          bool toRepeat = false;
          if (c == ',') {
            toRepeat = true;
          } else if (IsRequirementLetter(c)) {
            requirement.assign(1, c);
            next();
            if (end) return Fail(kDefinitionBadAfterRequirement);
            if (c == ',')
              toRepeat = true;
            else if (c != ']')
              return Fail(kDefinitionBadAfterRequirement);
          } else {
            return Fail(kDefinitionBadRequirement);
          }
          if (toRepeat) {
            std::string digits;
            bool fits = true;
            for (;;) {
              next();
              if (end) return Fail(kDefinitionBadRepeat);
              if (IsDigit(c)) {
                fits = AddDigit(repeat, c) && fits;
                digits += c;
              } else if (c == ']') {
                break;
              } else {
                return Fail(kDefinitionBadRepeat);
              }
            }
            if (!fits) ReportFrom(document_, 2, kCountTooLarge, {IntToString(lineNumber_), digits, line_});
          }
        }
        state = 9;  // ']' in hand
        break;
      }

      case 9: {
        // Bounds the references as written; the count after expansion is checked separately in
        // state 13.
        if (static_cast<int32_t>(parsed_.size()) >= kMaxExpandedPositions) return Fail(kDefinitionBadGroup);
        std::unique_ptr<CoSegEleObj> ref;
        CreateElement(&ref);
        if (ref) {
          // This key is the reference's place among the written ones. After expansion Prepare
          // assigns new keys, because repeats shift the positions.
          ref->Initialize(id, PositionKey(static_cast<int32_t>(parsed_.size()) + 1), requirement, mark, repeat,
                          pendingGroup, depth, ordinal, 0, minimum, maximum);
          parsed_.push_back(std::move(ref));
        }
        // The count belongs to the first reference of its group only; kept any longer, it would
        // make BuildGroups start a new group at each reference.
        pendingGroup = 0;
        next();
        state = 10;
        break;
      }

      case 10:  // the character after "]" or "}" in hand
        if (end) {
          state = 13;
        } else if (c == '[') {
          state = 3;
        } else if (c == '{') {
          state = 2;
        } else if (c == '}') {
          if (depth == 0) return Fail(kDefinitionCloseWithoutGroup);
          --depth;
          next();
        } else if (c == '+') {
          state = 11;
        } else if (c == ',') {
          state = 12;
        } else {
          next();
        }
        break;

      case 11: {
        // Rules for agency "UN" look like "D1(010,020)", the others like a letter followed by
        // two-digit positions. Either parser reads up to the end of the rules and leaves state at
        // 12 when a comma starts the masks, or at 13 when the line ends.
        const int32_t r =
            agencyCode_ == "UN" ? ParseEdifactRelations(c, end, state, in) : ParseX12Relations(c, end, state, in);
        if (r < 0) return r;
        break;
      }

      case 12: {
        const int32_t r = Parse(c, end, state, in);
        if (r < 0) return r;
        break;
      }

      case 13: {
        // Open groups are closed here. The expansion stays bounded.
        std::vector<GroupItem> items;
        // The size is computed on the group tree without writing anything out, so a short line
        // with large counts is refused cheaply: "{1000[A]{1000[B]}}" stands for 1000 * (1 + 1000)
        // = 1001000 positions.
        for (const auto& ref : parsed_) items.push_back({ref->GetGroupDepth(), ref->GetGroupRepeat()});
        if (ExpandedSize(*BuildGroups(items), kMaxExpandedPositions) > kMaxExpandedPositions)
          return Fail(kDefinitionBadGroup);
        return 0;
      }

      default: return Fail(kDefinitionUnknownState);
    }
  }
}

int32_t CComposite::ParseX12Relations(char& c, bool& end, int32_t& state, Cursor& in) {
  auto next = [&] { in.Next(c, end); };
  std::string position;
  // The code letter after "+", then the first character of the first position.
  auto startRule = [&]() -> int32_t {
    // AddRelation must come before the positions, because AddPosition is not told which rule it
    // belongs to.
    const std::string kind = RelationKindFromCode(std::string(1, c));
    if (kind.empty()) return Fail(kRuleCodeHasNoKind);
    relations_->AddRelation(std::string(1, c), kind);
    next();
    if (end) return Fail(kRuleEndsAfterCode);
    position.assign(1, c);
    return 0;
  };
  // On entry c holds the '+'. For "+P0304," the rule P is added, then the positions "03" and "04",
  // and the comma passes control to the mask parser. A known code letter after a position starts
  // the next rule without another '+'.
  next();
  if (end) return Fail(kRuleEndsAfterPlus);
  if (int32_t r = startRule(); r < 0) return r;
  state = 21;
  for (;;) {
    next();
    if (state == 21) {
      if (end) return Fail(kRuleEndsInPosition);
      if (IsDigit(c)) {
        position += c;
        if (position.size() == 2) {
          relations_->AddPosition(position, "");
          state = 22;
        }
      }
      continue;
    }
    // state 22: after a position
    if (end) {
      state = 13;
      return 0;
    }
    if (IsDigit(c)) {
      position.assign(1, c);
      state = 21;
    } else if (c == ',') {
      state = 12;
      return 0;
    } else if (!RelationKindFromCode(std::string(1, c)).empty()) {
      if (int32_t r = startRule(); r < 0) return r;
      state = 21;
    } else {
      // The position count is not restarted: no further position completes.
      state = 21;
    }
  }
}

int32_t CComposite::ParseEdifactRelations(char& c, bool& end, int32_t& state, Cursor& in) {
  auto next = [&] { in.Next(c, end); };
  std::string code, position;
  // On entry c holds the '+'. "+D1(010,020)D5(030,040)" goes through 14 for the digit after D, 19
  // for the parenthesis, 20 and 21 for the three digits of each position, 22 after a position and
  // 37 after the closing parenthesis, then back to 14 for D5.
  next();
  if (end) return Fail(kRuleEndsAfterPlus);
  if (c != 'D') return Fail(kNoteBadCode);
  state = 14;
  for (;;) {
    next();
    switch (state) {
      case 14: {
        if (end) return Fail(kRuleEndsAfterCode);
        if (c < '1' || c > '7') return Fail(kNoteBadCode);
        code = std::string("D") + c;
        const std::string kind = EdifactRuleKindFromCode(code);
        if (kind.empty()) return Fail(kRuleCodeHasNoKind);
        relations_->AddRelation(code, kind);
        state = 19;
        break;
      }
      case 19:
        if (end) return Fail(kNoteEndsAfterCode);
        if (c != '(') return Fail(kNoteNoParenthesis);
        state = 20;
        break;
      case 20:
        if (end) return Fail(kRuleEndsInPosition);
        if (!IsDigit(c)) return Fail(kNoteBadPosition);
        position.assign(1, c);
        state = 21;
        break;
      case 21:
        if (end) return Fail(kRuleEndsInPosition);
        if (!IsDigit(c)) return Fail(kNoteBadPosition);
        position += c;
        if (position.size() == 3) {
          relations_->AddPosition(position, "");
          state = 22;
        }
        break;
      case 22:
        if (end) {
          state = 13;
          return 0;
        }
        // Inside the parentheses a comma separates positions; only after the closing one, in state
        // 37, does it start the masks.
        if (c == ',')
          state = 20;
        else if (c == ')')
          state = 37;
        else
          return Fail(kNoteBadPosition);
        break;
      case 37:
        if (end) {
          state = 13;
          return 0;
        }
        if (c == ',') {
          state = 12;
          return 0;
        }
        if (c != 'D') return Fail(kNoteBadAfterClose);
        state = 14;
        break;
      default: return Fail(kDefinitionUnknownState);
    }
  }
}

// ---- masks ----

int32_t CComposite::Parse(char& c, bool& end, int32_t& state, Cursor& in) {
  auto next = [&] { in.Next(c, end); };
  // On entry c holds the comma that opens the list. ",+-,.&" yields mask 1 from "+-" and mask 2
  // from ".&".
  next();
  // State 12: an empty mask where the list ends or another comma follows.
  while (end || c == ',') {
    // An empty mask is stored too, as a single "," mark, so that the masks after it keep their
    // numbers: in ",,+-" the text "+-" becomes mask 2.
    if (int32_t r = ParseMaskText(","); r < 0) {
      state = 9999;
      return r;
    }
    if (end) {
      state = 13;
      return 0;
    }
    next();
  }
  // State 23: a mask's text up to the next comma.
  std::string text(1, c);
  for (;;) {
    next();
    if (end || c == ',') {
      if (int32_t r = ParseMaskText(text); r < 0) {
        state = 9999;
        return r;
      }
      text.clear();
      if (end) {
        state = 13;
        return 0;
      }
    } else {
      text += c;
    }
  }
}

int32_t CComposite::ParseMaskText(const std::string& text) {
  std::unique_ptr<CoSegMasks> masks;
  const int32_t r = ParseMask(text, &masks);
  if (r < 0 || !masks) {
    LogFrom(document_, kLogError, "CComposite::Parse", __FILE__, __LINE__, "ElementMaskParser failed");
    return r < 0 ? r : -1;
  }
  masks->SetSegmentId(id_);
  // The number is taken only after the text parsed, so stored masks are numbered from 1 without
  // gaps.
  masks->SetMaskNumber(++maskCounter_);
  AddMask(std::move(masks));
  return 0;
}

int32_t CComposite::ParseMask(const std::string& text, std::unique_ptr<CoSegMasks>* out) {
  if (out) out->reset();
  auto masks = std::make_unique<CoSegMasks>(GetEngine(), this);
  CoSegMask none(nullptr);  // where an override before the first mark goes
  CoSegMask* last = nullptr;
  // Each mark moves on to the next element, and what follows changes the mask of that mark.
  // ".&M+[2:5]" gives element 1 the mark '.', element 2 '&' with requirement M, and element 3 '+'
  // with lengths 2 to 5.
  int32_t element = 0;
  size_t i = 0;
  auto get = [&](char& ch) {
    if (i >= text.size()) return false;
    ch = text[i++];
    return true;
  };
  char ch = 0;
  while (get(ch)) {
    if (IsMaskMark(ch)) {
      last = masks->AddMask(++element, std::string(1, ch));
      continue;
    }
    if (ch == ',') {
      last = masks->AddMask(++element, ",");
      break;
    }
    CoSegMask* target = last ? last : &none;
    if (IsRequirementLetter(ch)) {
      target->SetRequirement(std::string(1, ch));
    } else if (ch == '*') {
      if (!get(ch)) return Fail(kMaskEndsAfterStar);
      if (!IsDigit(ch)) return Fail(kMaskBadAfterStar);
      // The digits are examined before they are consumed, so the character after the number is
      // left for the main loop.
      int32_t value = ch - '0';
      while (i < text.size() && IsDigit(text[i])) AddDigit(value, text[i++]);
      target->SetCompositeMask(value);
    } else if (ch == '[') {
      std::string digits;
      bool more = false;
      for (;;) {  // minimum
        if (!get(ch)) return Fail(kMaskEndsInBracket);
        if (IsDigit(ch)) {
          digits += ch;
        } else if (ch == ']' || ch == ':') {
          target->SetMinimumLength(LeadingValue(digits));
          more = ch == ':';
          break;
        } else {
          return Fail(kMaskBadInBracket);
        }
      }
      // "[2]" sets only the minimum and returns to the main loop; "[2:5]" goes on to the maximum.
      if (!more) continue;
      digits.clear();
      for (;;) {  // maximum
        if (!get(ch)) return Fail(kMaskEndsInMaximum);
        if (IsDigit(ch) || ch == 'E' || ch == '+') {
          digits += ch;
        } else if (ch == ']' || ch == ':') {
          target->SetMaximumLength(LeadingValue(digits));
          more = ch == ':';
          break;
        } else {
          return Fail(kMaskBadInMaximum);
        }
      }
      if (!more) continue;
      for (;;) {  // a third value: skipped
        if (!get(ch)) return Fail(kMaskEndsInMaximum);
        if (ch == ']') break;
        if (!IsDigit(ch)) return Fail(kMaskBadInMaximum);
      }
    } else {
      return Fail(kMaskBadStart);
    }
  }
  // Handed over only when the whole text was valid; after a failure out stays null from the reset
  // at the top.
  if (out) *out = std::move(masks);
  return 0;
}

void CComposite::AddMask(std::unique_ptr<CoSegMasks> masks) {
  if (!masks) return;
  const int32_t number = masks->GetMaskNumber();
  // The first mask under a number stays. A later one is logged and destroyed with the parameter
  // that owns it.
  if (masks_.count(number)) {
    LogFormatFrom(document_, kLogError, "CComposite::AddMask", __FILE__, __LINE__,
                  "Duplicate key for SEF segment mask. Key = %s", IntToString(number));
    return;
  }
  masks_[number] = std::move(masks);
}

int32_t CComposite::GetMask(int32_t n, CoSegMasks** out) const {
  auto it = masks_.find(n);
  // Returns 0 whether or not the mask exists and leaves out untouched when it does not, so callers
  // must set it to null beforehand.
  if (it != masks_.end() && out) *out = it->second.get();
  return 0;
}

CoSegMasks* CComposite::GetMasks(const std::string& key) const {
  if (key.empty() || !IsAllDigits(key)) return nullptr;
  const int32_t n = LeadingValue(key);
  // Accepts only the plain spelling of a number: "3" is found, "03" is refused because 3 converts
  // back to "3".
  if (IntToString(n) != key) return nullptr;
  auto it = masks_.find(n);
  return it == masks_.end() ? nullptr : it->second.get();
}

// ---- expansion and writing ----

void CComposite::Prepare() {
  // Destroys the earlier copies, so pointers to expanded positions taken before this call are no
  // longer valid.
  expanded_.clear();
  std::vector<GroupItem> items;
  for (const auto& ref : parsed_) items.push_back({ref->GetGroupDepth(), ref->GetGroupRepeat()});
  int32_t counter = 0;
  for (int32_t index : ExpandItems(items)) {
    std::unique_ptr<CoSegEleObj> copy;
    CopyElementForExpansion(*parsed_[static_cast<size_t>(index)], &copy);
    if (!copy) continue;
    // Built from the size of expanded_ and not from the loop, so a skipped copy leaves no gap;
    // GetElementByOrdinal relies on key n standing at index n - 1.
    const std::string key = PositionKey(static_cast<int32_t>(expanded_.size()) + 1);
    copy->SetPositionKey(key);
    copy->SetKey(key);
    // A written ordinal is used as it is and does not advance the counter: [A][B@05][C] gets the
    // ordinal numbers 1, 5 and 2.
    if (!copy->GetOrdinalText().empty())
      copy->SetOrdinalNumber(LeadingValue(copy->GetOrdinalText()));
    else
      copy->SetOrdinalNumber(++counter);
    expanded_.push_back(std::move(copy));
  }
}

std::string CComposite::BuildElementRuns(int32_t flag) const {
  std::vector<CoSegEleObj*> refs;
  if (!expanded_.empty()) {
    for (const auto& ref : expanded_) refs.push_back(ref.get());
  } else {
    // Not expanded yet: the positions the written references stand for.
    std::vector<GroupItem> items;
    for (const auto& ref : parsed_) items.push_back({ref->GetGroupDepth(), ref->GetGroupRepeat()});
    for (int32_t index : ExpandItems(items)) refs.push_back(parsed_[static_cast<size_t>(index)].get());
  }
  std::vector<std::string> texts;
  std::string text;
  for (CoSegEleObj* ref : refs) {
    text.clear();
    ref->FormatLine(text, flag);
    texts.push_back(text);
  }
  // Groups are formed anew from the positions and not taken from the original line, so two equal
  // neighbours written singly come out as one group with count 2.
  return Compress(texts);
}

int32_t CComposite::FormatLine(std::string& out, int32_t flag) {
  out = id_ + "=" + BuildElementRuns(flag);
  std::string rules;
  relations_->FormatLine(rules, flag);
  out += rules;
  // Masks are written for flag 0 only, in number order and each after a comma, which is the form
  // Parse reads. The loop ends at the first missing number.
  if (flag == 0) {
    std::string mask;
    for (int32_t n = 1;; ++n) {
      auto it = masks_.find(n);
      if (it == masks_.end()) break;
      mask.clear();
      it->second->FormatLine(mask, 0);
      out += "," + mask;
    }
  }
  return 0;
}

int32_t CComposite::Reset() {
  // Works on the expanded copies; the references as written in parsed_ are left alone.
  for (const auto& ref : expanded_) ref->ResetMask();
  changedByMask_ = 0;
  return 0;
}

CoSegEleObj* CComposite::GetElementByOrdinal(const std::string& position) const {
  const std::string key = ZeroPad2(position);
  if (key.empty() || !IsAllDigits(key)) return nullptr;
  const int32_t n = LeadingValue(key);
  // Searches by place, not by the ordinal number Prepare assigned. "3" and "03" both find the
  // third position, while "003" fails the comparison with "03". Before Prepare has run there is
  // nothing to find.
  if (n < 1 || n > GetElementsCount() || PositionKey(n) != key) return nullptr;
  return expanded_[static_cast<size_t>(n) - 1].get();
}

CoSegEleObj* CComposite::GetExpandedByNum(int32_t n) const {
  if (n < 1 || n > GetElementsCount()) return nullptr;
  return expanded_[static_cast<size_t>(n) - 1].get();
}

CoSegEleObj* CComposite::GetParsedByNum(int32_t n) const {
  if (n < 1 || n > GetParsedCount()) return nullptr;
  return parsed_[static_cast<size_t>(n) - 1].get();
}

// ---- texts ----

namespace {
// The digit is the last part of the text's key: for the composite C001 the kind "purpose" gives
// "C001,1".
const TextKind kDefinitionTextKinds[4] = {
    {"name or title", "0"}, {"purpose", "1"}, {"level 1 note", "2"}, {"level 2 note", "3"}};
}  // namespace

int32_t CComposite::AddText(CoTextObj* record, int32_t* found) {
  texts_.Add(record, found);
  return 0;
}

std::string CComposite::GetText(const std::string& kind) const { return GetTextOfKind(texts_, TextTable(), kind); }

void CComposite::SetText(const std::string& kind, const std::string& text) {
  SetTextOfKind(texts_, TextTable(), kind, ToLower(kind), MakeTextKey(kind), text);
}

int32_t CComposite::RemoveText(const std::string& kind) {
  return RemoveTextOfKind(texts_, TextTable(), document_, kind, MakeTextKey(kind));
}

CoTextObj* CComposite::GetTextByNum(int32_t n) const { return texts_.GetByNum(n, TextTable()); }
int32_t CComposite::GetTextCount() const { return texts_.Count(TextTable()); }

std::string CComposite::MakeTextKey(const std::string& kind) const {
  const char* number = TextKindNumber(kind, kDefinitionTextKinds, 4);
  // A kind outside the table has no number and gets an empty key.
  return number ? id_ + "," + number : std::string();
}

// ---- syntax rules ----

int32_t CComposite::CheckSyntaxRules(const std::string& text, int32_t* violated) {
  if (violated) *violated = 0;
  int32_t result = 0;
  // Collects the positions in use from a text such as "[01][03]", which gives the set 01, 03; a
  // position named twice counts once. The rules are then checked against this set, and without
  // rules nothing is violated.
  std::set<std::string> present;
  size_t i = 0;
  while ((i = text.find('[', i)) != std::string::npos) {
    const size_t close = text.find(']', i + 1);
    if (close == std::string::npos) {
      result = ReportFrom(document_, 3, kPositionListOpen, {});
      break;
    }
    present.insert(text.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  if (relations_->GetCount() > 0) result = relations_->CheckRules(present, violated);
  return result;
}

}  // namespace tolvex::sef
