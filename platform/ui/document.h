#pragma once
// Documents, their views and the document templates that make them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/commands.h"

class QWidget;

namespace tolvex::ui {

class Document;
class DocTemplate;
class MDIChildWnd;

class View : public CmdTarget {
 public:
  ~View() override;
  Document* GetDocument() const { return document_; }
  // The view's window.
  virtual QWidget* widget() = 0;
  virtual void OnInitialUpdate() {}
  virtual void OnUpdate(View* /*sender*/, int64_t /*hint*/) {}

 private:
  friend class Document;
  Document* document_ = nullptr;
};

class Document : public CmdTarget {
 public:
  Document();
  ~Document() override;

  const std::string& GetPathName() const { return path_; }
  // Sets the path and the title (the file name); adds it to the recent files.
  virtual void SetPathName(const std::string& path, bool addToRecent = true);
  const std::string& GetTitle() const { return title_; }
  void SetTitle(const std::string& title);
  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }

  virtual bool OnNewDocument();
  // The framework's open: fails when the file cannot be opened for reading.
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  // Whether a frame of this document may close.
  virtual bool CanCloseFrame(MDIChildWnd* frame);
  virtual void OnCloseDocument() {}
  // File Close: the document's frames close without asking.
  void OnFileClose();

  void AddView(View* view);
  void RemoveView(View* view);
  const std::vector<View*>& views() const { return views_; }
  void UpdateAllViews(View* sender, int64_t hint = 0);
  // The frames that show this document.
  std::vector<MDIChildWnd*> frames() const;

  DocTemplate* GetDocTemplate() const { return template_; }

 private:
  friend class DocTemplate;
  DocTemplate* template_ = nullptr;
  std::string path_;
  std::string title_;
  bool modified_ = false;
  std::vector<View*> views_;
};

// A template's seven fields ("\nUntitled\nSEF Document\n...").
enum class DocStringIndex : int32_t {
  windowTitle = 0,
  docName,
  fileNewName,
  filterName,
  filterExt,
  regFileTypeId,
  regFileTypeName,
};

struct TemplateFactories {
  std::function<std::unique_ptr<Document>()> document;
  // Makes the child frame with its views for a document.
  std::function<MDIChildWnd*(Document*)> frame;
};

class DocTemplate : public CmdTarget {
 public:
  DocTemplate(uint32_t resourceId, std::string docString, TemplateFactories factories, std::vector<MenuSpec> menu = {});
  ~DocTemplate() override;

  uint32_t resourceId() const { return resourceId_; }
  bool GetDocString(std::string& out, DocStringIndex index) const;
  const std::vector<MenuSpec>& menu() const { return menu_; }
  // The menu shared by the template's windows, for a program that edits it
  // (the frame redraws its bar after).
  std::vector<MenuSpec>& MutableMenu() { return menu_; }

  // A new document with its frame: opened from the path, or new when the
  // path is empty. Null on failure (the document is gone again).
  Document* OpenDocumentFile(const std::string& path, bool makeVisible = true);
  size_t GetDocumentCount() const { return documents_.size(); }
  Document* GetDocument(size_t index) const;
  // Closes every document of the template without asking.
  void CloseAllDocuments();
  // Called when a document's last frame has closed: the document goes.
  void RemoveDocument(Document* document);

 private:
  uint32_t resourceId_;
  std::string docString_;
  TemplateFactories factories_;
  std::vector<MenuSpec> menu_;
  std::vector<std::unique_ptr<Document>> documents_;
  uint32_t untitledCount_ = 0;
};

}  // namespace tolvex::ui
