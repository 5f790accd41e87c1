// Every guideline of a folder (TOLVEX_SEF_CORPUS, default the shared corpus)
// loads without a report (but for code texts that no code value takes) and saves byte for byte the same (but for the
// empty lines, which the line reader passes over, a CR LF that every
// written line ends with, and the .CODES, .SEGS and .COMS lines, which the
// writer gives in its own form: they must hold the same codes, or the same
// references once their groups are unrolled); a second load and save
// gives the first save's bytes. With
// TOLVEX_SEF_SAVE_DIR set each saved file is left there under its name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "editor/SefCore_CODES/oCode.h"
#include "editor/SefCore_COMS/oComposite.h"
#include "editor/SefCore_ELMS/oElement.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_SEGS/oSegment.h"
#include "editor/SefCore_SETS/oSetsTable.h"
#include "platform/base/text.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/driver.h"
#include "support/body_facts.h"
#include "support/code_facts.h"
#include "support/editor_files.h"
#include "support/recording_sink.h"
#include "support/sef_client.h"

namespace tolvex::editor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingSink;

// The file as the writer gives it back: its lines cut at CR LF, the empty
// ones left out, each ended by CR LF.
std::string AsWritten(const std::string& text) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.append(text, start, end - start).append("\r\n");
    start = end + 2;
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The lines that differ: a .CODES line by its code facts, a .SEGS or .COMS
// line by its unrolled references, any other by its bytes. Empty when the
// two files are the same guideline.
std::string Differences(const std::string& saved, const std::string& expected) {
  const std::vector<std::string> a = Lines(saved), b = Lines(expected);
  if (a.size() != b.size()) return "line counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::string section;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!b[i].empty() && b[i][0] == '.') section = b[i];
    const bool body = (section == ".SEGS" || section == ".COMS") && a[i] != section;
    const bool same = section == ".CODES" && a[i] != section
                          ? a[i] == b[i] || testing::CodeLineFacts(a[i]) == testing::CodeLineFacts(b[i])
                      : body ? a[i] == b[i] || testing::BodyLineFacts(a[i]) == testing::BodyLineFacts(b[i])
                             : a[i] == b[i];
    if (!same) return "line " + std::to_string(i + 1) + ": " + a[i] + "\n  expected: " + b[i];
  }
  return std::string();
}

std::vector<fs::path> CorpusFiles() {
  const char* env = std::getenv("TOLVEX_SEF_CORPUS");
  const fs::path root = env && *env ? fs::path(env) : fs::path(TOLVEX_CORPUS) / "sef";
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && EqualsNoCase(it->path().extension().string(), ".sef")) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}


// The segment, composite, rule and mask facts of a guideline, one line per
// segment or composite in id order: its positions' element ids, each
// relation's code and items, each mask's entries (mark, requirement,
// lengths, composite mask).
using Facts = std::map<std::string, std::string>;

std::string NumberText(const std::string& text) { return text.empty() ? "0" : text; }

void AddEditorBody(Facts& facts, const char* kind, const CComposite& body) {
  std::string line = std::to_string(body.GetElementCount()) + ":";
  for (int32_t n = 1; n <= body.GetElementCount(); ++n) line += body.GetComponentAt(n)->GetElementId() + ",";
  for (int32_t r = 1; const CoSegRelation* relation = body.GetRelations()->GetRelation(r); ++r) {
    line += " " + relation->GetCode();
    for (int32_t i = 1; i <= relation->GetItemCount(); ++i) line += "/" + relation->GetItem(i);
  }
  for (int32_t m = 1; const CoMasks* mask = body.GetMaskByNum(m); ++m) {
    line += " M" + std::to_string(m) + ":";
    for (int32_t e = 1; const CoMask* entry = mask->GetEntry(e); ++e)
      line += entry->GetUsageMark() + entry->GetText1() + "/" + std::to_string(entry->GetMinimum()) + "/" +
              std::to_string(entry->GetMaximum()) + "/" + std::to_string(entry->GetCompositeMask()) + ";";
  }
  facts[std::string(kind) + " " + body.GetId()] = line;
}

// One reference of a set: segment id, sequence, area, position, loop path,
// requirement and maximum use.
std::string ReferenceFacts(const std::string& segmentId, int32_t sequence, int32_t area, int32_t position,
                           const std::string& loopPath, const std::string& requirement, const std::string& maximumUse) {
  return segmentId + " s" + std::to_string(sequence) + " a" + std::to_string(area) + " p" + std::to_string(position) +
         " " + loopPath + " " + requirement + " " + maximumUse + ";";
}

void AddEditorSets(Facts& facts, const CoTransactionsetTable& sets) {
  for (int32_t n = 1; auto* set = static_cast<CoSets*>(sets.GetItem(n)); ++n) {
    std::string line;
    for (int32_t k = 1; const CoSetsSegment* r = set->GetReference(k); ++k)
      line += ReferenceFacts(r->GetSegmentId(), r->GetSequenceNumber(), r->GetArea(), r->GetPosition(),
                             r->GetLoopPath(), r->GetRequirement(), r->GetMaximumUseText());
    facts["SET " + set->GetSetId()] = line;
  }
}

Facts EditorFacts(const CoSefEngine& engine) {
  Facts facts;
  AddEditorSets(facts, *static_cast<CoTransactionsetTable*>(engine.GetTransactionsetTable()));
  auto* segments = static_cast<CoSegmentTable*>(engine.GetSegmentTable());
  for (int32_t n = 1; auto* segment = static_cast<CoSegment*>(segments->GetItem(n)); ++n)
    AddEditorBody(facts, "SEG", *segment);
  auto* composites = static_cast<CoCompositeTable*>(engine.GetCompositeTable());
  for (int32_t n = 1; auto* composite = static_cast<CoComposite*>(composites->GetItem(n)); ++n)
    AddEditorBody(facts, "COM", *composite);
  for (int32_t n = 1; auto* element = static_cast<CoElement*>(engine.GetElementTable()->GetItem(n)); ++n)
    if (element->GetStateFlag() == 0)
      facts["ELM " + element->GetElementId()] = element->GetDataType() + "/" +
                                                std::to_string(element->GetMinimumLength()) + "/" +
                                                std::to_string(element->GetMaximumLength());
  for (int32_t n = 1; auto* list = static_cast<CoCode*>(engine.GetCodeTable()->GetItem(n)); ++n) {
    std::string line;
    for (int32_t i = 1; i <= list->GetBasePartitionCount(); ++i) line += testing::PartitionFacts(list->GetCodePart(i));
    for (int32_t m = 1; m <= list->GetCodeSetCount(); ++m) {
      const CoCodeImplement* set = list->GetCodeSet(m);
      line += " [";
      for (int32_t i = 1; i <= set->GetPartitionCount(); ++i) line += testing::PartitionFacts(set->GetCodePart(i));
      for (int32_t u = 1; u <= set->GetUseCount(); ++u) {
        const CoCodeImpUse* use = set->GetUse(u);
        line += " @" + use->GetLocationPart1() + "/" + use->GetLocationPart2() + "/" + use->GetLocationPart3() + "/" +
                use->GetLocationPart4();
      }
      line += "]";
    }
    facts["CODE " + list->GetElementId()] = line;
  }
  return facts;
}

// Dispatch ids of the SEF engine's interface.
enum SefId : DispId {
  kEngineSets = 8,
  kSetsByNum = 3,
  kSetCount = 1,
  kSetId = 2,
  kSetReference = 3,
  kRefArea = 1,
  kRefRequirement = 9,
  kRefSegmentId = 10,
  kRefLoopSection = 14,
  kRefPosition = 15,
  kRefSequence = 17,
  kRefMaximumUse = 18,
  kEngineSegments = 5,
  kEngineElements = 6,
  kEngineComposites = 7,
  kEngineCodes = 9,
  kEngineClose = 17,
  kTableCount = 1,
  kSegmentsByNum = 3,
  kSegmentId = 1,
  kSegmentElementCount = 4,
  kSegmentMaskCount = 5,
  kSegmentElements = 6,
  kSegmentMasks = 7,
  kSegmentRelations = 18,
  kCompositeElementCount = 2,
  kCompositeMaskCount = 3,
  kCompositeElements = 4,
  kCompositeMasks = 5,
  kCompositeRelations = 14,
  kElementId = 1,
  kRelationsCount = 1,
  kRelation = 2,
  kRelationCode = 3,
  kRelationItemCount = 4,
  kRelationPosition = 5,
  kMaskCount = 3,
  kMaskEntry = 4,
  kEntryRequirement = 2,
  kEntryMinimum = 3,
  kEntryMaximum = 4,
  kEntryMark = 5,
  kEntryCompositeMask = 6,
  kElementDataType = 2,
  kElementMinimum = 3,
  kElementMaximum = 4,
  kElementIsComposite = 8,
  kCodeImplementation = 2,
  kCodePartition = 3,
  kCodePartitionCount = 5,
  kCodeImplementationCount = 6,
  kSetUse = 4,
  kSetPartition = 5,
  kSetUseCount = 6,
  kSetPartitionCount = 7,
  kUseSet = 2,
  kUseSegment = 3,
  kUseElement = 4,
  kUseComponent = 5,
  kPartValueCount = 4,
  kPartValueByNum = 5,
  kValueCode = 4,
  kValueAdded = 6,
};

// Codes of a partition in code order, added ones marked "+".
std::string SefPartitionFacts(ole::DispatchDriver part) {
  std::vector<std::string> codes;
  for (int32_t k = 1; part && k <= part.Get<int32_t>(kPartValueCount); ++k) {
    ole::DispatchDriver value(part.Call<ole::ComPtr<ole::Dispatch>>(kPartValueByNum, k));
    codes.push_back(value.Get<std::string>(kValueCode) + (value.Get<bool>(kValueAdded) ? "+" : ""));
  }
  std::sort(codes.begin(), codes.end());
  std::string text = "{";
  for (const std::string& code : codes) text += code + ";";
  return text + "}";
}

void AddSefElementsAndCodes(Facts& facts, ole::DispatchDriver& engine) {
  ole::DispatchDriver elements(engine.Call<ole::ComPtr<ole::Dispatch>>(kEngineElements));
  for (int32_t n = 1; n <= elements.Get<int32_t>(kTableCount); ++n) {
    ole::DispatchDriver element(elements.Call<ole::ComPtr<ole::Dispatch>>(kSegmentsByNum, n));
    if (element.Get<bool>(kElementIsComposite)) continue;
    facts["ELM " + element.Get<std::string>(kElementId)] = element.Get<std::string>(kElementDataType) + "/" +
                                                           std::to_string(element.Get<int32_t>(kElementMinimum)) +
                                                           "/" + std::to_string(element.Get<int32_t>(kElementMaximum));
  }
  ole::DispatchDriver codes(engine.Call<ole::ComPtr<ole::Dispatch>>(kEngineCodes));
  for (int32_t n = 1; n <= codes.Get<int32_t>(kTableCount); ++n) {
    ole::DispatchDriver list(codes.Call<ole::ComPtr<ole::Dispatch>>(kSegmentsByNum, n));
    std::string line;
    for (int16_t i = 1; i <= list.Get<int32_t>(kCodePartitionCount); ++i)
      line += SefPartitionFacts(ole::DispatchDriver(list.Call<ole::ComPtr<ole::Dispatch>>(kCodePartition, i)));
    for (int32_t m = 1; m <= list.Get<int32_t>(kCodeImplementationCount); ++m) {
      ole::DispatchDriver set(list.Call<ole::ComPtr<ole::Dispatch>>(kCodeImplementation, m));
      line += " [";
      for (int32_t i = 1; i <= set.Get<int32_t>(kSetPartitionCount); ++i)
        line += SefPartitionFacts(ole::DispatchDriver(set.Get<ole::ComPtr<ole::Dispatch>>(kSetPartition, i)));
      for (int32_t u = 1; u <= set.Get<int32_t>(kSetUseCount); ++u) {
        ole::DispatchDriver use(set.Get<ole::ComPtr<ole::Dispatch>>(kSetUse, u));
        line += " @" + use.Get<std::string>(kUseSet) + "/" + use.Get<std::string>(kUseSegment) + "/" +
                use.Get<std::string>(kUseElement) + "/" + use.Get<std::string>(kUseComponent);
      }
      line += "]";
    }
    facts["CODE " + list.Get<std::string>(kElementId)] = line;
  }
}

struct BodyIds {
  DispId elementCount, maskCount, elements, masks, relations;
};

void AddSefBody(Facts& facts, const char* kind, ole::DispatchDriver& body, const BodyIds& ids) {
  const std::string id = body.Get<std::string>(kSegmentId);
  const int32_t count = body.Get<int32_t>(ids.elementCount);
  std::string line = std::to_string(count) + ":";
  for (int32_t n = 1; n <= count; ++n) {
    ole::DispatchDriver element(body.Call<ole::ComPtr<ole::Dispatch>>(ids.elements, ole::Variant(n)));
    line += (element ? element.Get<std::string>(kElementId) : "<none>") + ",";
  }
  ole::DispatchDriver relations(body.Call<ole::ComPtr<ole::Dispatch>>(ids.relations));
  for (int32_t r = 1; relations && r <= relations.Get<int32_t>(kRelationsCount); ++r) {
    ole::DispatchDriver relation(relations.Get<ole::ComPtr<ole::Dispatch>>(kRelation, r));
    line += " " + relation.Get<std::string>(kRelationCode);
    for (int32_t i = 1; i <= relation.Get<int32_t>(kRelationItemCount); ++i)
      line += "/" + relation.Get<std::string>(kRelationPosition, i);
  }
  for (int32_t m = 1; m <= body.Get<int32_t>(ids.maskCount); ++m) {
    ole::DispatchDriver mask(body.Call<ole::ComPtr<ole::Dispatch>>(ids.masks, std::to_string(m)));
    line += " M" + std::to_string(m) + ":";
    for (int32_t e = 1; mask && e <= mask.Get<int32_t>(kMaskCount); ++e) {
      ole::DispatchDriver entry(mask.Get<ole::ComPtr<ole::Dispatch>>(kMaskEntry, e));
      line += entry.Get<std::string>(kEntryMark) + entry.Get<std::string>(kEntryRequirement) + "/" +
              NumberText(entry.Get<std::string>(kEntryMinimum)) + "/" +
              NumberText(entry.Get<std::string>(kEntryMaximum)) + "/" +
              NumberText(entry.Get<std::string>(kEntryCompositeMask)) + ";";
    }
  }
  facts[std::string(kind) + " " + id] = line;
}

void AddSefSets(Facts& facts, ole::DispatchDriver& engine) {
  ole::DispatchDriver sets(engine.Call<ole::ComPtr<ole::Dispatch>>(kEngineSets));
  for (int32_t n = 1; n <= sets.Get<int32_t>(kTableCount); ++n) {
    ole::DispatchDriver set(sets.Call<ole::ComPtr<ole::Dispatch>>(kSetsByNum, n));
    std::string line;
    for (int32_t k = 1; k <= set.Get<int32_t>(kSetCount); ++k) {
      ole::DispatchDriver r(set.Call<ole::ComPtr<ole::Dispatch>>(kSetReference, ole::Variant(k)));
      line += ReferenceFacts(r.Get<std::string>(kRefSegmentId), r.Get<int32_t>(kRefSequence), r.Get<int32_t>(kRefArea),
                             r.Get<int32_t>(kRefPosition), r.Get<std::string>(kRefLoopSection),
                             r.Get<std::string>(kRefRequirement), r.Get<std::string>(kRefMaximumUse));
    }
    facts["SET " + set.Get<std::string>(kSetId)] = line;
  }
}

// Reads the facts of the guideline the engine holds.
Facts SefEngineFacts(ole::DispatchDriver& engine) {
  Facts facts;
  AddSefSets(facts, engine);
  ole::DispatchDriver segments(engine.Call<ole::ComPtr<ole::Dispatch>>(kEngineSegments));
  for (int32_t n = 1; n <= segments.Get<int32_t>(kTableCount); ++n) {
    ole::DispatchDriver segment(segments.Call<ole::ComPtr<ole::Dispatch>>(kSegmentsByNum, n));
    AddSefBody(facts, "SEG", segment,
               {kSegmentElementCount, kSegmentMaskCount, kSegmentElements, kSegmentMasks, kSegmentRelations});
  }
  ole::DispatchDriver composites(engine.Call<ole::ComPtr<ole::Dispatch>>(kEngineComposites));
  for (int32_t n = 1; n <= composites.Get<int32_t>(kTableCount); ++n) {
    ole::DispatchDriver composite(composites.Call<ole::ComPtr<ole::Dispatch>>(kSegmentsByNum, n));
    AddSefBody(facts, "COM", composite,
               {kCompositeElementCount, kCompositeMaskCount, kCompositeElements, kCompositeMasks, kCompositeRelations});
  }
  AddSefElementsAndCodes(facts, engine);
  return facts;
}

// The engine reads in and saves to out; facts, when given, receives what it read.
std::string SefEngineSave(ole::DispatchDriver& engine, const std::string& in, const std::string& out,
                          Facts* facts = nullptr) {
  engine.InvokeHelper(testing::kSefImport, ole::DISPATCH_METHOD, ole::VT_I4, {in});
  engine.InvokeHelper(testing::kSefSave, ole::DISPATCH_METHOD, ole::VT_I4, {out});
  if (facts) *facts = SefEngineFacts(engine);
  engine.Call<int32_t>(kEngineClose);
  return ReadFile(out);
}

// The first fact that differs, or "".
std::string FactDifference(const Facts& a, const Facts& b) {
  for (const auto& [key, line] : a) {
    auto it = b.find(key);
    if (it == b.end()) return key + " missing";
    if (it->second != line) return key + ": " + it->second + "\n  expected: " + line;
  }
  return a.size() == b.size() ? std::string()
                              : "fact counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// One test per guideline file, so that CTest can share them out among
// processes (the test's shards); one SEF engine serves each process.
class EditorRoundTrip : public ::testing::TestWithParam<fs::path> {
 protected:
  static void SetUpTestSuite() {
    if (!testing::RegisterSefEngine()) return;
    auto engine = std::make_unique<ole::DispatchDriver>();
    if (!engine->CreateDispatch("Tolvex.sefEngine")) return;
    engine->Put(testing::kSefOption, int32_t(1), int16_t(1));  // keeps what it reads, for saving
    sef_ = std::move(engine);
  }
  static void TearDownTestSuite() {
    sef_.reset();
    ole::FreeUnusedLibraries();
  }
  static inline std::unique_ptr<ole::DispatchDriver> sef_;
};

std::string CaseName(const ::testing::TestParamInfo<fs::path>& info) {
  std::string name = std::to_string(info.index) + "_" + info.param.stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

TEST(EditorRoundTripCorpus, HoldsGuidelines) { ASSERT_FALSE(CorpusFiles().empty()); }

// The file once through the editor: it loads without a report (but for
// code texts that no code value takes) and saves the same (a second load
// and save gives the first save's bytes). And once through the SEF engine,
// as an outside client uses it (registered, created by its ProgID, called
// by dispatch id): it reads the editor's saved file to the same guideline
// as the original, so its own saves of the two are equal (their .CODES
// lines in code facts: the editor writes codes sorted), and to the
// segments, composites, rules, masks, elements and code lists that the
// editor's model holds.
TEST_P(EditorRoundTrip, SavesTheSameAndTheSefEngineAgrees) {
  ASSERT_NE(sef_, nullptr);
  const fs::path& file = GetParam();
  const char* saveDir = std::getenv("TOLVEX_SEF_SAVE_DIR");
  testing::TempFolder temp;
  RecordingSink sink;
  CoSefEngine engine(&sink);
  engine.SetOption(kOptionOpened, 1);
  engine.SetOption(kOptionNoDirectory, 0);
  EXPECT_GE(engine.Import(file.string()), 0);
  const std::string out =
      saveDir && *saveDir ? (fs::path(saveDir) / file.filename()).string() : temp.File(file.filename().string());
  EXPECT_GE(engine.SaveToFile(out), 0);
  // Two corpus guidelines hold code texts for codes their lists lack
  // (639~03, 675~ZS): kept and written back, and reported as texts that
  // no code value takes. No other report.
  const std::string notTaken = "[CODE:" + std::to_string(sef::MessageNumber(0x800030D3u)) + "]";
  for (const std::string& message : sink.messages) EXPECT_NE(message.find(notTaken), std::string::npos) << message;
  const std::string first = ReadFile(out);
  EXPECT_EQ(Differences(first, AsWritten(ReadFile(file.string()))), "");
  const Facts editor = EditorFacts(engine);
  // Facts to compare wherever the file has segments (lines end at CR LF; a
  // file of LF-only line ends reads as one line in both models).
  if (first.find("\r\n.SEGS\r\n") != std::string::npos) {
    EXPECT_FALSE(editor.empty());
  }
  if (first.find("\r\n.SETS\r\n") != std::string::npos) {
    EXPECT_NE(editor.lower_bound("SET "), editor.end());
    EXPECT_EQ(editor.lower_bound("SET ")->first.rfind("SET ", 0), 0u);
  }
  {
    CoSefEngine again(nullptr);
    ASSERT_GE(again.Import(out), 0);
    const std::string second = temp.File("again.sef");
    ASSERT_GE(again.SaveToFile(second), 0);
    EXPECT_TRUE(ReadFile(second) == first);
  }
  const std::string fromOriginal = SefEngineSave(*sef_, file.string(), temp.File("a.sef"));
  Facts read;
  EXPECT_EQ(Differences(SefEngineSave(*sef_, out, temp.File("b.sef"), &read), fromOriginal), "");
  EXPECT_EQ(FactDifference(editor, read), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, EditorRoundTrip, ::testing::ValuesIn(CorpusFiles()), CaseName);

}  // namespace
}  // namespace tolvex::editor
