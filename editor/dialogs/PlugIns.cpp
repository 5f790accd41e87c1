/*
 * Runs a code generator over a SEF file and shows its progress in the frame. RunSourceCodeMaker
 * creates the generator, connects the sink to its events, hands over the paths, collects the
 * options into a list, lets the user edit them and writes them back before calling Generate.
 * Meanwhile the sink turns the generator's events into calls on the frame's progress. GeneratorRun
 * ties driver and sink together, so that they are released in a fixed order even when a dispatch
 * call throws.
 */
#include "editor/dialogs/PlugIns.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "editor/Korvantide/TypeMDIChildProgress.h"
#include "editor/dialogs/SrcMakerOptions.h"
#include "platform/base/text.h"
#include "platform/ole/classes.h"
#include "platform/ui/hooks.h"

namespace tolvex::korvantide {
namespace {

constexpr const char* kFailedToLoad = "Failed to load Plug-In server '%s'.";
constexpr const char* kFailedToGenerate = "Failed to generate source code.";
// The output proposed beside the SEF file.
constexpr const char* kProposedOutputSuffix = ".TXT";
constexpr int32_t kProgressDone = 100;

// The generator and the sink of one run, let go in this order on every way out.
class GeneratorRun {
 public:
  GeneratorRun() : sink_(ole::MakeObject<CSinkSrcMaker>()) {}
  ~GeneratorRun() { End(); }
  GeneratorRun(const GeneratorRun&) = delete;
  GeneratorRun& operator=(const GeneratorRun&) = delete;
  CSrcMakerDriver& driver() { return driver_; }
  CSinkSrcMaker& sink() { return *sink_; }
  // Events are cut off while the generator is still held, then the driver lets go of it, and last
  // come the libraries, which can be unloaded only when nothing uses them. The flag makes the
  // destructor's call do nothing after an explicit End.
  void End() {
    if (ended_) return;
    ended_ = true;
    sink_->Disconnect();
    driver_.ReleaseDispatch();
    ole::FreeUnusedLibraries();
  }

 private:
  CSrcMakerDriver driver_;
  ole::ComPtr<CSinkSrcMaker> sink_;
  bool ended_ = false;
};

// The leading decimal number of a text (0 when there is none).
int32_t DecimalCount(const std::string& text) {
  // "12 items" gives 12; text without a number and negative numbers give 0, so the option loop
  // does not run.
  const long n = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int32_t>(std::clamp<long>(n, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CSinkSrcMaker::CSinkSrcMaker() : AutoObject(Map()) {}

CSinkSrcMaker::~CSinkSrcMaker() { Disconnect(); }

const ole::DispatchMap& CSinkSrcMaker::Map() {
  // Built once, on first use, and shared by all sinks. The two notify events are accepted with
  // their arguments and ignored.
  static const ole::DispatchMap map =
      ole::DispatchMapBuilder<CSinkSrcMaker>({kSrcMakerEventsIid})
          .Method(kEventNotify, "EventNotify", [](CSinkSrcMaker&, int32_t, int32_t, const std::string&) {})
          .Method(kEventProgressStart, "ProgressStart", &CSinkSrcMaker::ProgressStart)
          .Method(kEventProgressUpdate, "ProgressUpdate", &CSinkSrcMaker::ProgressUpdate)
          .Method(kEventProgressComplete, "ProgressComplete", &CSinkSrcMaker::ProgressComplete)
          .Method(kEventNotifyInfo, "EventNotify_Info", [](CSinkSrcMaker&, int32_t, int32_t, const std::string&) {})
          .Build();
  return map;
}

bool CSinkSrcMaker::Connect(CTypeMDIChildProgress* target, ole::Unknown* generator) {
  // Stored before the checks, so the sink knows its frame even when no connection is made.
  target_ = target;
  if (!generator) return false;
  if (ole::ConnectionAdvise(generator, kSrcMakerEventsIid, this, false, &cookie_) < 0) {
    // A cookie of 0 means not connected, which Disconnect relies on.
    cookie_ = 0;
    return false;
  }
  generator_ = ole::ComPtr<ole::Unknown>(generator);
  return true;
}

// Can be called repeatedly, as GeneratorRun and the destructor both do: cookie, generator and open
// task are cleared. The task is completed after the unadvise and only if the generator left it
// open.
void CSinkSrcMaker::Disconnect() {
  if (generator_ && cookie_ != 0) ole::ConnectionUnadvise(generator_.get(), kSrcMakerEventsIid, this, false, cookie_);
  cookie_ = 0;
  generator_ = nullptr;
  if (openTask_ && target_) target_->ProgressComplete(*openTask_);
  openTask_.reset();
}

void CSinkSrcMaker::ProgressStart(int32_t taskId) {
  last_ = 0;
  // Must be asked before the start is passed on. The task is remembered only when the frame had no
  // other task running, so Disconnect will not complete one that began among others.
  if (target_ && target_->TaskCount() == 0) openTask_ = taskId;
  if (target_) target_->ProgressStart(taskId);
}

void CSinkSrcMaker::ProgressUpdate(int32_t taskId, int32_t percent) {
  // One call per unit of the rise; a lower value is only recorded.
  for (int32_t v = last_; v < percent && target_; ++v) target_->ProgressUpdate(taskId, percent);
  last_ = percent;
}

void CSinkSrcMaker::ProgressComplete(int32_t taskId) {
  last_ = kProgressDone;
  // An empty openTask_ equals no id, so completing some other task leaves it as it is.
  if (openTask_ == taskId) openTask_.reset();
  if (target_) target_->ProgressComplete(taskId);
}

std::string RunSourceCodeMaker(const CPlugInEntry& entry, const std::string& sefPath, CTypeMDIChildProgress* frame,
                               CSrcMakerOptionList& options, QWidget* owner) {
  GeneratorRun run;
  CSrcMakerDriver& maker = run.driver();
  if (!maker.CreateDispatch(entry.progId)) {
    ui::AfxMessageBox(Format(kFailedToLoad, entry.progId), ui::MB_OK, owner);
    return {};
  }
  // The result is not checked: a generator whose events cannot be connected still runs, just
  // without progress.
  run.sink().Connect(frame, maker.get());
  maker.SetProperty(kPropInputSefFile, sefPath);
  // The suffix is appended, not exchanged: "a.sef" proposes "a.sef.TXT". Both paths are set before
  // the options are read, so the generator knows them when it answers.
  maker.SetProperty(kPropOutputGenFile, sefPath + kProposedOutputSuffix);

  const int32_t count = DecimalCount(maker.GetProperty(kPropCount));
  for (int32_t i = 0; i < count; ++i) {
    auto option = std::make_unique<CSrcMakerOption>();
    option->name = maker.GetPropertyName(i);
    option->text1 = maker.GetOptionText1(option->name);
    option->text2 = maker.GetOptionText2(option->name);
    option->value = maker.GetProperty(option->name);
    options.Append(std::move(option));
  }

  CDlgSrcMakerOptions dialog(owner);
  dialog.SetOptions(options, entry.name);
  std::string output;
  if (dialog.DoModal() == ui::IDOK) {
    // All options go back, changed or not. The dialog edited the objects in this same list, so no
    // separate copying is needed.
    for (const auto& option : options.options()) maker.SetProperty(option->name, option->value);
    if (maker.Generate() == kGenerateSucceeded) {
      // Asked from the generator instead of taken from the dialog, so the caller gets the name the
      // generator reports. After Cancel or a failure output stays empty.
      output = maker.GetProperty(kPropOutputGenFile);
    } else {
      ui::AfxMessageBox(kFailedToGenerate, ui::MB_OK, owner);
    }
  }
  run.End();
  return output;
}

void ReportAutomationError(const std::exception& e, QWidget* owner) {
  // A cast of the pointer gives null for other exceptions instead of throwing; those are reported
  // by their what() text.
  const auto* d = dynamic_cast<const ole::DispatchException*>(&e);
  ui::AfxMessageBox(d ? d->description() : std::string(e.what()), ui::MB_OK | ui::MB_ICONEXCLAMATION, owner);
}

}  // namespace tolvex::korvantide
