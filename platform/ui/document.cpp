/*
 * Keeps documents, their views and the templates that create and own them. OpenDocumentFile makes
 * the document first, then its frame, then fills it from a path or as new, and only then lets the
 * views draw their first state. Views and documents point at each other, and whichever goes first
 * clears the other's link. A document ends in RemoveDocument, which takes it out of the template's
 * list and then destroys it.
 */
#include "platform/ui/document.h"

#include <algorithm>
#include <fstream>

#include "platform/ui/app.h"
#include "platform/ui/frames.h"

namespace tolvex::ui {

View::~View() {
  if (document_) document_->RemoveView(this);
}

Document::Document() { OnCommand(ID_FILE_CLOSE, [this] { OnFileClose(); }); }

void Document::OnFileClose() {
  for (MDIChildWnd* f : frames()) f->CloseWithoutAsking();
}

Document::~Document() {
  // Views can outlive the document; without this their destructor would call RemoveView on a dead
  // object.
  for (View* v : views_) v->document_ = nullptr;
}

void Document::SetPathName(const std::string& path, bool addToRecent) {
  path_ = path;
  const size_t slash = path.find_last_of('/');
  // "/data/a.txt" gives the title "a.txt"; a path without a slash is used whole.
  SetTitle(slash == std::string::npos ? path : path.substr(slash + 1));
  if (addToRecent && Application::Instance()) Application::Instance()->AddToRecentFileList(path);
}

void Document::SetTitle(const std::string& title) {
  title_ = title;
  for (MDIChildWnd* f : frames()) f->setWindowTitle(QString::fromStdString(title));
}

bool Document::OnNewDocument() {
  modified_ = false;
  return true;
}

bool Document::OnOpenDocument(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  modified_ = false;
  return in.good();
}

bool Document::OnSaveDocument(const std::string&) { return false; }

bool Document::CanCloseFrame(MDIChildWnd*) { return true; }

void Document::AddView(View* view) {
  if (std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->document_ = this;
}

void Document::RemoveView(View* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
  view->document_ = nullptr;
}

void Document::UpdateAllViews(View* sender, int64_t hint) {
  // Loops over a copy, so a view may add or remove views during OnUpdate without upsetting the
  // iteration.
  for (View* v : std::vector<View*>(views_)) {
    if (v != sender) v->OnUpdate(sender, hint);
  }
}

std::vector<MDIChildWnd*> Document::frames() const {
  std::vector<MDIChildWnd*> out;
  Application* app = Application::Instance();
  auto* main = app ? dynamic_cast<MDIFrameWnd*>(app->mainWnd()) : nullptr;
  if (!main) return out;
  for (MDIChildWnd* c : main->children()) {
    if (c->document() == this) out.push_back(c);
  }
  return out;
}

DocTemplate::DocTemplate(uint32_t resourceId, std::string docString, TemplateFactories factories,
                         std::vector<MenuSpec> menu)
    : resourceId_(resourceId), docString_(std::move(docString)), factories_(std::move(factories)),
      menu_(std::move(menu)) {}

DocTemplate::~DocTemplate() = default;

// Walks the fields between line feeds. In "\nUntitled\nReport", index 1 gives "Untitled", while
// index 0 is empty and so returns false, as does an index past the last field.
bool DocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
  out.clear();
  size_t start = 0;
  for (int32_t i = 0;; ++i) {
    const size_t end = docString_.find('\n', start);
    if (i == static_cast<int32_t>(index)) {
      out = docString_.substr(start, end == std::string::npos ? std::string::npos : end - start);
      return !out.empty();
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

Document* DocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
  std::unique_ptr<Document> owned = factories_.document();
  Document* doc = owned.get();
  doc->template_ = this;
  // The template owns the document before the frame factory runs, so each failure below can undo
  // the work through RemoveDocument.
  documents_.push_back(std::move(owned));
  MDIChildWnd* frame = factories_.frame ? factories_.frame(doc) : nullptr;
  if (factories_.frame && !frame) {
    RemoveDocument(doc);
    return nullptr;
  }
  if (path.empty()) {
    std::string name;
    GetDocString(name, DocStringIndex::docName);
    doc->SetTitle(name + std::to_string(++untitledCount_));
    if (!doc->OnNewDocument()) {
      if (frame) frame->CloseWithoutAsking();
      RemoveDocument(doc);
      return nullptr;
    }
  } else {
    if (!doc->OnOpenDocument(path)) {
      if (frame) frame->CloseWithoutAsking();
      RemoveDocument(doc);
      return nullptr;
    }
    // Set only after a successful open, so a path that failed does not reach the recent files.
    doc->SetPathName(path);
  }
  if (frame) {
    for (View* v : frame->frameViews()) v->OnInitialUpdate();
    if (makeVisible) frame->ActivateFrame();
  }
  return doc;
}

Document* DocTemplate::GetDocument(size_t index) const {
  return index < documents_.size() ? documents_[index].get() : nullptr;
}

void DocTemplate::CloseAllDocuments() {
  // Works on a copied list, because RemoveDocument erases from documents_ during the loop.
  for (Document* d : [this] {
         std::vector<Document*> all;
         for (auto& p : documents_) all.push_back(p.get());
         return all;
       }()) {
    for (MDIChildWnd* f : d->frames()) f->CloseWithoutAsking();
    RemoveDocument(d);
  }
}

// Only compares addresses until it finds a match, so a second request for a document already
// removed, such as a deferred one from a closed frame, does nothing.
void DocTemplate::RemoveDocument(Document* document) {
  auto it = std::find_if(documents_.begin(), documents_.end(), [document](auto& p) { return p.get() == document; });
  if (it == documents_.end()) return;
  // Taken out of the list before OnCloseDocument runs, so a nested call from there finds nothing
  // and cannot delete it twice.
  std::unique_ptr<Document> gone = std::move(*it);
  documents_.erase(it);
  gone->OnCloseDocument();
}

}  // namespace tolvex::ui
