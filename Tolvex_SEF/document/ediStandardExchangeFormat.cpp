/*
 * Loads an SEF guideline line by line, keeps its records and can write the file back.
 * TaskOnLoadSEF reads each line and passes it to DispatchLine, which tracks the current section
 * and private area and hands body lines to the table or record in charge; matching passes then
 * link the records. When option 1 or 2 is set, lines are also kept in sections_, which SaveToFile
 * writes in order. Kept lines only point to records, so they must be dropped before the records
 * they would write. Reports, options, events and logging go through host_.
 */
#include "Tolvex_SEF/document/ediStandardExchangeFormat.h"

#include <atomic>

#include "Tolvex_SEF/SefCodes.h"
#include "Tolvex_SEF/shared/TextFile.h"
#include "Tolvex_SEF/model/oRaw.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex::sef {

namespace {

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Source of the document handles: the first document gets 1. Being atomic, it gives distinct
// handles to documents created on different threads.
std::atomic<int32_t> documentCount{0};

}  // namespace

CSefHost* DocumentHost(const CSefDocument* document) { return document ? document->Host() : nullptr; }

CediStandardExchangeFormat::CediStandardExchangeFormat(CsefEngine* engine)
    : CediStandardExchangeFormat(engine, MakeEngineHost(engine)) {}

// The dictionary gets a bare pointer to the host that this document owns, so it may log only while
// host_ is alive; the destructor therefore unloads it explicitly.
CediStandardExchangeFormat::CediStandardExchangeFormat(CsefEngine* engine, std::unique_ptr<CSefHost> host)
    : CSefDocument(engine), host_(std::move(host)), id_(++documentCount) {
  dictionary_.SetHost(host_.get());
  MakeTables();
  MakeRecords();
}

// The body runs before any member is destroyed, so host_ still serves the log calls made by
// ClearTables, Unload and the closing message.
CediStandardExchangeFormat::~CediStandardExchangeFormat() {
  Log("CediStandardExchangeFormat::~CediStandardExchangeFormat", __LINE__,
      "CediStandardExchangeFormat. Destructor called.", 1);
  // The kept sections refer to records: they go first.
  ClearTables();
  elements_.reset();
  segments_.reset();
  composites_.reset();
  sets_.reset();
  codes_.reset();
  objVars_.reset();
  textComs_.reset();
  textElms_.reset();
  textSegs_.reset();
  textSets_.reset();
  valLists_.reset();
  valRefs_.reset();
  semRefs_.reset();
  ver_.reset();
  std_.reset();
  ini_.reset();
  currentPrivate_ = nullptr;
  privates_.clear();
  dictionary_.Unload();
  LogF("CediStandardExchangeFormat::~CediStandardExchangeFormat", __LINE__, "CediStandardExchangeFormat destroyed. %s",
       fileNameUpper_, 1);
}

void CediStandardExchangeFormat::MakeTables() {
  // A section's own table when its class registered one; otherwise its
  // lines are kept as read.
  auto raw = [this](const char* keyword, const char* name) -> std::unique_ptr<CoSectionTable> {
    if (SectionTableMaker maker = FindSectionTable(keyword))
      if (std::unique_ptr<CoSectionTable> table = maker(GetEngine(), this)) return table;
    return std::make_unique<CoRawTable>(GetEngine(), this, keyword, name);
  };
  elements_ = raw(".ELMS", "CoElementTable");
  segments_ = raw(".SEGS", "CoSegmentTable");
  composites_ = raw(".COMS", "CoCompositeTable");
  sets_ = raw(".SETS", "CoTransactionsetTable");
  codes_ = raw(".CODES", "CoCodeTable");
  objVars_ = raw(".OBJVARS", "CoObjVarsTable");
  textComs_ = std::make_unique<CoTextComsTable>(GetEngine(), this);
  textElms_ = std::make_unique<CoTextElmsTable>(GetEngine(), this);
  textSegs_ = std::make_unique<CoTextSegsTable>(GetEngine(), this);
  textSets_ = std::make_unique<CoTextSetsTable>(GetEngine(), this);
  // Made as its concrete type because ProcessValueListLine needs its GetValList and Add, which
  // hold a list together over several lines.
  valLists_ = std::make_unique<CoValListsTable>(GetEngine(), this);
  valRefs_ = raw(".VALREFS", "CoValRefsTable");
  semRefs_ = raw(".SEMREFS", "CoSemRefsTable");
}

void CediStandardExchangeFormat::MakeRecords() {
  ver_ = std::make_unique<CoVER>(GetEngine());
  ini_ = std::make_unique<CoINI>(GetEngine());
  std_ = std::make_unique<CoSTD>(GetEngine());
}

std::vector<CoSectionTable*> CediStandardExchangeFormat::GetTables() const {
  return {elements_.get(), segments_.get(), composites_.get(), sets_.get(),     codes_.get(),
          objVars_.get(),  textComs_.get(), textElms_.get(),   textSegs_.get(), textSets_.get(),
          valLists_.get(), valRefs_.get(),  semRefs_.get()};
}

// The keyword must match in full, dot included, as in ".SEGS"; an unknown one gives nullptr.
CoObjectTable* CediStandardExchangeFormat::GetTable(const std::string& keyword) {
  for (CoSectionTable* table : GetTables())
    if (table && table->GetSectionName() == keyword) return table;
  return nullptr;
}

// ---- logging ----

void CediStandardExchangeFormat::Log(const std::string& method, int32_t line, const std::string& text, int32_t flag) {
  if (host_) host_->Log(kLogInfo, flag, method, __FILE__, line, text);
}

void CediStandardExchangeFormat::LogF(const std::string& method, int32_t line, const std::string& format,
                                      const std::string& arg, int32_t flag) {
  if (host_) host_->LogFormat(kLogInfo, flag, method, __FILE__, line, format, arg);
}

// ---- .INI, .VER, .STD ----

std::string CediStandardExchangeFormat::GetAgencyCode() const { return ini_ ? ini_->GetAgencyCode() : ""; }
std::string CediStandardExchangeFormat::GetFunctionalGroupVersion() const {
  return ini_ ? ini_->GetFunctionalGroupVersion() : "";
}
std::string CediStandardExchangeFormat::GetStandardImplementation() const {
  return ini_ ? ini_->GetStandardImplementation() : "";
}
std::string CediStandardExchangeFormat::GetDescription() const { return ini_ ? ini_->GetDescription() : ""; }
std::string CediStandardExchangeFormat::GetImplementationName() const {
  return ini_ ? ini_->GetImplementationName() : "";
}
void CediStandardExchangeFormat::SetAgencyCode(const std::string& value) {
  if (ini_) ini_->SetAgencyCode(value);
}
void CediStandardExchangeFormat::SetFunctionalGroupVersion(const std::string& value) {
  if (ini_) ini_->SetFunctionalGroupVersion(value);
}
void CediStandardExchangeFormat::SetStandardImplementation(const std::string& value) {
  if (ini_) ini_->SetStandard(value);
}
void CediStandardExchangeFormat::SetDescription(const std::string& value) {
  if (ini_) ini_->SetDescription(value);
}
void CediStandardExchangeFormat::SetImplementationName(const std::string& value) {
  if (ini_) ini_->SetImplementationName(value);
}
std::string CediStandardExchangeFormat::GetSefVersion() const { return ver_ ? ver_->GetVersion() : ""; }
void CediStandardExchangeFormat::SetSefVersion(const std::string& value) {
  if (ver_) ver_->SetVersion(value);
}

// The letters L, R and F select the loop sequence, repeating elements and fixed length flags.
// Another letter, or a missing record, reads as 0, and SetStdFlag ignores it in the same way.
int32_t CediStandardExchangeFormat::GetStdFlag(char which) const {
  if (!std_) return 0;
  switch (which) {
    case 'L': return std_->GetLoopSequenceFlag();
    case 'R': return std_->GetRepeatingElementsFlag();
    case 'F': return std_->GetFixedLengthFlag();
    default: return 0;
  }
}

void CediStandardExchangeFormat::SetStdFlag(char which, bool on) {
  if (!std_) return;
  switch (which) {
    case 'L': std_->SetLoopSequenceFlag(on ? 1 : 0); break;
    case 'R': std_->SetRepeatingElementsFlag(on ? 1 : 0); break;
    case 'F': std_->SetFixedLengthFlag(on ? 1 : 0); break;
    default: break;
  }
}

// ---- private blocks ----

CInternalObject* CediStandardExchangeFormat::GetPrivateByNum(int32_t n) {
  CoPrivate* block = nullptr;
  GetPrivateByNum(n, &block);
  return block;
}

// Blocks count from 1: with two blocks, n = 2 gives index 1, while 0 and 3 leave *out as it was.
// The result is 0 in each case, so a caller must set *out beforehand to tell them apart.
int32_t CediStandardExchangeFormat::GetPrivateByNum(int32_t n, CoPrivate** out) {
  if (out && n >= 1 && n <= GetPrivateCount()) *out = privates_[static_cast<size_t>(n - 1)].get();
  return 0;
}

// ---- loading ----

int32_t CediStandardExchangeFormat::SetFileName(const std::string& name) {
  fileName_ = name;
  fileNameUpper_ = ToUpper(name);
  return 0;
}

void CediStandardExchangeFormat::Reset() {
  Close();
  ver_.reset();
  ini_.reset();
  std_.reset();
  MakeRecords();
  currentPrivate_ = nullptr;
  privates_.clear();
  privateMode_ = false;
  currentSection_.clear();
  currentValueList_.clear();
  newArea_ = false;
}

// Runs the whole import. A negative result from a line stops the reading, and the matching passes
// run only after a load without failure. The completion event is also fired after a failed result,
// but an exception returns before it.
int32_t CediStandardExchangeFormat::TaskOnLoadSEF() {
  static const char* const kMethod = "CediStandardExchangeFormat::TaskOnLoadSEF";
  // One document is one guideline: an earlier one goes first.
  if (used_) Reset();
  used_ = true;
  int32_t result = 0;
  try {
    CTextFile reader(host_.get());
    LogF(kMethod, __LINE__, "Importing SEF File = %s", fileNameUpper_);
    host_->FireEvent(kNotifyBeforeImport, 0, 0, "");
    reader.SetPercentStep(5);
    result = reader.OpenRead(fileName_);
    if (result >= 0) {
      host_->FireEvent(kNotifyPercentImport, 0, 0, "");
      int32_t announced = 0;
      // Fires only when the percentage differs from the last one announced. The 0 was sent just
      // before the loop, so announced starts at 0 and that value is not sent twice.
      auto progress = [&] {
        if (!reader.PercentChanged()) return;
        int32_t percent = reader.GetPercent();
        if (percent == announced) return;
        announced = percent;
        host_->FireEvent(kNotifyPercentImport, percent, 0, "");
      };
      std::string line = reader.ReadLine();
      // The end is tested after each read, so a line is processed only if its own read did not
      // reach the end.
      while (!reader.IsEOF()) {
        result = ProcessNextLine(line, reader.GetLineCount());
        if (result < 0) break;
        line = reader.ReadLine();
        progress();
      }
      progress();
      reader.Close();
      // A read that failed ends the load as a failure.
      if (result >= 0 && reader.GetStatus() < 0) result = reader.GetStatus();
      if (result >= 0) RunMatchingPasses();
    }
  } catch (const std::exception& e) {
    return host_->ReportException(e, __FILE__, __LINE__);
  }
  host_->FireEvent(kNotifyImportComplete, 0, 0, "");
  return result;
}

// Catches exceptions for each line separately: the result of ReportException then decides, like
// any other result, whether the loop stops (negative) or goes on with the next line.
int32_t CediStandardExchangeFormat::ProcessNextLine(const std::string& line, int32_t lineNumber) {
  try {
    return DispatchLine(line, lineNumber);
  } catch (const std::exception& e) {
    return host_->ReportException(e, __FILE__, __LINE__);
  }
}

// Sorts a line by its first character: '*' is a remark, '.' opens an area, and the rest belongs to
// the current section. A remark changes no state, so the lines after it still go to the same
// section.
int32_t CediStandardExchangeFormat::DispatchLine(const std::string& line, int32_t lineNumber) {
  if (!line.empty() && line[0] == '*') {
    KeepRawLine(line);
    LogF("CediStandardExchangeFormat::ProcessNextLine", __LINE__, "Ignored: %s", line);
    return 0;
  }
  if (!line.empty() && line[0] == '.') {
    // The whole header line serves as the section name at first. Headers that carry data on the
    // same line, such as .VER and .PRIVATE, replace it with the bare keyword, since later
    // comparisons need an exact match.
    currentSection_ = line;
    // Tells SectionFor to open a new kept section for the next line, even if the previous area had
    // the same name.
    newArea_ = true;
    if (StartsWith(line, ".VER")) {
      currentSection_ = ".VER";
      return ProcessVersionLine(line, lineNumber);
    }
    if (StartsWith(line, ".PRIVATE")) {
      currentSection_ = ".PRIVATE";
      // Private mode lasts until a .PUBLIC line; in between, headers not handled by an earlier
      // test go to the current private block instead of being kept as raw text.
      privateMode_ = true;
      privates_.push_back(std::make_unique<CoPrivate>(GetEngine()));
      currentPrivate_ = privates_.back().get();
      return ProcessPrivateHeader(line, lineNumber, true);
    }
    if (StartsWith(line, ".PUBLIC")) {
      currentSection_ = ".PUBLIC";
      privateMode_ = false;
      KeepRawLine(line);
      return 0;
    }
    if (StartsWith(line, ".STD ,")) return ProcessStdLine(line, lineNumber);
    if (privateMode_) return ProcessPrivateHeader(line, lineNumber, false);
    KeepRawLine(line);
    return 0;
  }
  return ProcessBodyLine(line, lineNumber);
}

// Picks the handler by exact section name. Text sections and sections without a handler are
// skipped under option 3; otherwise an unknown section is kept as read. Lines before the first
// header have an empty section name and also end up there.
int32_t CediStandardExchangeFormat::ProcessBodyLine(const std::string& line, int32_t lineNumber) {
  const std::string& section = currentSection_;
  if (section == ".INI") {
    int32_t result = ProcessIniLine(line, lineNumber);
    // The agency code that selects the dictionary server comes from this line, so the server can
    // be bound only after parsing.
    if (result >= 0) LoadDirectory();
    return result;
  }
  if (section == ".PUBLIC") return ProcessPublicLine(line, lineNumber);
  // Tables that may not stand inside a private area.
  for (CoSectionTable* table : {sets_.get(), elements_.get(), segments_.get(), composites_.get(), codes_.get()}) {
    if (section != table->GetSectionName()) continue;
    // These five tables are refused inside a private area, and the result of the report decides
    // whether the load goes on. The value list, reference, object variable and text sections below
    // have no such check.
    if (privateMode_) return host_->ReportError(3, kTableLineInPrivate, {});
    return table->ProcessLine(line, lineNumber);
  }
  if (section == valRefs_->GetSectionName()) return valRefs_->ProcessLine(line, lineNumber);
  if (section == valLists_->GetSectionName()) return ProcessValueListLine(line, lineNumber);
  if (section == objVars_->GetSectionName()) return objVars_->ProcessLine(line, lineNumber);
  if (section == semRefs_->GetSectionName()) return semRefs_->ProcessLine(line, lineNumber);
  for (CoSectionTable* table :
       {static_cast<CoSectionTable*>(textSets_.get()), static_cast<CoSectionTable*>(textSegs_.get()),
        static_cast<CoSectionTable*>(textComs_.get()), static_cast<CoSectionTable*>(textElms_.get())}) {
    if (section != table->GetSectionName()) continue;
    if (host_->Option(3)) return 0;
    return table->ProcessLine(line, lineNumber);
  }
  if (host_->Option(3)) return 0;
  KeepRawLine(line);
  return 0;
}

void CediStandardExchangeFormat::SetRecordLine(CoObject* record, const std::string& line, int32_t lineNumber,
                                               const std::string& agencyCode) {
  // A record that is kept already keeps the number of its kept line.
  int32_t number = keptRecords_.count(record) ? record->GetLineNumber() : lineNumber;
  record->SetLine(this, line, &number, agencyCode);
}

// A line that does not parse is kept as raw text and the result becomes 0, so it is still written
// back and does not stop the load. The .INI and .STD handlers follow the same rule.
int32_t CediStandardExchangeFormat::ProcessVersionLine(const std::string& line, int32_t lineNumber) {
  std::string text = TrimBlanksRight(line);
  SetRecordLine(ver_.get(), text, lineNumber, "");
  int32_t result = ver_->ParseLine();
  if (result >= 0) {
    KeepSectionLine(".VER", ver_.get());
  } else {
    KeepRawLine(text);
    result = 0;
  }
  return result;
}

int32_t CediStandardExchangeFormat::ProcessIniLine(const std::string& line, int32_t lineNumber) {
  std::string text = TrimBlanksRight(line);
  SetRecordLine(ini_.get(), text, lineNumber, "");
  int32_t result = ini_->ParseLine();
  if (result >= 0) {
    KeepSectionLine(".INI", ini_.get());
  } else {
    KeepRawLine(text);
    result = 0;
  }
  return result;
}

int32_t CediStandardExchangeFormat::ProcessStdLine(const std::string& line, int32_t lineNumber) {
  std::string text = TrimBlanksRight(line);
  SetRecordLine(std_.get(), text, lineNumber, "");
  int32_t result = std_->ParseLine();
  if (result >= 0) {
    // The name is the full header line, because DispatchLine does not shorten it for .STD; it
    // therefore matches the section a raw line would join.
    KeepSectionLine(currentSection_, std_.get());
  } else {
    KeepRawLine(text);
    result = 0;
  }
  return result;
}

int32_t CediStandardExchangeFormat::ProcessPrivateLine(const std::string& line, int32_t lineNumber) {
  if (!currentPrivate_) return 0;
  SetRecordLine(currentPrivate_, TrimBlanksRight(line), lineNumber, "");
  return currentPrivate_->ParseLine();
}

// Parses a header into the current private block and finds out from the field count whether the
// block took it. If the count goes from 1 to 2, field 2 is the new one and gets a kept line of its
// own. Without kept sections the parsing is all that happens.
int32_t CediStandardExchangeFormat::ProcessPrivateHeader(const std::string& line, int32_t lineNumber, bool head) {
  const int32_t before = currentPrivate_ ? currentPrivate_->GetCount() : 0;
  int32_t result = ProcessPrivateLine(line, lineNumber);
  if (result < 0 || !currentPrivate_ || !KeepsSections()) return result;
  if (currentPrivate_->GetCount() > before) {
    // Each header of the area keeps its own line, in file order, so that
    // the lines of its section stay under it.
    const std::string field = currentPrivate_->GetPrivateFieldByNum(currentPrivate_->GetCount());
    const std::string value = currentPrivate_->GetPrivateValueByNum(currentPrivate_->GetCount());
    privateLines_.push_back(std::make_unique<CoPrivateLine>(GetEngine(), currentPrivate_, head, field, line, value));
    CoObject* kept = privateLines_.back().get();
    if (KeepRecord(currentSection_, kept)) {
      // The first header places the block itself: it takes the number of that kept line, and its
      // entry in keptRecords_ makes SetRecordLine preserve the number when later headers are
      // parsed. Further headers only mark their field as placed.
      if (head) {
        currentPrivate_->SetLineNumber(kept->GetLineNumber());
        keptRecords_.insert(currentPrivate_);
      } else {
        currentPrivate_->PlaceField(field);
      }
    }
  } else {
    // A header the block does not take (a field it has already) stays as read.
    KeepRawLine(line);
  }
  return result;
}

int32_t CediStandardExchangeFormat::ProcessPublicLine(const std::string& line, int32_t /*lineNumber*/) {
  KeepRawLine(TrimBlanksRight(line));
  return host_->ReportError(3, kBodyAfterPublic, {});
}

// Parses the line into a trial record to learn whether it names a list. With a key it is a new
// header; without one it carries more values, and the text is parsed again into the list named by
// currentValueList_. Values with no list to join are passed over with result 0.
int32_t CediStandardExchangeFormat::ProcessValueListLine(const std::string& line, int32_t lineNumber) {
  std::string text = TrimBlanksRight(line);
  const std::string agency = ini_ ? ini_->GetAgencyCode() : std::string();
  auto record = std::make_unique<CoValList>(GetEngine());
  record->SetLine(this, text, &lineNumber, agency);
  int32_t result = record->ParseLine();
  if (result < 0) return result;
  if (record->GetKey().empty()) {
    // A value line: it extends the current list, which writes all of its
    // values where its header stood.
    record.reset();
    if (currentValueList_.empty()) return 0;
    CoValList* list = valLists_->GetValList(currentValueList_);
    if (!list) return 0;
    // Hands the list its own number back, so that a value line does not move it away from its
    // header.
    int32_t number = list->GetLineNumber();
    list->SetLine(this, text, &number, agency);
    return list->ParseLine();
  }
  CoValList* raw = record.get();
  // Copied before Add takes the record over: when the name is a repeat and added stays 0, the raw
  // pointer must not be used any more.
  const std::string key = raw->GetKey();
  int32_t added = 0;
  valLists_->Add(std::move(record), &added);
  if (added) KeepSectionLine(valLists_->GetSectionName(), raw);
  // Values under a repeated header belong to the first list of that name.
  currentValueList_ = key;
  return result;
}

void CediStandardExchangeFormat::NotifyClient(const std::string& text) { host_->FireEvent(kNotifyClient, 1, 0, text); }

// Runs the passes in table order, starting with the two that prepare composites and segments. Of
// the twelve steps, option 3 leaves out the four text passes, so eight remain. A step for which no
// pass is found is skipped.
void CediStandardExchangeFormat::RunMatchingPasses() {
  static const char* const kMethod = "CediStandardExchangeFormat::TaskOnLoadSEF";
  struct Step {
    MatchingStep step;
    const char* log;  // logged before the pass, or nullptr
    bool text;        // a text pass: skipped under option 3
  };
  static const Step kSteps[] = {
      {MatchingStep::kPrepareComposites, nullptr, false},
      {MatchingStep::kPrepareSegments, nullptr, false},
      {MatchingStep::kCodesToElements, "Matching Codes to Elements.", false},
      {MatchingStep::kSegmentsToElements, "Matching Segments to Elements.", false},
      {MatchingStep::kCompositesToElements, "Matching Composites to Elements.", false},
      {MatchingStep::kSegmentReferencesToSegments, "Matching Segment References to Segments.", false},
      {MatchingStep::kElementsToTexts, "Processing Text: Matching Elements to Texts", true},
      {MatchingStep::kSegmentsToTexts, "Processing Text: Matching Segments to Texts", true},
      {MatchingStep::kCompositesToTexts, "Processing Text: Matching Composites to Texts", true},
      {MatchingStep::kSetsToTexts, "Processing Text: Matching Transaction Sets to Texts", true},
      {MatchingStep::kValueListsToElements, "Matching Value Lists to Elements.", false},
      {MatchingStep::kSemanticReferencesToElements, "Matching Semantic References to Elements.", false},
  };
  const bool noTexts = host_->Option(3);
  for (const Step& s : kSteps) {
    if (s.text && noTexts) continue;
    if (s.log) Log(kMethod, __LINE__, s.log);
    // The passes' own results do not change the load's result.
    if (MatchingPass pass = FindMatchingPass(s.step)) pass(*this);
  }
}

int32_t CediStandardExchangeFormat::Close() {
  Log("CediStandardExchangeFormat::Close", __LINE__, Format("closing SEF.  Handle=%d", id_));
  for (CoSectionTable* table : GetTables())
    if (table) table->RemoveAll();
  ClearTables();
  UnloadDirectory();
  return 0;
}

// ---- kept sections ----

bool CediStandardExchangeFormat::KeepsSections() const { return host_ && (host_->Option(1) || host_->Option(2)); }

CSefSection* CediStandardExchangeFormat::SectionFor(const std::string& name) {
  // Every area of the file keeps its own section, in file order.
  if (newArea_ || sections_.empty() || sections_.back()->GetName() != name) {
    // A line kept outside its area (a record added after the load) joins
    // the last area of its section; a section the file lacked gets its
    // keyword line.
    if (!newArea_)
      for (auto it = sections_.rbegin(); it != sections_.rend(); ++it)
        if ((*it)->GetName() == name) return it->get();
    sections_.push_back(std::make_unique<CSefSection>(host_.get(), name));
    if (!newArea_ && !name.empty() && name[0] == '.') sections_.back()->AddLine(name);
    newArea_ = false;
  }
  return sections_.back().get();
}

namespace {
// Limits sections that stand for a single record: .VER and .PUBLIC hold one line, .INI its header
// and one more. Further lines are not kept, so a repeated .INI line updates the record without
// adding a second copy to the saved file.
bool TakesLine(const CSefSection& section) {
  const std::string& name = section.GetName();
  if (StartsWith(name, ".VER") || name == ".PUBLIC") return section.GetLineCount() == 0;
  if (name == ".INI") return section.GetLineCount() <= 1;
  return true;
}
}  // namespace

int32_t CediStandardExchangeFormat::KeepRawLine(const std::string& text) {
  if (!KeepsSections()) return 0;
  CSefSection* section = SectionFor(currentSection_);
  if (TakesLine(*section)) section->AddLine(text);
  return 0;
}

int32_t CediStandardExchangeFormat::KeepSectionLine(const std::string& sectionName, CoObject* record) {
  KeepRecord(sectionName, record);
  return 0;
}

// Returns true only if the record got a line, because ProcessPrivateHeader must not copy a number
// that was never assigned. AddObject sets the record's number, and keptRecords_ then protects it
// in SetRecordLine.
bool CediStandardExchangeFormat::KeepRecord(const std::string& sectionName, CoObject* record) {
  if (!KeepsSections()) return false;
  CSefSection* section = SectionFor(sectionName);
  if (!TakesLine(*section)) return false;
  section->AddObject(record);
  keptRecords_.insert(record);
  return true;
}

int32_t CediStandardExchangeFormat::RemoveSectionLine(const std::string& sectionName, int32_t n) {
  if (!KeepsSections()) return 0;
  CSefSection* fallback = nullptr;
  for (const auto& section : sections_) {
    if (section->GetName() != sectionName) continue;
    const CSefLine* line = section->GetLine(n);
    if (!line) continue;
    if (line->GetObject()) {
      // The record leaves the set while the line still tells which one it is; afterwards
      // SetRecordLine treats it as not kept.
      keptRecords_.erase(line->GetObject());
      return section->RemoveLine(n);
    }
    if (!fallback) fallback = section.get();
  }
  return fallback ? fallback->RemoveLine(n) : 0;
}

// Searches by identity, so the caller needs neither section name nor number. The first match ends
// the search, and the section renumbers the lines after it.
int32_t CediStandardExchangeFormat::RemoveRecordLine(const CoObject* record) {
  keptRecords_.erase(record);
  for (const auto& section : sections_)
    if (int32_t n = section->FindObject(record)) return section->RemoveLine(n);
  return 0;
}

// Sections go before privateLines_, since they point to the header records owned there. Clearing
// keptRecords_ prevents a later record at a reused address from passing as already kept.
void CediStandardExchangeFormat::ClearTables() {
  sections_.clear();
  privateLines_.clear();
  keptRecords_.clear();
  newArea_ = false;
  Log("CediStandardExchangeFormat::ClearTables", __LINE__, "SEF Privates table cleared.");
}

// Sections count from 0 here, unlike lines and private blocks, which count from 1.
const CSefSection* CediStandardExchangeFormat::GetSection(int32_t n) const {
  if (n < 0 || n >= GetSectionCount()) return nullptr;
  return sections_[static_cast<size_t>(n)].get();
}

// Writes the kept sections one after another. Without option 1 or 2 there is nothing to write, so
// it reports an error before the file is opened and an existing file is left alone.
int32_t CediStandardExchangeFormat::SaveToFile(const std::string& name) {
  static const char* const kMethod = "CediStandardExchangeFormat::SaveToFile";
  if (!KeepsSections()) return host_->ReportError(3, kSaveNotKept, {});
  LogF(kMethod, __LINE__, "Saving SEF File = %s", name);
  host_->FireEvent(kNotifyBeforeSave, 0, 0, "");
  auto fileError = [&](int cause) {
    int32_t r = host_->ReportError(3, kFileErrorBase + static_cast<uint32_t>(cause), {name});
    // Makes sure the caller sees a failure even if the report returned 0 or more: a cause of 3
    // gives 0x80000000 | 5004, which is negative.
    return r < 0 ? r : static_cast<int32_t>(0x80000000u | (5001u + static_cast<uint32_t>(cause)));
  };
  File file;
  if (!file.Open(name, File::kWrite)) return fileError(file.cause());
  // Option 2 does more than keep sections: its flag reaches each record's FormatLine and can
  // change how the line is written. Raw text ignores it.
  const int32_t flag = host_->Option(2) ? 1 : 0;
  for (const auto& section : sections_) {
    if (section->SaveToFile(file, flag) < 0) {
      // Read before Close, which could replace the cause of the failed write.
      int cause = file.cause();
      file.Close();
      return fileError(cause);
    }
  }
  // A failed close counts as a failed save, since buffered data may reach the disk only at this
  // point; the completion event is then not fired.
  if (!file.Close()) return fileError(file.cause());
  host_->FireEvent(kNotifySaveComplete, 0, 0, "");
  Log(kMethod, __LINE__, "Saving SEF File completed successfully");
  return 0;
}

// ---- dictionary server ----

void CediStandardExchangeFormat::LoadDirectory() { dictionary_.Load(ini_ ? ini_->GetAgencyCode() : ""); }
void CediStandardExchangeFormat::UnloadDirectory() { dictionary_.Unload(); }

std::string CediStandardExchangeFormat::GetElementDescription(const std::string& code) {
  return dictionary_.ElementDescription(code);
}
std::string CediStandardExchangeFormat::GetSegmentDescription(const std::string& code) {
  return dictionary_.SegmentDescription(code);
}
std::string CediStandardExchangeFormat::GetTransactionsetDescription(const std::string& code) {
  return dictionary_.TransactionsetDescription(code);
}
std::string CediStandardExchangeFormat::GetCodeDescription(const std::string& /*element*/,
                                                           const std::string& /*code*/) {
  return std::string();
}

}  // namespace tolvex::sef
