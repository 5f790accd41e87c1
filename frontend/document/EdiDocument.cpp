/*
 * Implements the automation object for an EDI document: clients set guidelines, options and
 * terminators, load a file, walk and edit its segments, then write or send the result. Load hands
 * a fresh DocumentModel to the engine, whose reports come back through the LoadListener methods
 * and go out as events to the client's sinks. Model, settings and engine are shared state, so
 * Load, Write and sends are refused while the engine is loading. BeforeLoad clears the guidelines
 * and the model, so guidelines have to be named after it and before Load.
 */
#include "frontend/document/EdiDocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "frontend/document/DocumentIds.h"
#include "frontend/document/DocumentObjects.h"
#include "frontend/document/EngineLink.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/classes.h"
#include "platform/ole/dispatch.h"

namespace tolvex::document {

using ole::ComPtr;
using ole::Dispatch;
using ole::DispatchMapBuilder;
using ole::Variant;

namespace {

// Taken from the module's own file, so the answer does not depend on the working directory.
std::string LibraryFolder() { return EnsureTrailingSlash(FolderOf(GetModuleFileName(ThisModule()))); }

// A path as given when it exists; else each missing part matched in its
// folder ignoring case (the front ends upper-case the paths they pass).
std::string ResolvePath(const std::string& path) {
  namespace fs = std::filesystem;
  // With the error code overloads an unreadable folder counts as not found instead of throwing.
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return path;
  // The walk starts at the root or the current folder and adds one part at a time. With
  // /data/in.edi on disk, /DATA/IN.EDI first becomes /data and then /data/in.edi.
  fs::path resolved = fs::path(path).is_absolute() ? fs::path("/") : fs::path(".");
  for (const fs::path& part : fs::path(path).relative_path()) {
    fs::path next = resolved / part;
    // An exact name wins for each part; the folder is listed only when there is none.
    if (!fs::exists(next, ec)) {
      bool found = false;
      for (fs::directory_iterator it(resolved, ec), end; !ec && it != end; it.increment(ec)) {
        if (CompareNoCase(it->path().filename().string(), part.string()) == 0) {
          next = it->path();
          found = true;
          break;
        }
      }
      // One unmatched part ends the search, and the path goes back as passed, not half resolved.
      if (!found) return path;
    }
    resolved = next;
  }
  // A relative walk began at a dot, so normalising turns ./data/in.edi back into data/in.edi.
  return fs::path(path).is_absolute() ? resolved.string() : resolved.lexically_normal().string();
}

// A file to write: an existing one matched as ResolvePath matches, else the
// name given in its folder so matched.
std::string ResolveTarget(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (path.empty() || fs::exists(path, ec)) return path;
  const fs::path given(path);
  // If the folder cannot be matched, ResolvePath returns it unchanged, the listing below finds
  // nothing and the given name is used.
  const fs::path folder = given.has_parent_path() ? fs::path(ResolvePath(given.parent_path().string())) : fs::path(".");
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (CompareNoCase(it->path().filename().string(), given.filename().string()) == 0) return it->path().string();
  return given.has_parent_path() ? (folder / given.filename()).string() : path;
}

// Every run of digits in a text is a message code.
std::set<int32_t> CodesOf(const std::string& text) {
  // The text "12, 007;12" gives the codes 7 and 12: other characters separate, leading zeros drop
  // and duplicates merge. A minus sign is a separator too, so no code is negative.
  std::set<int32_t> codes;
  for (size_t i = 0; i < text.size();) {
    // isdigit is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // Nine digits reach 999999999, which fits an int32_t. A longer run might not, so it is left
    // out whole.
    if (j - i <= 9) codes.insert(std::atoi(text.substr(i, j - i).c_str()));
    i = j;
  }
  return codes;
}

// A named entry with two texts (a comment's start and end) or none (a
// syntax level).
class EntryObject : public ServedObject {
 public:
  EntryObject(std::string name, std::string start, std::string end)
      : ServedObject(Map()), name_(std::move(name)), start_(std::move(start)), end_(std::move(end)) {}
  static const ole::DispatchMap& Map() {
    using E = EntryObject;
    static const ole::DispatchMap map =
        DispatchMapBuilder<E>()
            .Property(
                kCommentStart, "Start", [](E& e) { return e.start_; }, [](E& e, const std::string& v) { e.start_ = v; })
            .Property(
                kCommentEnd, "End", [](E& e) { return e.end_; }, [](E& e, const std::string& v) { e.end_ = v; })
            .PropertyGet("Name", [](E& e) { return e.name_; })
            .Build();
    return map;
  }

 private:
  std::string name_, start_, end_;
};

// Named entries, found ignoring case.
class EntryList {
 public:
  ComPtr<Dispatch> Find(const std::string& name) const {
    for (const auto& [n, e] : entries_)
      if (CompareNoCase(n, name) == 0) return ComPtr<Dispatch>(e.get());
    return nullptr;
  }
  int32_t Remove(const std::string& name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (CompareNoCase(it->first, name) == 0) {
        // Add keeps names unique, so the first match is the only one. Returning at once also
        // avoids the iterator that erase has just invalidated.
        entries_.erase(it);
        return 1;
      }
    return 0;
  }
  ComPtr<Dispatch> Add(const std::string& name, const std::string& start, const std::string& end) {
    // Removing first keeps one entry per name, ignoring case, and puts the new one at the end. A
    // client that still holds the old object keeps it alive, but changes to it no longer reach the
    // list.
    Remove(name);
    auto entry = ole::MakeObject<EntryObject>(name, start, end);
    entries_.emplace_back(name, entry);
    return ComPtr<Dispatch>(entry.get());
  }

 private:
  std::vector<std::pair<std::string, ComPtr<EntryObject>>> entries_;
};

// Clients add a named comment with its start and end texts and get back the entry, which they can
// still change in place. Remove tells by 1 or 0 whether the name was there, and Find gives null
// for an unknown one.
class CommentsObject : public ServedObject {
 public:
  CommentsObject() : ServedObject(Map()) {}
  static const ole::DispatchMap& Map() {
    using C = CommentsObject;
    static const ole::DispatchMap map =
        DispatchMapBuilder<C>()
            .Method(kCommentsAdd, "Add",
                    [](C& c, const std::string& n, const std::string& s, const std::string& e) {
                      return c.list.Add(n, s, e);
                    })
            .Method(kCommentsRemove, "Remove", [](C& c, const std::string& n) { return c.list.Remove(n); })
            .Method(kCommentsFind, "Find", [](C& c, const std::string& n) { return c.list.Find(n); })
            .Build();
    return map;
  }
  EntryList list;
};

// Offers the levels A and B. Find gives null for a level until its add method has been called.
class SyntaxLevelsObject : public ServedObject {
 public:
  SyntaxLevelsObject() : ServedObject(Map()) {}
  static const ole::DispatchMap& Map() {
    using L = SyntaxLevelsObject;
    static const ole::DispatchMap map =
        DispatchMapBuilder<L>()
            .Method(kLevelsFind, "Find", [](L& l, const std::string& n) { return l.list.Find(n); })
            .Method(kLevelsAddA, "AddLevelA", [](L& l) { return l.Ensure("A"); })
            .Method(kLevelsAddB, "AddLevelB", [](L& l) { return l.Ensure("B"); })
            .Build();
    return map;
  }
  // Looks before adding, because Add would replace the entry and cut off objects already handed
  // out. Calling AddLevelA twice gives the same object.
  ComPtr<Dispatch> Ensure(const std::string& name) {
    ComPtr<Dispatch> e = list.Find(name);
    return e ? e : list.Add(name, {}, {});
  }
  EntryList list;
};

// What m 3 hands back for a guideline (the caller releases it at once).
class GuidelineObject : public ServedObject {
 public:
  explicit GuidelineObject(std::string path) : ServedObject(Map()), path_(std::move(path)) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        DispatchMapBuilder<GuidelineObject>().PropertyGet("Path", [](GuidelineObject& g) { return g.path_; }).Build();
    return map;
  }

 private:
  std::string path_;
};

// m 22: whether the standard's own reference is used (FALSE with a SEF file).
class ReferenceObject : public ServedObject {
 public:
  ReferenceObject() : ServedObject(Map()) {}
  static const ole::DispatchMap& Map() {
    using R = ReferenceObject;
    static const ole::DispatchMap map =
        DispatchMapBuilder<R>()
            .Property(
                kReferenceUseStandard, "UseStandardReference", [](R& r) { return r.useStandard; },
                [](R& r, bool v) { r.useStandard = v; })
            .Build();
    return map;
  }
  bool useStandard = true;
};

// SenderObject points to the document before that class is complete, so its members that use the
// document are defined further down.
class EdiDocument;

// The transfer settings of a send.
class SettingsObject : public ServedObject {
 public:
  SettingsObject() : ServedObject(Map()) {}
  static const ole::DispatchMap& Map() {
    using S = SettingsObject;
    // Builds the getter and setter for one field of edit; neither touches applied.
    auto field = [](std::string SendSettings::*f) {
      return std::make_pair([f](S& s) { return s.edit.*f; }, [f](S& s, const std::string& v) { s.edit.*f = v; });
    };
    static const auto user = field(&SendSettings::user);
    static const auto password = field(&SendSettings::password);
    static const auto address = field(&SendSettings::address);
    static const ole::DispatchMap map = DispatchMapBuilder<S>()
                                            .Method(kSettingsApply, "Apply",
                                                    [](S& s, const Variant&) {
                                                      // A send uses applied, so what a client sets takes
                                                      // effect only here, and later changes wait for the
                                                      // next Apply. The argument is ignored.
                                                      s.applied = s.edit;
                                                      return int32_t(1);
                                                    })
                                            .Property(kSettingsUser, "UserId", user.first, user.second)
                                            .Property(kSettingsPassword, "Password", password.first, password.second)
                                            .Property(kSettingsAddress, "Address", address.first, address.second)
                                            .Method(kSettingsFtp, "UseFtp", [](S& s) { s.edit.protocol = "FTP"; })
                                            .Method(kSettingsHttp, "UseHttp", [](S& s) { s.edit.protocol = "HTTP"; })
                                            .Method(kSettingsSmtp, "UseSmtp", [](S& s) { s.edit.protocol = "SMTP"; })
                                            .Build();
    return map;
  }
  // The properties show and change edit, while applied is the copy that Send passes on. Until the
  // first Apply it keeps its default values.
  SendSettings edit, applied;
};

// Sends the file of one document. The document makes a new sender on each request, so settings
// applied on one do not carry over to another.
class SenderObject : public ServedObject {
 public:
  explicit SenderObject(EdiDocument* document);
  static const ole::DispatchMap& Map();
  ComPtr<Dispatch> Settings() { return ComPtr<Dispatch>(settings_.get()); }
  int32_t Send();

 private:
  // A counted reference that keeps the document alive as long as the sender; document_ is the same
  // object under its own type. The document keeps no pointer back, so no cycle of references
  // arises.
  ComPtr<Dispatch> documentRef_;
  EdiDocument* document_;
  ComPtr<SettingsObject> settings_ = ole::MakeObject<SettingsObject>();
};

// One document with its settings, its current model and one walk over it. Misuse, such as a call
// during a load, throws a DispatchException, while a write or send that cannot be done fires a
// severe event and returns 0.
class EdiDocument : public ServedObject, public LoadListener {
 public:
  EdiDocument() : ServedObject(Map()), engine_(std::make_shared<EngineLink>()) {
    AddConnectionPoint(kDocumentEventsIid);
    // GetOption and SetOption check only against kDocumentOptionCount, so the vector needs that
    // full length from the start.
    settings_.options.assign(kDocumentOptionCount, 0);
    settings_.options[kOptDetectX12Delimiters] = 1;
  }
  static const ole::DispatchMap& Map();

  // Members by dispatch id.
  int32_t Load(const std::string& path);
  ComPtr<Dispatch> UseGuideline(const std::string& path, std::optional<int32_t>) {
    // Resolved before the comparison, so two spellings that lead to the same path are listed once.
    // New ones go to the end, which keeps the order of the calls.
    const std::string resolved = ResolvePath(path);
    auto& list = settings_.guidelines;
    if (std::find(list.begin(), list.end(), resolved) == list.end()) list.push_back(resolved);
    return ole::MakeObject<GuidelineObject>(resolved);
  }
  // The code lists come back as the text that was set, not as the parsed codes, and an unknown
  // index gives an empty Variant.
  Variant GetInfo(int16_t index) const {
    switch (index) {
      case kInfoVersion: return Variant(kDocumentVersion);
      case kInfoStopCodes: return Variant(stopText_);
      case kInfoSuppressedCodes: return Variant(suppressedText_);
      case kInfoFolder: return Variant(LibraryFolder());
      default: return Variant();
    }
  }
  // Each assignment replaces the whole list: the text is kept for reading back, and the parsed
  // codes go to the engine with the next load. The version and the folder cannot be set and throw.
  void SetInfo(int16_t index, const Variant& value) {
    const std::string text = value.ToString();
    if (index == kInfoStopCodes) {
      stopText_ = text;
      settings_.stopCodes = CodesOf(text);
    } else if (index == kInfoSuppressedCodes) {
      suppressedText_ = text;
      settings_.suppressedCodes = CodesOf(text);
    } else {
      throw ole::DispatchException(kInvalidValueError, "Item " + std::to_string(index) + " cannot be set.");
    }
  }
  // Reading an option out of range gives 0, while setting one throws.
  int16_t GetOption(int16_t index) const {
    return index >= 0 && index < kDocumentOptionCount ? settings_.options[static_cast<size_t>(index)] : int16_t(0);
  }
  void SetOption(int16_t index, int16_t value) {
    if (index < 0 || index >= kDocumentOptionCount)
      throw ole::DispatchException(kInvalidValueError, "There is no option " + std::to_string(index) + ".");
    settings_.options[static_cast<size_t>(index)] = value;
  }
  int32_t Write(const Variant& file, const Variant& format);
  // Clears what belongs to one load; options, code lists and terminators stay. Objects handed out
  // earlier hold the old model through their own Loaded.
  int32_t BeforeLoad() {
    RefuseWhileLoading();
    loaded_.model.reset();
    settings_.guidelines.clear();
    walk_ = 0;
    return 1;
  }
  // This walk belongs to the document and runs over all segments by index, whatever their level,
  // while a CursorObject walks one level with a position of its own.
  ComPtr<Dispatch> FirstSegment() {
    walk_ = 0;
    return MakeSegment(loaded_, walk_);
  }
  ComPtr<Dispatch> NextSegment() {
    // Stops one past the last segment, so repeated calls at the end keep giving null. Load leaves
    // walk_ at 0, so a NextSegment without FirstSegment gives the second segment.
    if (loaded_.model && walk_ < static_cast<int32_t>(loaded_.model->segments.size())) ++walk_;
    return MakeSegment(loaded_, walk_);
  }
  // Takes the number that a segment's Index gives, counted from 1; 0 gives null.
  ComPtr<Dispatch> SegmentByIndex(int32_t index) { return MakeSegment(loaded_, index - 1); }

  // Raises kBusyError while a load runs (a call from a sink).
  void RefuseWhileLoading() const;
  // A send of the file as it is now; false with the reason.
  bool SendCurrent(const SendSettings& settings, std::string* why);
  // Goes out through the same event as the engine's messages, with code 0, so one sink receives
  // both.
  void Failure(const std::string& why) { Event(kSevere, 0, why); }

  // LoadListener
  void Event(int32_t type, int32_t code, const std::string& text) override {
    FireEvent(kEventNotify, type, code, text);
  }
  void Info(int32_t kind, int32_t value, const std::string& text) override {
    FireEvent(kEventNotifyInfo, kind, value, text);
  }
  void Progress(int32_t percent) override {
    // Repeats of a position are dropped, so sinks get one event per change. Load sets progress_ to
    // -1 beforehand, which lets its first 0 through.
    if (percent == progress_) return;
    progress_ = percent;
    FireEvent(kEventProgressUpdate, kLoadProgressId, percent);
  }

  // Terminators set by the client or taken from the last file read. Load passes them on only when
  // detection is off.
  std::string release_, segment_, element_, component_;
  int32_t caller_ = 0;

 private:
  // One link for the life of the document. Loaded shares it with the objects given out, so it can
  // outlive the document.
  std::shared_ptr<EngineLink> engine_;
  Loaded loaded_;
  LoadSettings settings_;
  std::string stopText_, suppressedText_;
  int32_t walk_ = 0;
  int32_t progress_ = -1;  // the last position told
  // True only while the engine's Load runs; RefuseWhileLoading tests it.
  bool loading_ = false;
  std::string loadingPath_;
  // Made once per document, so repeated calls give the same objects and what a client stores there
  // is kept between loads.
  ComPtr<CommentsObject> comments_ = ole::MakeObject<CommentsObject>();
  ComPtr<SyntaxLevelsObject> levels_ = ole::MakeObject<SyntaxLevelsObject>();
  ComPtr<ReferenceObject> reference_ = ole::MakeObject<ReferenceObject>();
};

void EdiDocument::RefuseWhileLoading() const {
  if (loading_) throw ole::DispatchException(kBusyError, "A load is running: " + loadingPath_);
}

int32_t EdiDocument::Load(const std::string& path) {
  // A sink may call back while the events of a load arrive; another load
  // then would take the model and the engine's session from under this one.
  RefuseWhileLoading();
  const std::string file = ResolvePath(path);
  // A new model for each load leaves the one before untouched for objects that still hold it. It
  // is installed before the engine fills it, so a sink called during the load reaches this model,
  // not the old one.
  const ModelPtr model = std::make_shared<DocumentModel>();
  model->path = file;
  loaded_.model = model;
  loaded_.engine = engine_;
  walk_ = 0;
  // A copy, because the terminators are chosen for this one load; settings_ itself stays
  // unchanged.
  LoadSettings settings = settings_;
  // The terminators given are used only where the file's are not detected.
  if (settings.options[kOptDetectX12Delimiters])
    settings.release = settings.segment = settings.element = settings.component = std::string();
  else {
    settings.release = release_;
    settings.segment = segment_;
    settings.element = element_;
    settings.component = component_;
  }
  FireEvent(kEventProgressStart, kLoadProgressId);
  progress_ = -1;
  Progress(0);
  loading_ = true;
  loadingPath_ = file;
  LoadOutcome outcome;
  try {
    outcome = engine_->Load(file, settings, model.get(), this);
  } catch (...) {
    // Without this reset a load that threw would leave the document busy for good, and Load, Write
    // and BeforeLoad would be refused from then on.
    loading_ = false;
    throw;
  }
  loading_ = false;
  // Sent whether or not the file could be read, so sinks see the end of the load unless the engine
  // throws. The 100 is dropped if the engine has already told it.
  Progress(100);
  FireEvent(kEventProgressComplete, kLoadProgressId);
  // The file's terminators become visible as properties and serve as the given ones for a later
  // load without detection. After a failed read the earlier ones stay.
  if (outcome.read) {
    release_ = outcome.release;
    segment_ = outcome.segment;
    element_ = outcome.element;
    component_ = outcome.component;
  }
  return outcome.read ? 1 : 0;
}

int32_t EdiDocument::Write(const Variant& fileArg, const Variant& format) {
  RefuseWhileLoading();  // the model is not complete yet
  const DocumentModel* model = loaded_.model.get();
  if (!model || model->segments.empty()) {
    Failure("There is no EDI file to write.");
    return 0;
  }
  bool xml = false;
  Variant form;
  // An empty text or kWriteSaveAs asks for the EDI form, kWriteXml for XML. Any other text is
  // refused, even one made of digits, because texts do not reach the conversion to a number below.
  if (format.Deref().vt() == ole::VT_BSTR) {
    if (!format.Deref().bstr().empty()) {
      Failure("The write format \"" + format.Deref().bstr() + "\" is not known.");
      return 0;
    }
  } else if (Succeeded(format.ChangeType(ole::VT_I4, &form)) && (form.i4() == kWriteSaveAs || form.i4() == kWriteXml)) {
    xml = form.i4() == kWriteXml;
  } else {
    Failure("The write format is not known.");
    return 0;
  }
  std::string file = fileArg.ToString();
  // No name means saving over the loaded file. Otherwise an existing file whose name differs only
  // in case is replaced, not joined by a second one.
  file = file.empty() ? model->path : ResolveTarget(file);
  // Written beside the target first, so a failed write leaves it as it was.
  const std::string temp = TempFileName(FolderOf(file).empty() ? "./" : FolderOf(file), "doc");
  if (temp.empty()) {
    Failure("The file " + file + " could not be written.");
    return 0;
  }
  struct stat kept {};
  // rename brings the temporary file's own mode along, so an existing target's permissions are
  // copied over first. The mask drops the file type: 0100644 becomes 0644.
  if (::stat(file.c_str(), &kept) == 0) ::chmod(temp.c_str(), kept.st_mode & 07777);
  std::string why;
  // rename runs only if the engine's write succeeded, so until then the target is untouched. A
  // failed rename sets no reason, and the general message covers it.
  if (!engine_->Write(*model, settings_, temp, xml, &why) || std::rename(temp.c_str(), file.c_str()) != 0) {
    std::remove(temp.c_str());
    Failure(why.empty() ? "The file " + file + " could not be written." : why);
    return 0;
  }
  // Only an EDI write over the loaded path brings that file level with the model. After an XML
  // write or a save under another name a set flag stays, so SendCurrent still sends the model and
  // not the old file.
  if (!xml && file == model->path) loaded_.model->changed = false;
  return 1;
}

bool EdiDocument::SendCurrent(const SendSettings& settings, std::string* why) {
  RefuseWhileLoading();
  const DocumentModel* model = loaded_.model.get();
  if (!model || model->segments.empty()) {
    *why = "There is no EDI file to send.";
    return false;
  }
  // With no change to the model, the file on disk is sent as it stands and nothing is written.
  if (!model->changed) return engine_->Send(model->path, settings, why);
  // A changed file goes out under its own name from a private folder.
  std::string folder = TempPath() + "tolvex-doc-XXXXXX";
  // mkdtemp replaces the X characters in place, so folder then holds the real name, and it creates
  // the folder with access for the owner alone.
  if (!mkdtemp(folder.data())) {
    *why = "No temporary folder could be made for the send.";
    return false;
  }
  const std::string file = EnsureTrailingSlash(folder) + FileNameOf(model->path);
  // The send runs only after a successful write, and why is filled by the step that failed. The
  // changed flag stays set, since the file at model->path still has the old content.
  bool ok = engine_->Write(*model, settings_, file, false, why) && engine_->Send(file, settings, why);
  // The file goes first, as rmdir removes only an empty folder. Both calls also run when the write
  // or send returned false.
  std::remove(file.c_str());
  rmdir(folder.c_str());
  return ok;
}

SenderObject::SenderObject(EdiDocument* document)
    : ServedObject(Map()), documentRef_(static_cast<Dispatch*>(document)), document_(document) {}

const ole::DispatchMap& SenderObject::Map() {
  using S = SenderObject;
  static const ole::DispatchMap map = DispatchMapBuilder<S>()
                                          .Method(kSenderSettings, "Settings", &S::Settings)
                                          .Method(kSenderSend, "Send", &S::Send)
                                          .Build();
  return map;
}

// The reason for a failure reaches the client as an event of the document, not of the sender.
// During a load SendCurrent throws instead, and the exception passes through.
int32_t SenderObject::Send() {
  std::string why;
  if (document_->SendCurrent(settings_->applied, &why)) return 1;
  document_->Failure(why);
  return 0;
}

const ole::DispatchMap& EdiDocument::Map() {
  using D = EdiDocument;
  // Makes the getter and setter for one terminator from a pointer to its field.
  auto terminator = [](std::string D::*field) {
    return std::make_pair([field](D& d) { return d.*field; }, [field](D& d, const std::string& v) { d.*field = v; });
  };
  static const auto release = terminator(&D::release_);
  static const auto segment = terminator(&D::segment_);
  static const auto element = terminator(&D::element_);
  static const auto component = terminator(&D::component_);
  // Item and Option take an index, so one id serves several values. Sender makes a new object on
  // each call, whereas Reference, Comments and SyntaxLevels give the document's own.
  static const ole::DispatchMap map =
      DispatchMapBuilder<D>({kDocumentIid})
          .Method(kDocLoad, "Load", &D::Load)
          .Method(kDocUseGuideline, "UseGuideline", &D::UseGuideline)
          .Property(kDocInfo, "Item", &D::GetInfo, &D::SetInfo)
          .Property(kDocOption, "Option", &D::GetOption, &D::SetOption)
          .Method(kDocWrite, "Write", &D::Write)
          .Property(kDocReleaseIndicator, "ReleaseIndicator", release.first, release.second)
          .Property(kDocSegmentTerminator, "SegmentTerminator", segment.first, segment.second)
          .Property(kDocElementTerminator, "ElementTerminator", element.first, element.second)
          .Property(kDocComponentTerminator, "ComponentTerminator", component.first, component.second)
          .PropertyGet(kDocFirstSegment, "FirstSegment", &D::FirstSegment)
          .Method(kDocBeforeLoad, "BeforeLoad", &D::BeforeLoad)
          .Method(kDocReference, "Reference", [](D& d) { return ComPtr<Dispatch>(d.reference_.get()); })
          .Method(kDocSender, "Sender", [](D& d) { return ComPtr<Dispatch>(ole::MakeObject<SenderObject>(&d).get()); })
          .PropertyGet(kDocNextSegment, "NextSegment", &D::NextSegment)
          .Property(
              kDocCaller, "Caller", [](D& d) { return d.caller_; }, [](D& d, int32_t v) { d.caller_ = v; })
          .Method(kDocSegmentByIndex, "SegmentByIndex", &D::SegmentByIndex)
          .Method(kDocComments, "Comments", [](D& d) { return ComPtr<Dispatch>(d.comments_.get()); })
          .Method(kDocSyntaxLevels, "SyntaxLevels", [](D& d) { return ComPtr<Dispatch>(d.levels_.get()); })
          .Build();
  return map;
}

// The folder component: get 4[6] is the library's folder.
class FolderComponent : public ServedObject {
 public:
  FolderComponent() : ServedObject(Map()) {}
  static const ole::DispatchMap& Map() {
    static const ole::DispatchMap map =
        DispatchMapBuilder<FolderComponent>()
            .PropertyGet(kDocInfo, "Item",
                         [](FolderComponent&, int16_t index) {
                           // Answers to the same id and index as the document, so a client can
                           // read the folder without creating a document. Any other index gives an
                           // empty Variant.
                           return index == kInfoFolder ? Variant(LibraryFolder()) : Variant();
                         })
            .Build();
    return map;
  }
};

}  // namespace

// The returned pointer takes its own reference before the temporary from MakeObject lets go, so
// the object survives the return.
ComPtr<ole::Unknown> MakeDocument() { return ComPtr<ole::Unknown>(ole::MakeObject<EdiDocument>().get()); }
ComPtr<ole::Unknown> MakeFolderComponent() { return ComPtr<ole::Unknown>(ole::MakeObject<FolderComponent>().get()); }

}  // namespace tolvex::document
