/*
 * Holds one opened SEF file and drives the engine that reads and writes it, along with the tree
 * view, messages and frame that show it. OnOpenDocument only creates the engine; ImportGuideline
 * reads the file, builds the tree and sets loaded_, on which saving and the close question depend.
 * A save goes from the engine to a temporary file, then to a staged copy beside the target, then
 * by rename over the target. The manager is shared by the documents and must be set before a file
 * is opened.
 */
#include "editor/Korvantide/KorvantideDoc.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "editor/Korvantide/KorvantideFrame.h"
#include "editor/Korvantide/KorvantideIds.h"
#include "editor/Korvantide/KorvantideView.h"
#include "editor/Korvantide/MainFrame.h"
#include "editor/Korvantide/SefTreeDetail.h"
#include "editor/SefCore_Global/SefEngine.h"
#include "editor/tree/TypeSefPrintItem.h"
#include "platform/base/text.h"
#include "platform/fs/file.h"
#include "platform/module/module.h"
#include "platform/ole/dispatch.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

// Engine options the document sets (1 on, 4 off).
constexpr int16_t kOptionOne = 1;
constexpr int16_t kOptionFour = 4;

constexpr ui::CommandEntry<CKorvantideDoc> kCommands[] = {
    {ui::ID_FILE_SAVE, &CKorvantideDoc::OnFileSave},
    {ui::ID_FILE_SAVE_AS, &CKorvantideDoc::OnFileSaveAs},
};
constexpr ui::UpdateEntry<CKorvantideDoc> kUpdates[] = {
    {ui::ID_FILE_SAVE, &CKorvantideDoc::OnUpdateFileCommands},
    {ui::ID_FILE_SAVE_AS, &CKorvantideDoc::OnUpdateFileCommands},
    {ui::ID_FILE_CLOSE, &CKorvantideDoc::OnUpdateFileCommands},
    {ui::ID_FILE_OPEN, &CKorvantideDoc::OnUpdateFileOpen},
};

// Borrowed from the application, not owned; it must outlive the engines created with it.
editor::CManager* g_manager = nullptr;

std::string SystemText(int error) { return strerror(error); }

// Writes the whole source into a new file beside the target and renames it
// over the target: the target is replaced only by a complete, flushed copy.
// 0, or the errno of the failure.
int ReplaceWithCopy(const std::string& source, const std::string& target) {
  // A rename needs rights on the folder only, so without this check a read-only target would be
  // replaced.
  if (access(target.c_str(), F_OK) == 0 && access(target.c_str(), W_OK) != 0) return errno ? errno : EACCES;
  std::string data;
  int cause = 0;
  if (!ReadWholeFile(source, data, &cause)) return EIO;
  // The staged file must lie in the target's own folder, because rename works only within one file
  // system.
  std::string folder = FolderOf(target);
  if (folder.empty()) folder = "./";
  const std::string staged = TempFileName(folder, "Del");
  if (staged.empty()) return errno ? errno : EACCES;
  // Opened without O_CREAT: TempFileName must already have made the file.
  const int fd = open(staged.c_str(), O_WRONLY | O_TRUNC);
  int error = fd < 0 ? errno : 0;
  size_t done = 0;
  // One write may take only part of the data. Of 10000 bytes, 4096 may go first; the next call
  // then starts at 4096 with 5904 left. An interrupted call is repeated.
  while (!error && done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (!error && fsync(fd) != 0) error = errno;
  if (fd >= 0 && close(fd) != 0 && !error) error = errno;
  // The saved file keeps the target's mode (a new one the usual 0666 less umask).
  struct stat st {};
  mode_t mode = 0;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, so it is set to 0 and put straight back. A mask of
    // 022 gives a new file the mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (!error && chmod(staged.c_str(), mode) != 0) error = errno;
  if (!error && rename(staged.c_str(), target.c_str()) != 0) error = errno;
  if (error) unlink(staged.c_str());
  return error;
}

}  // namespace

CTypeDocumentPrintObj::~CTypeDocumentPrintObj() = default;

// Starts a new print list. The children are built even when add is false and the list stays empty.
bool CTypeDocumentPrintObj::SetPrintObject(CTypeSefPrintItem* object, bool add) {
  if (!object) {
    ui::AfxMessageBox("Nothing to print.");
    return false;
  }
  printObjects_.clear();
  if (add) AddPrintObject(object);
  object->BuildPrintChildren();
  return true;
}

void CTypeDocumentPrintObj::AddPrintObject(CTypeSefPrintItem* object) {
  // The current size serves as the next key, so after a clear the keys run 0, 1, 2 and so on.
  printObjects_[static_cast<int32_t>(printObjects_.size())] = object;
}

CTypeSefPrintItem* CTypeDocumentPrintObj::GetPrintObject(int32_t key) const {
  auto it = printObjects_.find(key);
  return it == printObjects_.end() ? nullptr : it->second;
}

void CKorvantideDoc::SetManager(editor::CManager* manager) { g_manager = manager; }

CKorvantideDoc::CKorvantideDoc() {
  BindCommands<CKorvantideDoc>(this, kCommands);
  BindUpdates<CKorvantideDoc>(this, kUpdates);
}

CKorvantideDoc::~CKorvantideDoc() {
  engine_ = nullptr;
  owned_.reset();
}

bool CKorvantideDoc::OnOpenDocument(const std::string& path) {
  if (!Document::OnOpenDocument(path)) return false;
  owned_ = std::make_unique<editor::CoSefEngine>(this, g_manager);
  engine_ = owned_.get();
  engine_->SetOption(kOptionOne, 1);
  engine_->SetOption(kOptionFour, 0);
  return true;
}

// If several tree views are attached, the last one is returned; if none is, null.
CKorvantideView* CKorvantideDoc::GetTreeView() const {
  CKorvantideView* found = nullptr;
  for (ui::View* v : views()) {
    if (auto* tree = dynamic_cast<CKorvantideView*>(v)) found = tree;
  }
  return found;
}

int32_t CKorvantideDoc::ImportGuideline() {
  int32_t result = E_FAIL;
  try {
    result = engine_ ? engine_->Import(GetPathName()) : E_FAIL;
    if (result < 0) {
      ui::AfxMessageBox(Format("Failed to import Standard Exchange Format file: %s", GetPathName()));
    } else {
      ClearPrintObjects();
      // A non-negative result alone does not mean loaded: the tree must be built too, or loaded_
      // stays as it was.
      if (CKorvantideView* view = GetTreeView(); view && view->BuildTree()) {
        UpdateAllViews(nullptr);
        loaded_ = true;
      }
    }
  } catch (const ole::OleException& e) {
    // The cast through uint32_t stops a negative code from being sign-extended in a 64-bit long:
    // E_FAIL prints as 80004005, without leading f digits.
    ui::AfxMessageBox(Format("OLE Exception. SCODE: %08lx.", static_cast<long>(static_cast<uint32_t>(e.scode()))));
    return E_FAIL;
  } catch (const ole::DispatchException& e) {
    ui::AfxMessageBox(Format("General Exception. Description: \"%s\".", e.description()));
    return E_FAIL;
  } catch (...) {
    ui::AfxMessageBox(Format("General Exception Encountered.  Bad file format: %s", GetPathName()));
    return E_FAIL;
  }
  CMainFrame::CascadeIfSeveral();
  return result;
}

// Each exit stores its result in lastSave_ as well, since OnFileSave returns nothing and
// CanCloseFrame needs to know the outcome. The target is not touched until the engine has written
// its temporary file completely.
int32_t CKorvantideDoc::SaveGuideline(const std::string& target, const std::string& current) {
  const std::string folder = TempPath();
  struct stat st {};
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    ui::AfxMessageBox("System Error: Failed to create temporary workspace (Path).");
    return lastSave_ = E_FAIL;
  }
  const std::string temp = TempFileName(folder, "Del");
  if (temp.empty()) {
    ui::AfxMessageBox("System Error: Failed to create temporary workspace (File).");
    return lastSave_ = E_FAIL;
  }
  if (FILE* f = fopen(temp.c_str(), "wb"); !f || fclose(f) != 0) {
    ui::AfxMessageBox("System Error: Failed to create temporary workspace (Open).");
    unlink(temp.c_str());
    return lastSave_ = E_FAIL;
  }
  if (messages_) messages_->AddMessage(kSystem, Format("Saving SEF file to %s", target));
  const int32_t result = engine_ ? engine_->SaveToFile(temp) : E_FAIL;
  if (result < 0) {
    ui::AfxMessageBox(Format("Failed to save SEF file to %s", target));
    unlink(temp.c_str());
    return lastSave_ = result;
  }
  if (const int error = ReplaceWithCopy(temp, target); error != 0) {
    ui::AfxMessageBox(Format("Failed to save SEF file to %s.  %s", target, SystemText(error)));
    unlink(temp.c_str());
    return lastSave_ = E_FAIL;
  }
  // Only a save over the document's own file clears the modified mark; a copy saved elsewhere
  // leaves it set. The test comes after the replacement, when the target is sure to exist.
  if (IsSameFile(target, current)) {
    if (CKorvantideView* view = GetTreeView()) view->ClearModified();
  }
  if (messages_) messages_->AddMessage(kSystem, Format("Successfully saved SEF file to %s", target));
  unlink(temp.c_str());
  return lastSave_ = result;
}

void CKorvantideDoc::OnFileSave() { SaveGuideline(GetPathName(), GetPathName()); }

void CKorvantideDoc::OnFileSaveAs() {
  ui::FileDialogRequest request;
  request.save = true;
  request.title = "Save File As";
  request.filters = {{"SEF Files (*.sef)", "*.sef"}, {"All Files (*.*)", "*.*"}};
  request.defaultExtension = "sef";
  request.askOverwrite = true;
  request.pathMustExist = true;
  const ui::FileDialogAnswer answer = ui::RunFileDialog(frame_, request);
  if (answer.ok) {
    SaveGuideline(answer.path, GetPathName());
  } else if (answer.errorCode != 0) {
    ui::AfxMessageBox(Format("Common dialog error! (%x)", answer.errorCode));
  }
}

void CKorvantideDoc::OnUpdateFileCommands(ui::CmdUI* ui) {
  const CKorvantideView* view = GetTreeView();
  ui->Enable(loaded_ && !(view && view->IsBuilding()));
}

void CKorvantideDoc::OnUpdateFileOpen(ui::CmdUI* ui) {
  const CKorvantideView* view = GetTreeView();
  ui->Enable(!(view && view->IsBuilding()));
}

// Refuses while the tree is being built. A document that is not loaded closes at once, and an
// unmodified one without a question. On a change, Cancel keeps the window, Yes saves first, and No
// discards the change.
bool CKorvantideDoc::CanCloseFrame(ui::MDIChildWnd* frame) {
  CKorvantideView* view = GetTreeView();
  if (view && view->IsBuilding()) return false;
  if (!loaded_) return true;
  if (!view || !view->IsModified()) {
    PrepareClose(frame);
    return true;
  }
  std::string question = LoadString(nullptr, IDS_DOCUMENT_CHANGED).value_or("");
  switch (ui::AfxMessageBox(question, ui::MB_YESNOCANCEL | ui::MB_ICONINFORMATION)) {
    case ui::IDCANCEL: return false;
    case ui::IDYES:
      OnFileSave();
      // A failed save keeps the window (its message said why).
      if (lastSave_ < 0) return false;
      PrepareClose(frame);
      return true;
    default: PrepareClose(frame); return true;
  }
}

void CKorvantideDoc::PrepareClose(ui::MDIChildWnd* frame) {
  // The close item goes first, so that it cannot be chosen again while the tree is being emptied.
  if (frame) frame->RemoveSystemMenuClose();
  CloseGuideline();
}

void CKorvantideDoc::CloseGuideline() {
  CKorvantideView* view = GetTreeView();
  if (view && view->IsBuilding()) return;
  if (messages_) {
    messages_->ClearMessages();
    messages_->AddMessage(kSystem, "Closing ... Please wait.");
    messages_->AddMessage(kSystem, "Closing ... Clearing list.");
  }
  if (view) view->DeleteAllNodes();
  if (messages_) messages_->AddMessage(kSystem, "Closing ... SEF component.");
  if (view) view->ResetNodeMap();
  if (messages_) messages_->ClearMessages();
  // Cleared last; from now on the save commands are disabled and CanCloseFrame lets the frame go
  // without asking.
  loaded_ = false;
}

// Compares resolved paths, so "./a.sef" and "a.sef" match, as does a symbolic link to the file. A
// path that does not exist cannot be resolved and counts as different.
bool CKorvantideDoc::IsSameFile(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path pa = std::filesystem::canonical(a, ea);
  const std::filesystem::path pb = std::filesystem::canonical(b, eb);
  if (ea || eb) return false;
  return pa == pb;
}

void CKorvantideDoc::ProgressStart(int32_t pane) {
  if (frame_) frame_->ProgressStart(pane);
}

void CKorvantideDoc::ProgressStep(int32_t pane) {
  if (!frame_) return;
  const ProgressTaskRecord* top = frame_->TopTask();
  // A step counts only if the pane's task is on top: a value of 4 becomes 5, while a step for a
  // task lower down is ignored.
  if (top && top->taskId == pane) frame_->ProgressUpdate(pane, top->value + 1);
}

void CKorvantideDoc::ProgressComplete(int32_t pane) {
  if (frame_) frame_->ProgressComplete(pane);
}

void CKorvantideDoc::AddMessage(int32_t severity, const std::string& text) {
  if (messages_) messages_->AddMessage(severity, text);
}

}  // namespace tolvex::korvantide
