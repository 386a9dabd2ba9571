// The services the application asks of its main window. A backend implements this once; the
// application talks only to this interface and receives messages through a MessageHandler.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/surface.h"

namespace gyrovue::platform {

enum class CursorShape { kArrow, kPick };

// The window sizes the Size dialog offers: 320 x 240, 480 x 360 and 640 x 480.
enum class SizeChoice { kSmall = 1, kMedium = 2, kLarge = 3 };

// One entry of the open-file dialog's filter list, e.g. {"All Files (*.*)", "*.*"}.
struct FileFilter {
  std::string label;
  std::string pattern;
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

class Window {
 public:
  virtual ~Window() = default;

  // The handler receives every message of this window; null stops delivery. Not owned.
  virtual void SetHandler(MessageHandler* handler) = 0;

  // The whole client area needs repainting; a paint message follows once nothing else waits.
  virtual void Invalidate() = 0;

  // Fixes the client area at exactly width x height; the user can no longer resize or maximise the
  // window. A window whose top-left corner is off screen is moved so that it is at least at (0, 0).
  virtual bool SetClientSize(int width, int height) = 0;

  // The client area in screen coordinates.
  virtual Rect ClientScreenRect() const = 0;

  // The pointer in screen coordinates, as last known to the window.
  virtual Point CursorPosition() const = 0;

  virtual void SetCursorShape(CursorShape shape) = 0;

  // A small plain-text tip beside client point `near` (beside the pointer when not given), such
  // as the name of what the pointer is over. Shown again it replaces the text and follows. Empty
  // text hides it.
  virtual void ShowToolTip(const std::string& text, std::optional<Point> near) = 0;
  virtual void HideToolTip() = 0;

  // Asks the window to close, as its close box does: a close-request message is queued.
  virtual void RequestClose() = 0;

  // Destroys the window at once; its destroyed message is delivered.
  virtual void Destroy() = 0;

  // Ends the message loop with `exitCode` once the current message is handled.
  virtual void PostQuit(int exitCode) = 0;

  virtual void SetFocus() = 0;

  // One repeating timer per window; starting it again changes its period.
  virtual bool StartTimer(int periodMs) = 0;
  virtual void StopTimer() = 0;

  // Enables or greys the menu item of a command.
  virtual void EnableMenuItem(CommandId command, bool enabled) = 0;

  // Modal box owned by the window with an OK button. Messages may be dispatched while it is open.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;

  // The Size dialog, modal: offers the three window sizes with `current` selected; answers the
  // choice the user confirmed.
  virtual SizeChoice RunSizeDialog(SizeChoice current) = 0;

  // The About dialog, modal.
  virtual void RunAboutDialog() = 0;

  // The open-file dialog with `filters` (the first selected); the chosen file must exist. Answers
  // its full path, or nothing when the user cancels.
  virtual std::optional<std::string> ChooseOpenFile(const std::vector<FileFilter>& filters) = 0;

  // Starts `argv[0]` with the arguments that follow, each passed as it is (no shell), detached:
  // nothing waits for it. False when it could not be started.
  virtual bool StartProgram(const std::vector<std::string>& argv) = 0;

  // A line for a debugger or developer log.
  virtual void DebugOutput(const std::string& text) = 0;

  // Surfaces a window makes are released before the window.
  //
  // The primary surface shows in the client area; copying a frame to it presents the frame. Its
  // size follows the client size set when it was made. Null when it cannot be made.
  virtual std::unique_ptr<Surface> CreatePrimarySurface() = 0;

  // An off-screen 16-bit surface that stores pixels the way the primary does. Null when it cannot
  // be made.
  virtual std::unique_ptr<Surface> CreateBackSurface(int width, int height) = 0;
};

}  // namespace gyrovue::platform
