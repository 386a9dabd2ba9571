/*
 * Plays the part of a window without a screen: requests from the application are counted or
 * stored, and dialogs take their answers from scripted queues. Messages enter through Post, wait
 * in the queue and reach the handler when PumpMessages passes them to Dispatch; Send skips the
 * queue. The invalid flag stands for a waiting paint, delivered once the queue is empty. After
 * Destroy, posts and dispatches do nothing. The window keeps weak references to its surfaces, so
 * their lifetime stays with whoever holds them.
 */
#include "platform/headless/headless_window.h"

#include <cstdio>

namespace gyrovue::platform::headless {

void HeadlessWindow::Invalidate() {
  ++invalidations_;
  invalid_ = true;
}

bool HeadlessWindow::SetClientSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return false;
  }
  clientWidth_ = width;
  clientHeight_ = height;
  sizeFixed_ = true;
  // A window placed off the left or top edge is pulled back: an origin of (-20, 5) becomes (0, 5).
  if (origin_.x < 0) origin_.x = 0;
  if (origin_.y < 0) origin_.y = 0;
  return true;
}

bool HeadlessWindow::SetZoom(int zoom) {
  if (zoom < kMinZoom || zoom > kMaxZoom) return false;
  zoom_ = zoom;
  Invalidate();
  return true;
}

// Messages carry frame pixels; the client area on the screen is the frame times the zoom.
Rect HeadlessWindow::ClientScreenRect() const {
  return {origin_.x, origin_.y, origin_.x + clientWidth_ * zoom_,
          origin_.y + clientHeight_ * zoom_};
}

void HeadlessWindow::ShowProgress(const std::string& name, std::uint64_t done,
                                  std::uint64_t total) {
  if (destroyed_) return;
  progress_ = ProgressRecord{name, done, total};
  ++progressReports_;
}

void HeadlessWindow::ProcessPendingEvents() {
  ++processingCalls_;
  // The flag stops a hook that calls back into here from running inside itself; such nested calls
  // are still counted.
  if (!whileProcessing_ || inProcessing_) return;
  inProcessing_ = true;
  whileProcessing_();
  inProcessing_ = false;
}

void HeadlessWindow::ShowToolTip(const std::string& text, std::optional<Point> near) {
  if (destroyed_ || inModal_ || text.empty()) {
    HideToolTip();
    return;
  }
  toolTip_ = text;
  toolTipPoint_ = near;
}

void HeadlessWindow::RequestClose() {
  ++closeRequests_;
  Post(Message::CloseRequest());
}

void HeadlessWindow::Destroy() {
  if (destroyed_) return;
  // Set before the handler hears of it, so a nested Destroy returns at once and messages the
  // handler posts are dropped.
  destroyed_ = true;
  toolTip_.reset();
  if (handler_) handler_->HandleMessage(Message::Destroyed());
  timerPeriodMs_ = 0;
  queue_.clear();
  invalid_ = false;
}

void HeadlessWindow::PostQuit(int exitCode) {
  quitPosted_ = true;
  exitCode_ = exitCode;
}

bool HeadlessWindow::StartTimer(int periodMs) {
  if (periodMs <= 0 || destroyed_) return false;
  timerPeriodMs_ = periodMs;
  return true;
}

void HeadlessWindow::ShowMessageBox(const std::string& text, const std::string& caption) {
  std::string line = caption + ": " + text;
  // The ": " separator makes the line non-empty, so back() is valid even with two empty arguments.
  if (line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  messageBoxes_.push_back({caption, text});
  Modal();
}

SizeChoice HeadlessWindow::RunSizeDialog(SizeChoice current) {
  sizeDialogCalls_.push_back(current);
  Modal();
  // Looked at after Modal, so the hook can still script this very answer; with none left the
  // current choice comes back.
  if (sizeAnswers_.empty()) return current;
  const SizeChoice choice = sizeAnswers_.front();
  sizeAnswers_.pop_front();
  return choice;
}

void HeadlessWindow::RunAboutDialog() {
  ++aboutDialogCalls_;
  Modal();
}

std::optional<std::string> HeadlessWindow::ChooseOpenFile(const std::vector<FileFilter>& filters) {
  openFileCalls_.push_back(filters);
  Modal();
  if (openAnswers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(openAnswers_.front());
  openAnswers_.pop_front();
  return answer;
}

bool HeadlessWindow::StartProgram(const std::vector<std::string>& argv) {
  programStarts_.push_back(argv);
  return !argv.empty() && startProgramResult_;
}

bool HeadlessWindow::Consume(int* failures) {
  if (*failures <= 0) return false;
  --*failures;
  return true;
}

std::unique_ptr<Surface> HeadlessWindow::CreatePrimarySurface() {
  // Destruction is tested first, so a destroyed window uses up none of the scripted failures.
  if (destroyed_ || Consume(&failPrimaries_)) return nullptr;
  auto surface = MemorySurface::Create(clientWidth_, clientHeight_, primaryLayout_);
  if (!surface) return nullptr;
  ++surfacesCreated_;
  primary_ = surface->State();
  return surface;
}

std::unique_ptr<Surface> HeadlessWindow::CreateBackSurface(int width, int height) {
  if (Consume(&failBacks_)) return nullptr;
  auto surface = MemorySurface::Create(width, height, primaryLayout_, backPadding_);
  if (!surface) return nullptr;
  ++surfacesCreated_;
  back_ = surface->State();
  return surface;
}

void HeadlessWindow::Post(Message message) {
  if (destroyed_) return;
  queue_.push_back(std::move(message));
}

void HeadlessWindow::Dispatch(const Message& message) {
  if (destroyed_) return;
  if (handler_) handler_->HandleMessage(message);
  if (message.kind == MessageKind::kCloseRequest) Destroy();
}

void HeadlessWindow::Send(const Message& message) {
  Dispatch(message);
}

int HeadlessWindow::PumpMessages() {
  int delivered = 0;
  while (!destroyed_ && !quitPosted_) {
    if (!queue_.empty()) {
      // Moved out before dispatch, because handling it may reach Destroy, which clears the queue.
      Message message = std::move(queue_.front());
      queue_.pop_front();
      Dispatch(message);
    } else if (invalid_) {
      // Cleared first, so an Invalidate made while painting asks for another paint.
      invalid_ = false;
      Dispatch(Message::Paint());
    } else {
      break;
    }
    // A close request counts as one; the destroyed notice it leads to goes straight to the handler
    // and is not counted.
    ++delivered;
  }
  return delivered;
}

bool HeadlessWindow::TickTimer() {
  if (destroyed_ || timerPeriodMs_ <= 0) return false;
  Post(Message::Timer());
  return true;
}

int HeadlessWindow::RunIdle(int maxTurns) {
  int turns = 0;
  while (turns < maxTurns && handler_ && !destroyed_ && queue_.empty() && !invalid_) {
    // The turn that reports no more work counts too: answers of true, true, false give 3 if
    // maxTurns allows it.
    ++turns;
    if (!handler_->HandleIdle()) break;
  }
  return turns;
}

bool HeadlessWindow::SavePrimaryPng(const std::string& path, std::string* error) const {
  // Holding the shared pointer keeps the pixels alive until the file is written.
  std::shared_ptr<SurfaceState> primary = Primary();
  if (!primary) {
    if (error) *error = "no primary surface";
    return false;
  }
  return SaveSurfacePng(*primary, path, error);
}

bool HeadlessWindow::MenuItemEnabled(CommandId command) const {
  auto it = menuEnabled_.find(command);
  return it == menuEnabled_.end() || it->second;
}

bool HeadlessWindow::MenuItemChecked(CommandId command) const {
  auto it = menuChecked_.find(command);
  return it != menuChecked_.end() && it->second;
}

void HeadlessWindow::Modal() {
  // A modal box takes the pointer's attention, as the desktop window's does.
  toolTip_.reset();
  if (!whileModal_ || inModal_) return;
  inModal_ = true;
  whileModal_();
  inModal_ = false;
}

}  // namespace gyrovue::platform::headless
