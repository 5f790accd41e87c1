#pragma once
// The editor's application in the test process: virtual clock, scripted
// message boxes and file dialogs, a registry of the test binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/Korvantide/KorvantideApp.h"
#include "editor/Korvantide/KorvantideDoc.h"
#include "editor/Korvantide/KorvantideFrame.h"
#include "editor/Korvantide/MainFrame.h"
#include "platform/ui/dialog.h"
#include "platform/ui/document.h"
#include "platform/ui/hooks.h"
#include "platform/ui/testing/ui_test.h"

namespace tolvex::korvantide::testing {

inline const std::string kGuideline = std::string(TOLVEX_CORPUS) + "/sef/pyx12/997.4010.sef";
inline const std::string kBigGuideline = std::string(TOLVEX_CORPUS) + "/sef/eidx/Aps4010x.sef";

// A scripted user while it lives: message boxes, file dialogs and modal
// dialogs answered by script, time on a virtual clock.
class ScriptedUser {
 public:
  ScriptedUser() {
    auto clock = std::make_unique<ui::VirtualClock>();
    clock_ = clock.get();
    oldClock_ = ui::ReplaceClock(std::move(clock));
    auto hooks = std::make_unique<ui::ScriptedHooks>();
    hooks_ = hooks.get();
    oldHooks_ = ui::ReplaceHooks(std::move(hooks));
  }
  ~ScriptedUser() {
    ui::ReplaceHooks(std::move(oldHooks_));
    ui::ReplaceClock(std::move(oldClock_));
  }
  ui::VirtualClock* clock() const { return clock_; }
  ui::ScriptedHooks* hooks() const { return hooks_; }

 private:
  ui::VirtualClock* clock_ = nullptr;
  ui::ScriptedHooks* hooks_ = nullptr;
  std::unique_ptr<ui::Clock> oldClock_;
  std::unique_ptr<ui::UserHooks> oldHooks_;
};

// Runs fn on the next modal dialog once it is shown.
inline void OnNextModalDialog(std::function<void(ui::Dialog*)> fn) {
  QTimer::singleShot(0, qApp, [fn] {
    ui::testing::WaitFor([] { return QApplication::activeModalWidget() != nullptr; });
    fn(dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget()));
  });
}

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = std::make_unique<ScriptedUser>();
    clock_ = user_->clock();
    hooks_ = user_->hooks();
  }
  void TearDown() override {
    app_.reset();
    EXPECT_TRUE(hooks_->unexpected().empty()) << hooks_->unexpected().front();
    user_.reset();
  }
  // Starts the program with its arguments; InitInstance's answer.
  bool Start(std::vector<std::string> args) {
    app_ = std::make_unique<CKorvantideApp>();
    app_->SetArguments(std::move(args));
    app_->SetProgramPath("/opt/tolvex/bin/Korvantide");
    return app_->InitInstance();
  }
  // Lets the splash time pass and runs the idle check.
  void PassSplash() {
    clock_->Advance(kSplashMs);
    app_->RunIdle();
  }
  // Runs fn on the next modal dialog once it is shown.
  static void OnNextModal(std::function<void(ui::Dialog*)> fn) { OnNextModalDialog(std::move(fn)); }
  CKorvantideDoc* FirstGuideline() const {
    ui::DocTemplate* t = nullptr;
    app_->GetGuidelineTemplate(&t);
    return t ? dynamic_cast<CKorvantideDoc*>(t->GetDocument(0)) : nullptr;
  }
  std::string TempDir() const { return getenv("TOLVEX_TEST_TMP"); }

  ui::VirtualClock* clock_ = nullptr;
  ui::ScriptedHooks* hooks_ = nullptr;
  std::unique_ptr<CKorvantideApp> app_;

 private:
  std::unique_ptr<ScriptedUser> user_;
};

}  // namespace tolvex::korvantide::testing
