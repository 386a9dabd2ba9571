// The desktop main window on Qt 6 Widgets. It implements the platform window and nothing more: the
// application registers a MessageHandler and receives its messages; this file never sees
// application code.
//
// Use, after a QApplication exists:
//   QtWindow window;
//   window.SetHandler(&procedure);   // the window procedure
//   ...start the viewer (client size, surfaces)...
//   window.Show();
//   window.StartTimer(500);
//   return window.Run();             // the exit code given to PostQuit
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

class QAction;
class QEventLoop;
class QLabel;
class QMenu;
class QMimeData;

namespace gyrovue::platform::qt {

class Canvas;

// To call before the QApplication is made: frames are shown one frame pixel to one screen pixel
// unless the user asked Qt for a scale factor.
void PrepareApplication();

// The full local paths of the files in a drop, in drop order. URLs that are not files on this
// machine are skipped.
std::vector<std::string> LocalPathsOf(const QMimeData* mime);

class QtWindow final : public QMainWindow, public Window {
 public:
  QtWindow();
  ~QtWindow() override;

  // Window
  void SetHandler(MessageHandler* handler) override;
  void Invalidate() override;
  bool SetClientSize(int width, int height) override;
  bool SetZoom(int zoom) override;
  int Zoom() const override { return zoom_; }
  int FittingZoom() const override;
  int ScreenDotsPerInch() const override;
  void SetFullScreen(bool on) override;
  bool IsFullScreen() const override { return fullScreen_; }
  Rect ClientScreenRect() const override;
  Point CursorPosition() const override;
  void SetCursorShape(CursorShape shape) override;
  // The tip is a plain-text label, never rich text: names read from files show as they are.
  void ShowToolTip(const std::string& text, std::optional<Point> near) override;
  void HideToolTip() override;
  void RequestClose() override;
  void Destroy() override;
  void PostQuit(int exitCode) override;
  void SetFocus() override;
  bool StartTimer(int periodMs) override;
  void StopTimer() override { tick_.stop(); }
  void EnableMenuItem(CommandId command, bool enabled) override;
  void CheckMenuItem(CommandId command, bool checked) override;
  void SetRecentFiles(const std::vector<std::string>& paths) override;
  void SetDocumentName(const std::string& name) override;
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  SizeChoice RunSizeDialog(SizeChoice current) override;
  void RunAboutDialog() override;
  void ShowKeysHelp(const std::vector<HelpRow>& rows) override;
  void ShowProgress(const std::string& name, std::uint64_t done, std::uint64_t total) override;
  void HideProgress() override;
  void ProcessPendingEvents() override;
  std::optional<std::string> ChooseOpenFile(const std::vector<FileFilter>& filters) override;
  bool StartProgram(const std::vector<std::string>& argv) override;
  void DebugOutput(const std::string& text) override;
  std::unique_ptr<Surface> CreatePrimarySurface() override;
  std::unique_ptr<Surface> CreateBackSurface(int width, int height) override;

  // Shows and activates the window; its whole client area is invalid, so a paint message follows.
  void Show();
  // Runs the event loop until PostQuit; answers its exit code. Idle work runs whenever no event
  // waits and the handler reports more; with none left, the loop sleeps until the next event.
  int Run();

  // What the About dialog says. By default the application's name and version and no line.
  void SetAboutText(const std::string& name, const std::string& version,
                    const std::string& description);

  // For tests and diagnostics.
  Canvas* ClientArea() const { return canvas_; }
  QAction* CommandAction(CommandId command) const;
  QMenu* FileMenu() const { return fileMenu_; }
  QMenu* RecentMenu() const { return recentMenu_; }
  QMenu* ViewMenu() const { return viewMenu_; }
  QMenu* HelpMenu() const { return helpMenu_; }
  // The key and mouse help, while it exists.
  QWidget* KeysHelpWindow() const { return keysHelp_; }
  int ModalDepth() const { return modalDepth_; }
  bool IsDestroyed() const { return destroyed_; }
  bool TimerRunning() const { return tick_.isActive(); }
  int TimerPeriodMs() const { return tick_.interval(); }
  bool ToolTipShown() const;
  QString ToolTipText() const;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void createActions();
  void createMenus();
  // The client area for the frame size, the zoom and full screen as they are now.
  void ApplyClientArea();
  // A menu has closed: the keys go back to the view, not to the menu bar.
  void MenuClosed();
  void updateActions() { Dispatch(Message::MenuOpening()); }

  // Delivers at once, then applies the default action of the message.
  void Dispatch(const Message& message);
  // Delivers once the current event is handled, as a posted message would be.
  void Post(Message message);
  // Runs a modal loop: input to the window stops, paints and timer ticks go on, idle work waits.
  void Modal(const std::function<void()>& run);
  void ArmIdle();
  void IdleTurn();

  MessageHandler* handler_ = nullptr;
  Canvas* canvas_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QPointer<QWidget> keysHelp_;
  Size frame_;
  int zoom_ = kMinZoom;
  bool fullScreen_ = false;
  bool pumping_ = false;
  std::map<CommandId, QAction*> actions_;
  QPointer<QLabel> toolTip_;
  QTimer tick_;
  QTimer idle_;
  QEventLoop* loop_ = nullptr;
  bool invalid_ = false;
  bool paintPosted_ = false;
  bool tickPosted_ = false;
  bool dropAcceptable_ = false;
  bool destroyed_ = false;
  bool quitPosted_ = false;
  int exitCode_ = 0;
  int modalDepth_ = 0;
  QString aboutName_;
  QString aboutVersion_;
  QString aboutDescription_;
};

}  // namespace gyrovue::platform::qt
