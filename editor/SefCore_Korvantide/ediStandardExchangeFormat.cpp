/*
 * Reads a guideline file line by line into one table per section, links the records afterwards and
 * writes everything back. Each line goes through ProcessNextLine, which sorts it by its first
 * character; header lines set the current section and the private mode, and data lines are routed
 * by that state to a table. Sections enter the save order when they are first registered, comments
 * as they come, and SaveToFile follows that order. The matching passes run only after a load
 * without failure, because they visit whole tables. Close empties the tables but keeps them for
 * the next load.
 */
#include "editor/SefCore_Korvantide/ediStandardExchangeFormat.h"

#include <sys/stat.h>

#include <cstdio>

#include "Tolvex_SEF/shared/TextFile.h"
#include "editor/SefCore_Global/Helpers.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/SefCore_Global/SefOutput.h"
#include "editor/SefCore_INI/oIni.h"
#include "editor/SefCore_PRIVATE/oPrivate.h"
#include "editor/SefCore_STD/oStd.h"
#include "editor/SefCore_TEXTS/oText.h"
#include "editor/SefCore_VALREF/oValRef.h"
#include "editor/SefCore_VER/oVer.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"

namespace tolvex::editor {

namespace {
constexpr const char* kCommentPrefix = "..COMMENT";
// LoadDirectory picks between these two servers by the agency in .INI: "X" takes the first, "UN"
// the second.
constexpr const char* kX12ServerProgId = "TOLVEX_X121A4012.DadeveveDovo";
constexpr const char* kEdifactServerProgId = "Tolvex_UN1AD02B.DadeveveDovo";
// Both ids are 1 but belong to different objects: the first is called on the server, the second on
// the directory that the server returns.
constexpr DispId kDirectoryMethod = 1;
constexpr DispId kDescriptionMethod = 1;
constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kModeBits = 07777;

bool StartsWith(const std::string& line, std::string_view prefix) {
  // A line shorter than the prefix compares unequal, so empty lines are fine here and match none
  // of the prefixes used below.
  return line.compare(0, prefix.size(), prefix) == 0;
}

// The table getter is a parameter, so one routine serves elements, composites, segments and
// messages. Without a dictionary, or when the getter finds no table, the text is empty.
std::string DictionaryLookup(const CStdDictionary* dictionary,
                             int32_t (CStdDictionary::*table)(const CStdDictionaryTable*&) const,
                             const std::string& code) {
  if (!dictionary) return std::string();
  const CStdDictionaryTable* found = nullptr;
  (dictionary->*table)(found);
  std::string text;
  if (found) found->Lookup(code, text);
  return text;
}

std::unique_ptr<CStdDictionary> MakeDictionary(const std::string& agency) {
#ifdef TOLVEX_EDITOR_DICTIONARIES
  // The dictionaries are built in only with this macro. Without it the pointer stays null and
  // DictionaryLookup answers every request with an empty text.
  return MakeStdDictionary(agency);
#else
  (void)agency;
  return nullptr;
#endif
}
}  // namespace

CediStandardExchangeFormat::CediStandardExchangeFormat(CoSefEngine* engine) : engine_(engine) {
  // The position in sections_ is what GetSection computes from the id, so the wiring rows must
  // stand in the order of their SectionId values, without gaps.
  for (const SectionRow& row : DocumentSections()) sections_.push_back(row.make(engine, this));
}

CediStandardExchangeFormat::~CediStandardExchangeFormat() {
  // Close walks sections_ and notifies the engine, so it has to come before the tables are
  // destroyed, and an engine that is set must still exist here.
  Close();
  sections_.clear();
  dictionary_.reset();
  directory_.ReleaseDispatch();
}

CTypeSection* CediStandardExchangeFormat::GetSection(SectionId id) const {
  // Ids count from 1: id 1 is index 0. An id of 0 wraps round to the largest size_t, fails the
  // range test and gives null like an id that is too high.
  const size_t index = static_cast<size_t>(id) - 1;
  return index < sections_.size() ? sections_[index].get() : nullptr;
}

CoIniSection* CediStandardExchangeFormat::GetIniSection() const {
  // The cast is unchecked here and in the three getters below. It relies on the wiring creating
  // exactly this class for the id.
  return static_cast<CoIniSection*>(GetSection(SectionId::kIni));
}
CoStdSection* CediStandardExchangeFormat::GetStdSection() const {
  return static_cast<CoStdSection*>(GetSection(SectionId::kStd));
}
CoVersionSection* CediStandardExchangeFormat::GetVersionSection() const {
  return static_cast<CoVersionSection*>(GetSection(SectionId::kVer));
}
CoPrivatesTable* CediStandardExchangeFormat::GetPrivatesSection() const {
  return static_cast<CoPrivatesTable*>(GetSection(SectionId::kPrivates));
}

int32_t CediStandardExchangeFormat::SetFileName(const std::string& path) {
  openName_ = path;
  fileName_ = ToUpper(path);
  return 0;
}

// ---- sections and comments ----

int32_t CediStandardExchangeFormat::RegisterSection(CTypeSection* section) {
  // Only the first registration of a keyword counts. A section that comes up again later in the
  // file keeps its first place in the save order, and its new lines join the same table.
  if (section && !keywords_.count(section->GetKeyword())) AddSectionInOrder(section);
  return 0;
}

int32_t CediStandardExchangeFormat::AddSectionInOrder(CTypeSection* section) {
  // Both containers hold plain pointers; the objects belong to sections_ or comments_. There is no
  // duplicate test here, so sections that may repeat must come through RegisterSection.
  saveOrder_.push_back(section);
  keywords_[section->GetKeyword()] = section;
  return 0;
}

int32_t CediStandardExchangeFormat::AddCommentLine(const std::string& line, int32_t) {
  // The number makes the keyword unique: with three entries registered, the comment becomes
  // "..COMMENT4". It stays unique because entries are only added until Close clears them all.
  auto comment =
      std::make_unique<CoCommentSection>(engine_, this, kCommentPrefix + std::to_string(keywords_.size() + 1));
  comment->SetLine(line);
  // The pointer is entered before the move. Moving the unique_ptr into comments_ leaves the object
  // where it is, so the entry stays valid.
  AddSectionInOrder(comment.get());
  comments_.push_back(std::move(comment));
  return 0;
}

int32_t CediStandardExchangeFormat::ProcessCommentLine(const std::string& line, int32_t lineNumber) {
  // The line is kept first and reported afterwards, so it is in the save order whatever the engine
  // answers.
  AddCommentLine(line, lineNumber);
  return engine_ ? engine_->ReportError(kSevError, __FILE__, __LINE__, kMsgPublicDataLine)
                 : FailureOfCode(kMsgPublicDataLine);
}

int32_t CediStandardExchangeFormat::CountAllItems() const {
  int32_t total = 0;
  // Only the section tables are counted, not the comment lines.
  for (const auto& section : sections_) total += section->GetCount();
  return total;
}

void CediStandardExchangeFormat::PostMessageLine(const std::string& text) {
  if (engine_) engine_->Notify(kNotifyMessage, kSevNotify, 0, text);
}

// ---- one line ----

const SectionRow* CediStandardExchangeFormat::RowOfKeyword(const std::string& keyword) const {
  // The whole line must equal the keyword. Header rows are left out because ProcessHeaderLine
  // recognises those sections by prefix.
  for (const SectionRow& row : DocumentSections())
    if (row.rule != LineRule::kHeader && keyword == row.keyword) return &row;
  return nullptr;
}

const SectionRow* CediStandardExchangeFormat::RowOfCurrentSection() const { return RowOfKeyword(currentSection_); }

int32_t CediStandardExchangeFormat::ProcessNextLine(const std::string& line, int32_t lineNumber) {
  // This test comes first, so a "*" line is a comment in whatever section or private area it
  // stands.
  if (StartsWith(line, "*")) return AddCommentLine(line, lineNumber);
  if (StartsWith(line, ".")) return ProcessHeaderLine(line, lineNumber);
  return ProcessDataLine(line, lineNumber);
}

int32_t CediStandardExchangeFormat::ProcessHeaderLine(const std::string& line, int32_t lineNumber) {
  // The full header line is stored, and RowOfCurrentSection compares it with the keywords for each
  // data line that follows. This also happens inside a private area, so data lines there still
  // find their table.
  currentSection_ = line;
  CTypeParser* made = nullptr;
  if (StartsWith(line, ".PRIVATE")) {
    // The bare word replaces the full line, which may carry more text after it.
    currentSection_ = ".PRIVATE";
    privateMode_ = true;
    const int32_t result = GetPrivatesSection()->ProcessLine(line, lineNumber, &made);
    if (result >= 0 && made) currentPrivate_ = made;
    return result;
  }
  if (StartsWith(line, ".PUBLIC")) {
    // ProcessDataLine compares with exactly this word, so text after it in the header must not be
    // stored.
    currentSection_ = ".PUBLIC";
    privateMode_ = false;
    return AddCommentLine(line, lineNumber);
  }
  // Inside a private area every other "."-line belongs to the area.
  if (privateMode_) {
    // No private area has been made yet, so there is nothing to give the line to and it is passed
    // over.
    if (!currentPrivate_) return 0;
    currentPrivate_->SetLine(this, line, lineNumber);
    return currentPrivate_->ParseLine();
  }
  // These two sections have their values on the header line itself, so the line goes straight to
  // the table instead of only opening a section.
  if (StartsWith(line, ".VER")) return GetVersionSection()->ProcessLine(line, lineNumber, &made);
  if (StartsWith(line, ".STD ,")) return GetStdSection()->ProcessLine(line, lineNumber, &made);
  // Registering at the header fixes the section's place in the save order even when no data line
  // follows.
  if (const SectionRow* row = RowOfKeyword(line)) return RegisterSection(GetSection(row->id));
  return 0;  // an unknown header: its lines are kept as comments
}

int32_t CediStandardExchangeFormat::ProcessDataLine(const std::string& line, int32_t lineNumber) {
  // With this option, text lines and the lines of unknown sections are dropped instead of kept.
  const bool skipTexts = engine_ && engine_->GetOption(kOptionSkipTexts);
  if (currentSection_ == ".PUBLIC") return ProcessCommentLine(line, lineNumber);
  const SectionRow* row = RowOfCurrentSection();
  if (!row) return skipTexts ? 0 : AddCommentLine(line, lineNumber);
  CTypeSection* table = GetSection(row->id);
  CTypeParser* made = nullptr;
  switch (row->rule) {
    case LineRule::kIni: {
      const int32_t result = table->ProcessLine(line, lineNumber, &made);
      // The accepted line may have set the agency, on which the dictionary and the directory
      // depend. The result is ignored, so it cannot fail the line.
      if (result >= 0) LoadDirectory();
      return result;
    }
    case LineRule::kModel:
      if (privateMode_)
        return engine_ ? engine_->ReportError(kSevError, __FILE__, __LINE__, kMsgTableLineInPrivate)
                       : FailureOfCode(kMsgTableLineInPrivate);
      return table->ProcessLine(line, lineNumber, &made);
    case LineRule::kReference: return table->ProcessLine(line, lineNumber, &made);
    case LineRule::kValList: return ProcessValListLine(line, lineNumber);
    case LineRule::kText: {
      if (skipTexts) return 0;
      const int32_t result = table->ProcessLine(line, lineNumber, &made);
      // Only a record that was added is told its table.
      if (result >= 0 && made) static_cast<CoTextObj*>(made)->SetTextTable(static_cast<CoTextObjTable*>(table));
      return result;
    }
    // RowOfKeyword does not return header rows, so this case only completes the switch.
    case LineRule::kHeader: break;
  }
  return skipTexts ? 0 : AddCommentLine(line, lineNumber);
}

int32_t CediStandardExchangeFormat::ProcessValListLine(const std::string& line, int32_t lineNumber) {
  CTypeSection* lists = GetSection(SectionId::kValLists);
  try {
    // The line does not tell by its position whether it is a header or a value, so it is first
    // parsed as a new list. A key means a header; without one the trial list is dropped and the
    // line is parsed again by the current list.
    auto list = std::make_unique<CoValList>(engine_, this);
    const std::string trimmed = TrimBlanksRight(line);
    list->SetLineAndAgency(this, trimmed, lineNumber, GetIniSection()->GetAgency());
    int32_t result = list->ParseLine();
    if (result < 0) return result;
    if (!list->GetKey().empty()) {
      // A header starts its list; a name met again continues the list of
      // that name (its values would otherwise go to the list before it).
      currentValueList_ = list->GetKey();
      bool added = false;
      lists->Add(list.release(), added);
      if (added) RegisterSection(lists);
      return 0;
    }
    // The list is found by name and not by a kept pointer, so values after a repeated header reach
    // the list that is already in the table.
    auto* current = currentValueList_.empty() ? nullptr : static_cast<CoValList*>(lists->Lookup(currentValueList_));
    if (!current) return 0;  // a value before any header
    current->SetLine(this, trimmed, lineNumber);
    return current->ParseLine();
  } catch (const std::exception& e) {
    return engine_ ? engine_->ReportException(e, __FILE__, __LINE__) : FailureOfCode(kMsgException);
  }
}

// ---- dictionary and code descriptions ----

int32_t CediStandardExchangeFormat::LoadDirectory() {
  // The old dictionary goes first, so an agency other than "X" or "UN" ends up without one.
  dictionary_.reset();
  const std::string agency = GetIniSection()->GetAgency();
  if (agency != "X" && agency != "UN") return 0;
  dictionary_ = MakeDictionary(agency);
  // The built-in dictionary is already made here; a missing engine or the option only rules out
  // the directory server.
  if (!engine_ || engine_->GetOption(kOptionNoDirectory)) return 0;
  try {
    ole::DispatchDriver server;
    // A server that cannot be created is no error: the load goes on, and code descriptions need a
    // directory from elsewhere or stay empty.
    if (!server.CreateDispatch(agency == "X" ? kX12ServerProgId : kEdifactServerProgId)) return 0;
    ole::Variant directory = server.InvokeHelper(kDirectoryMethod, ole::DISPATCH_METHOD, ole::VT_DISPATCH);
    if (ole::Dispatch* d = directory.dispatch()) {
      directory_.ReleaseDispatch();
      // The directory must outlive the local variant that delivered it, so directory_ gets a
      // reference of its own. The one it held before has been released by now.
      d->AddRef();
      directory_.AttachDispatch(d, true);
    }
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediStandardExchangeFormat::LoadDirectory");
  }
  return 0;
}

std::string CediStandardExchangeFormat::GetElementDescription(const std::string& id) const {
  std::string text = DictionaryLookup(dictionary_.get(), &CStdDictionary::GetElements, id);
  // Elements come first, so an id known as both an element and a composite gives the element's
  // text.
  if (text.empty()) text = DictionaryLookup(dictionary_.get(), &CStdDictionary::GetComposites, id);
  return text;
}

std::string CediStandardExchangeFormat::GetSegmentDescription(const std::string& id) const {
  return DictionaryLookup(dictionary_.get(), &CStdDictionary::GetSegments, id);
}

std::string CediStandardExchangeFormat::GetTransactionsetDescription(const std::string& id) const {
  return DictionaryLookup(dictionary_.get(), &CStdDictionary::GetMessages, id);
}

std::string CediStandardExchangeFormat::GetCodeDescription(const std::string& elementId,
                                                           const std::string& code) const {
  // Descriptions of codes come only from the directory that LoadDirectory attached. Without one,
  // or after an exception, which goes to ErrorHandler, the answer is an empty string.
  if (!directory_) return std::string();
  try {
    ole::DispatchDriver directory(directory_.Ptr());
    return directory.InvokeHelper(kDescriptionMethod, ole::DISPATCH_METHOD, ole::VT_BSTR, {elementId, code}).bstr();
  } catch (const std::exception& e) {
    ErrorHandler(e, "CediStandardExchangeFormat::GetCodeDescription");
  }
  return std::string();
}

// ---- header fields ----

std::string CediStandardExchangeFormat::GetHeaderField(HeaderField field) const {
  const CoIniSection* ini = GetIniSection();
  switch (field) {
    case HeaderField::kIniName: return ini->GetName();
    case HeaderField::kIniGroupVersion: return ini->GetFunctionalGroupVersion();
    case HeaderField::kIniAgency: return ini->GetAgency();
    case HeaderField::kIniImplementation: return ini->GetStandardImplementation();
    case HeaderField::kIniDescription: return ini->GetDescription();
    // The version is the one field that is kept outside .INI, in the .VER section.
    case HeaderField::kVersion: return GetVersionSection()->GetVersion();
  }
  return std::string();
}

void CediStandardExchangeFormat::SetHeaderField(HeaderField field, const std::string& value) {
  CoIniSection* ini = GetIniSection();
  switch (field) {
    case HeaderField::kIniName: ini->SetName(value); break;
    case HeaderField::kIniGroupVersion: ini->SetFunctionalGroupVersion(value); break;
    case HeaderField::kIniAgency: ini->SetAgency(value); break;
    case HeaderField::kIniImplementation: ini->SetStandardImplementation(value); break;
    case HeaderField::kIniDescription: ini->SetDescription(value); break;
    case HeaderField::kVersion: GetVersionSection()->SetVersion(value); break;
  }
}

int32_t CediStandardExchangeFormat::GetStdFlag(StdFlag flag) const {
  const CoStdSection* std = GetStdSection();
  switch (flag) {
    case StdFlag::kLoopSequence: return std->GetLoopSequenceFlag();
    case StdFlag::kRepeatingElements: return std->GetRepeatingElementsFlag();
    case StdFlag::kFixedLength: return std->GetFixedLengthFlag();
  }
  return 0;
}

void CediStandardExchangeFormat::SetStdFlag(StdFlag flag, int32_t value) {
  CoStdSection* std = GetStdSection();
  switch (flag) {
    case StdFlag::kLoopSequence: std->SetLoopSequenceFlag(value); break;
    case StdFlag::kRepeatingElements: std->SetRepeatingElementsFlag(value); break;
    case StdFlag::kFixedLength: std->SetFixedLengthFlag(value); break;
  }
}

// ---- loading ----

void CediStandardExchangeFormat::ResetLoadingState() {
  // Close resets only currentPrivate_ of these four. Without the rest, a second guideline could
  // start in private mode or add values to a list named in the first.
  privateMode_ = false;
  currentPrivate_ = nullptr;
  currentSection_.clear();
  currentValueList_.clear();
}

int32_t CediStandardExchangeFormat::TaskOnLoadSEF() {
  // One document holds one guideline.
  if (loaded_) {
    Close();
    ResetLoadingState();
  }
  // Set before reading, so that what a failed load left behind is also closed by the next one.
  loaded_ = true;
  if (engine_) engine_->Notify(kNotifyLoadStart, 0, 0, "");
  int32_t result = 0;
  {
    sef::CTextFile reader(engine_);
    result = reader.OpenRead(openName_);
    if (result >= 0) {
      CProgressCounter counter(static_cast<int32_t>(FileSize(openName_)));
      std::string line = reader.ReadLine();
      // A failed line ends the loop and the load; the records read until then stay in the tables
      // until Close.
      while (!reader.IsEOF() && result >= 0) {
        result = ProcessNextLine(line, reader.GetLineCount());
        if (result < 0) break;
        line = reader.ReadLine();
        int32_t percent = 0;
        bool changed = false;
        counter.Add(static_cast<int32_t>(line.size()), percent, changed);
        if (changed && engine_) engine_->Notify(kNotifyLoadPercent, percent, 0, "");
      }
      // A read error can end the loop just as the end of the file does, so the reader's status is
      // asked as well. A failure of a line has precedence.
      if (result >= 0 && reader.GetStatus() < 0) result = reader.GetStatus();
    }
    reader.Close();
  }
  // Sent after a failed load too, so each start notification gets its end.
  if (engine_) engine_->Notify(kNotifyLoadComplete, 0, 0, "");
  if (result < 0) return result;
  RunMatchingPasses();
  return result;
}

void CediStandardExchangeFormat::RunMatchingPasses() {
  const bool skipTexts = engine_ && engine_->GetOption(kOptionSkipTexts);
  if (engine_) engine_->Notify(kNotifyLoadStart, 0, 0, "");
  int32_t total = 0;
  // This must skip the same passes as the loop below, or the percentage would not fit. A table of
  // 10 records visited by two passes counts as 20.
  for (const MatchingPass& pass : DocumentMatchingPasses())
    if (!(pass.textPass && skipTexts)) total += GetSection(pass.table)->GetCount();
  CProgressCounter counter(total);
  for (const MatchingPass& pass : DocumentMatchingPasses()) {
    if (pass.textPass && skipTexts) continue;
    LogMessage(kSevNotify, 0, "CediStandardExchangeFormat::TaskOnLoadSEF", __FILE__, __LINE__, pass.name);
    CTypeSection& table = *GetSection(pass.table);
    // Items are numbered from 1, and a null item marks the end of the table.
    for (int32_t n = 1; auto* record = static_cast<CTypeParser*>(table.GetItem(n)); ++n) {
      // A pass may have no visit function; it then only logs its name and moves the progress on.
      if (pass.visit) pass.visit(table, *record);
      int32_t percent = 0;
      bool changed = false;
      counter.Step(percent, changed);
      if (changed && engine_) engine_->Notify(kNotifyLoadPercent, percent, 0, "");
    }
  }
  if (engine_) engine_->Notify(kNotifyLoadComplete, 0, 0, "");
}

// ---- saving ----

bool CediStandardExchangeFormat::WriteAll(const std::string& path, int& cause) {
  // The total is the base for the progress that each section reports while it writes.
  const int32_t total = CountAllItems();
  // Set references turn their changed overrides into masks of .SEGS and
  // .COMS, which the file may hold before .SETS.
  if (CTypeSection* sets = GetSection(SectionId::kSets))
    for (int32_t n = 1; auto* set = static_cast<CTypeParser*>(sets->GetItem(n)); ++n) set->PrepareForSave();
  CSefOutput file;
  if (file.Open(path)) {
    int32_t done = 0;
    for (CTypeSection* section : saveOrder_) {
      // A failing section does not stop the others; a failed write does.
      section->WriteSection(file, 0, done, total);
      done += section->GetCount();
      if (file.Failed()) break;
    }
  }
  // Close is called in every case, also after a failed open or write, and its answer decides for
  // the whole file. The cause is filled in only on failure.
  if (file.Close()) return true;
  cause = file.Cause();
  return false;
}

int32_t CediStandardExchangeFormat::SaveToFile(const std::string& path) {
  if (engine_) engine_->Notify(kNotifySaveStart, 0, 0, "");
  // The guideline is written to a new file beside the target, which replaces
  // the target only once it is complete: a failed save leaves the old file.
  std::string folder = FolderOf(path);
  // The new file must be in the target's folder, because rename cannot move a file to another file
  // system. A bare name such as "guide.sef" has no folder and uses "./".
  const std::string temp = TempFileName(folder.empty() ? "./" : folder, "sef");
  int32_t result = 0;
  int cause = kCauseNone;
  if (temp.empty()) {
    cause = FileCauseFromErrno(errno);
    result = -1;
  } else {
    if (WriteAll(temp, cause)) {
      struct stat st {};
      // The renamed file brings its own permissions along, so those of an existing target are
      // copied first: a st_mode of 0100640 gives 0640. A new target gets 0644.
      const mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & kModeBits) : kNewFileMode;
      chmod(temp.c_str(), mode);
      if (std::rename(temp.c_str(), path.c_str()) != 0) {
        cause = FileCauseFromErrno(errno);
        result = -1;
      }
    } else {
      result = -1;
    }
    // Reached with a failed write or a failed rename; either way the unfinished file must not stay
    // beside the target.
    if (result < 0) RemoveFile(temp);
  }
  if (result < 0) {
    // The cause is added to the base code, so cause 3 gives base + 3. A cause of zero or below,
    // which names nothing, becomes base + 1.
    const uint32_t code = sef::kTextFileErrorBase + static_cast<uint32_t>(cause > 0 ? cause : 1);
    result = engine_ ? engine_->ReportError(kSevError, __FILE__, __LINE__, code, {path}) : FailureOfCode(code);
  }
  if (engine_) engine_->Notify(kNotifySaveComplete, 0, 0, "");
  return result;
}

// ---- closing ----

int32_t CediStandardExchangeFormat::Close() {
  const int32_t total = CountAllItems();
  if (engine_) engine_->Notify(kNotifyCloseStart, 0, 0, "");
  int32_t done = 0;
  for (const auto& section : sections_) {
    // The count is taken before the removal empties the section; done then tells the next section
    // how far the whole has come.
    const int32_t count = section->GetCount();
    section->RemoveAllWithProgress(engine_, done, total);
    done += count;
  }
  comments_.clear();
  keywords_.clear();
  // The plain pointers here and in keywords_ include the comments just destroyed, so all three
  // containers must be emptied together.
  saveOrder_.clear();
  // The private area was a record of a table that has just been emptied.
  currentPrivate_ = nullptr;
  if (engine_) engine_->Notify(kNotifyCloseComplete, 0, 0, "");
  return 0;
}

}  // namespace tolvex::editor
