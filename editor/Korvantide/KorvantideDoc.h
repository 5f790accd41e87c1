#pragma once
// The guideline document: owns the object model's engine of one SEF file,
// imports it and has the tree built, saves it through a temporary file and
// decides whether its frame may close.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "editor/SefCore_Global/NotificationSink.h"
#include "platform/ui/document.h"

namespace tolvex::editor {
class CManager;
class CoSefEngine;
}  // namespace tolvex::editor

namespace tolvex::korvantide {

class CKorvantideFrame;
class CKorvantideView;
class CSefTreeDetail;
class CSefTreeDetail2;
class CSefTreeDetail3;
class CTypeSefPrintItem;

inline constexpr int32_t kDefaultPageWidth = 850;
inline constexpr int32_t kDefaultPageHeight = 1100;
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005u);

// The document side of printing: the print objects the printable views page.
class CTypeDocumentPrintObj : public ui::Document {
 public:
  ~CTypeDocumentPrintObj() override;
  virtual void OnShowPage(int32_t page) = 0;

  bool SetPrintObject(CTypeSefPrintItem* object, bool add);
  void AddPrintObject(CTypeSefPrintItem* object);
  CTypeSefPrintItem* GetPrintObject(int32_t key) const;
  void ClearPrintObjects() { printObjects_.clear(); }
  size_t PrintObjectCount() const { return printObjects_.size(); }

  editor::CoSefEngine* GetSefEngine() const { return engine_; }
  int32_t pageWidth() const { return pageWidth_; }
  int32_t pageHeight() const { return pageHeight_; }

 protected:
  editor::CoSefEngine* engine_ = nullptr;

 private:
  int32_t pageWidth_ = kDefaultPageWidth;
  int32_t pageHeight_ = kDefaultPageHeight;
  std::map<int32_t, CTypeSefPrintItem*> printObjects_;
};

class CKorvantideDoc : public CTypeDocumentPrintObj, public editor::CNotificationSink {
 public:
  CKorvantideDoc();
  ~CKorvantideDoc() override;
  // The manager the engines of every document use (the application's).
  static void SetManager(editor::CManager* manager);

  void OnShowPage(int32_t) override {}
  bool OnOpenDocument(const std::string& path) override;
  bool CanCloseFrame(ui::MDIChildWnd* frame) override;

  int32_t ImportGuideline();
  int32_t SaveGuideline(const std::string& target, const std::string& current);
  void OnFileSave();
  void OnFileSaveAs();
  void OnUpdateFileCommands(ui::CmdUI* ui);
  void OnUpdateFileOpen(ui::CmdUI* ui);
  void PrepareClose(ui::MDIChildWnd* frame);
  void CloseGuideline();
  // Both paths name the same existing file.
  static bool IsSameFile(const std::string& a, const std::string& b);

  void SetFrame(CKorvantideFrame* frame) { frame_ = frame; }
  CKorvantideFrame* GetFrame() const { return frame_; }
  CKorvantideView* GetTreeView() const;
  void SetMessageList(CSefTreeDetail* list) { messages_ = list; }
  CSefTreeDetail* GetMessageList() const { return messages_; }
  void SetSecondList(CSefTreeDetail2* list) { second_ = list; }
  void SetThirdList(CSefTreeDetail3* list) { third_ = list; }
  bool IsLoaded() const { return loaded_; }
  // The last save's result (tests and the close question).
  int32_t LastSaveResult() const { return lastSave_; }

  // The model's notices: progress into the frame, messages into the list.
  void ProgressStart(int32_t pane) override;
  void ProgressStep(int32_t pane) override;
  void ProgressComplete(int32_t pane) override;
  void AddMessage(int32_t severity, const std::string& text) override;

 private:
  std::unique_ptr<editor::CoSefEngine> owned_;
  CKorvantideFrame* frame_ = nullptr;
  bool loaded_ = false;
  CSefTreeDetail* messages_ = nullptr;
  CSefTreeDetail2* second_ = nullptr;
  CSefTreeDetail3* third_ = nullptr;
  int32_t lastSave_ = 0;
};

}  // namespace tolvex::korvantide
