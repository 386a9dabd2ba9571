// A window that exists only in memory. It records what the application asks of it, answers its
// dialogs from a script, and lets the caller pump queued messages and timer ticks to the handler.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/memory_surface.h"
#include "platform/window.h"

namespace gyrovue::platform::headless {

struct MessageBoxRecord {
  std::string caption;
  std::string text;
  friend bool operator==(const MessageBoxRecord&, const MessageBoxRecord&) = default;
};

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow() = default;

  // Window
  void SetHandler(MessageHandler* handler) override { handler_ = handler; }
  void Invalidate() override;
  bool SetClientSize(int width, int height) override;
  bool SetZoom(int zoom) override;
  int Zoom() const override { return zoom_; }
  int FittingZoom() const override { return fittingZoom_; }
  int ScreenDotsPerInch() const override { return dotsPerInch_; }
  void SetFullScreen(bool on) override { fullScreen_ = on && !destroyed_; }
  bool IsFullScreen() const override { return fullScreen_; }
  Rect ClientScreenRect() const override;
  Point CursorPosition() const override { return cursor_; }
  void SetCursorShape(CursorShape shape) override { cursorShape_ = shape; }
  void ShowToolTip(const std::string& text, std::optional<Point> near) override;
  void HideToolTip() override { toolTip_.reset(); }
  void RequestClose() override;
  void Destroy() override;
  void PostQuit(int exitCode) override;
  void SetFocus() override { ++focusRequests_; }
  bool StartTimer(int periodMs) override;
  void StopTimer() override { timerPeriodMs_ = 0; }
  void EnableMenuItem(CommandId command, bool enabled) override { menuEnabled_[command] = enabled; }
  void CheckMenuItem(CommandId command, bool checked) override { menuChecked_[command] = checked; }
  void SetRecentFiles(const std::vector<std::string>& paths) override { recentFiles_ = paths; }
  void SetDocumentName(const std::string& name) override { documentName_ = name; }
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  SizeChoice RunSizeDialog(SizeChoice current) override;
  void RunAboutDialog() override;
  void ShowKeysHelp(const std::vector<HelpRow>& rows) override { helpRows_ = rows; }
  void ShowProgress(const std::string& name, std::uint64_t done, std::uint64_t total) override;
  void HideProgress() override { progress_.reset(); }
  void ProcessPendingEvents() override;
  std::optional<std::string> ChooseOpenFile(const std::vector<FileFilter>& filters) override;
  bool StartProgram(const std::vector<std::string>& argv) override;
  void DebugOutput(const std::string& text) override { debugOutput_.push_back(text); }
  std::unique_ptr<Surface> CreatePrimarySurface() override;
  std::unique_ptr<Surface> CreateBackSurface(int width, int height) override;

  // Driving the window.
  void Post(Message message);
  // Delivers queued messages in order, then a paint when the window is invalid and nothing else
  // waits, until the queue is empty, the window is destroyed or a quit was posted. Messages posted
  // meanwhile are delivered too. Answers how many were delivered.
  int PumpMessages();
  // Delivers one message now, bypassing the queue (with the default actions).
  void Send(const Message& message);
  // Queues one timer message if the timer runs; answers whether it did.
  bool TickTimer();
  // Calls the handler's idle step while it reports more work and no message waits, at most
  // `maxTurns` times; answers how many turns ran.
  int RunIdle(int maxTurns);

  // What a ShowProgress call said.
  struct ProgressRecord {
    std::string name;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };

  // The test's side: set-up.
  void SetFittingZoom(int zoom) { fittingZoom_ = zoom; }
  void SetScreenDotsPerInch(int dpi) { dotsPerInch_ = dpi; }
  // Runs at every ProcessPendingEvents, standing in for the events a busy caller lets through.
  void SetWhileProcessingEvents(std::function<void()> hook) { whileProcessing_ = std::move(hook); }
  void SetCursorPosition(Point screen) { cursor_ = screen; }
  void SetWindowOrigin(Point screen) { origin_ = screen; }
  // The layout of the surfaces made from now on (the back surface follows the primary).
  void SetPrimaryLayout(PixelLayout layout) { primaryLayout_ = layout; }
  void SetBackSurfacePadding(int pixels) { backPadding_ = pixels; }
  // The next `count` creations of a primary (back) surface fail.
  void FailPrimarySurfaces(int count) { failPrimaries_ = count; }
  void FailBackSurfaces(int count) { failBacks_ = count; }
  void ScriptSizeDialog(SizeChoice choice) { sizeAnswers_.push_back(choice); }
  void ScriptOpenFile(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
  void SetStartProgramResult(bool ok) { startProgramResult_ = ok; }
  // Runs while a message box or dialog is open (not again inside itself), standing in for the
  // messages a modal loop dispatches.
  void SetWhileModal(std::function<void()> hook) { whileModal_ = std::move(hook); }

  // The test's side: what was asked.
  const std::vector<MessageBoxRecord>& MessageBoxes() const { return messageBoxes_; }
  int Invalidations() const { return invalidations_; }
  bool IsInvalid() const { return invalid_; }
  CursorShape CurrentCursor() const { return cursorShape_; }
  // The tip shown now, if any, and where it was asked for.
  const std::optional<std::string>& ToolTip() const { return toolTip_; }
  std::optional<Point> ToolTipPoint() const { return toolTipPoint_; }
  bool TimerRunning() const { return timerPeriodMs_ > 0; }
  int TimerPeriodMs() const { return timerPeriodMs_; }
  // Menu items start enabled.
  bool MenuItemEnabled(CommandId command) const;
  // Menu items start unticked.
  bool MenuItemChecked(CommandId command) const;
  const std::vector<std::string>& RecentFiles() const { return recentFiles_; }
  const std::string& DocumentName() const { return documentName_; }
  const std::vector<HelpRow>& KeysHelp() const { return helpRows_; }
  const std::optional<ProgressRecord>& Progress() const { return progress_; }
  // Every ShowProgress call so far.
  int ProgressReports() const { return progressReports_; }
  int EventProcessingCalls() const { return processingCalls_; }
  Point ClientSize() const { return {clientWidth_, clientHeight_}; }
  bool SizeFixed() const { return sizeFixed_; }
  int CloseRequests() const { return closeRequests_; }
  int FocusRequests() const { return focusRequests_; }
  bool Destroyed() const { return destroyed_; }
  bool QuitPosted() const { return quitPosted_; }
  int ExitCode() const { return exitCode_; }
  const std::vector<SizeChoice>& SizeDialogCalls() const { return sizeDialogCalls_; }
  int AboutDialogCalls() const { return aboutDialogCalls_; }
  const std::vector<std::vector<FileFilter>>& OpenFileCalls() const { return openFileCalls_; }
  const std::vector<std::vector<std::string>>& ProgramStarts() const { return programStarts_; }
  const std::vector<std::string>& DebugLines() const { return debugOutput_; }
  int SurfacesCreated() const { return surfacesCreated_; }
  // The newest primary and back surfaces while they exist, else null.
  std::shared_ptr<SurfaceState> Primary() const { return primary_.lock(); }
  std::shared_ptr<SurfaceState> Back() const { return back_.lock(); }
  // What the window shows, as a PNG (see SaveSurfacePng). False with a reason when there is no
  // primary surface or the file cannot be written.
  bool SavePrimaryPng(const std::string& path, std::string* error) const;

 private:
  void Dispatch(const Message& message);
  void Modal();
  static bool Consume(int* failures);

  MessageHandler* handler_ = nullptr;
  std::deque<Message> queue_;
  bool invalid_ = false;
  int invalidations_ = 0;
  int clientWidth_ = 800;
  int clientHeight_ = 600;
  bool sizeFixed_ = false;
  Point origin_;
  Point cursor_;
  CursorShape cursorShape_ = CursorShape::kArrow;
  std::optional<std::string> toolTip_;
  std::optional<Point> toolTipPoint_;
  int timerPeriodMs_ = 0;
  std::map<CommandId, bool> menuEnabled_;
  std::map<CommandId, bool> menuChecked_;
  std::vector<std::string> recentFiles_;
  std::string documentName_;
  std::vector<HelpRow> helpRows_;
  std::optional<ProgressRecord> progress_;
  int progressReports_ = 0;
  int processingCalls_ = 0;
  bool inProcessing_ = false;
  std::function<void()> whileProcessing_;
  int zoom_ = kMinZoom;
  int fittingZoom_ = kMaxZoom;
  int dotsPerInch_ = 96;
  bool fullScreen_ = false;
  int closeRequests_ = 0;
  int focusRequests_ = 0;
  bool destroyed_ = false;
  bool quitPosted_ = false;
  int exitCode_ = 0;
  std::vector<MessageBoxRecord> messageBoxes_;
  std::deque<SizeChoice> sizeAnswers_;
  std::vector<SizeChoice> sizeDialogCalls_;
  int aboutDialogCalls_ = 0;
  std::deque<std::optional<std::string>> openAnswers_;
  std::vector<std::vector<FileFilter>> openFileCalls_;
  bool startProgramResult_ = true;
  std::vector<std::vector<std::string>> programStarts_;
  std::vector<std::string> debugOutput_;
  std::function<void()> whileModal_;
  bool inModal_ = false;
  PixelLayout primaryLayout_ = PixelLayout::k565;
  int backPadding_ = 0;
  int failPrimaries_ = 0;
  int failBacks_ = 0;
  int surfacesCreated_ = 0;
  std::weak_ptr<SurfaceState> primary_;
  std::weak_ptr<SurfaceState> back_;
};

}  // namespace gyrovue::platform::headless
