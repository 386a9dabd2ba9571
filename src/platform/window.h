// The services the application asks of its main window. A backend implements this once; the
// application talks only to this interface and receives messages through a MessageHandler.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/presentation.h"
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

// One line of the key and mouse help: what to press, and what it does.
struct HelpRow {
  std::string input;
  std::string action;
  friend bool operator==(const HelpRow&, const HelpRow&) = default;
};

class Window {
 public:
  virtual ~Window() = default;

  // The handler receives every message of this window; null stops delivery. Not owned.
  virtual void SetHandler(MessageHandler* handler) = 0;

  // The whole client area needs repainting; a paint message follows once nothing else waits.
  virtual void Invalidate() = 0;

  // Fixes the frame the client area shows at exactly width x height pixels; the client area is
  // that times the zoom, and the user can no longer resize or maximise the window. A window whose
  // top-left corner is off screen is moved so that it is at least at (0, 0).
  virtual bool SetClientSize(int width, int height) = 0;

  // Every frame pixel shows as zoom x zoom window pixels, nearest neighbour; the client area grows
  // with it. Mouse messages carry frame pixels at every zoom, and tooltips are placed by them.
  // False, nothing changed, outside kMinZoom to kMaxZoom.
  virtual bool SetZoom(int zoom) = 0;
  virtual int Zoom() const = 0;
  // The largest zoom whose whole window fits the screen's available area.
  virtual int FittingZoom() const = 0;
  // The resolution of the screen the window is on, dots per inch.
  virtual int ScreenDotsPerInch() const = 0;

  // Full screen shows the frame scaled by the largest whole number that fits, centred on black,
  // without the menu bar; leaving it brings the window back at its zoom.
  virtual void SetFullScreen(bool on) = 0;
  virtual bool IsFullScreen() const = 0;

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

  // Enables or greys the menu item of a command; its keyboard shortcut follows.
  virtual void EnableMenuItem(CommandId command, bool enabled) = 0;
  // Ticks or clears a menu item that is a choice (a zoom, wall collision, full screen).
  virtual void CheckMenuItem(CommandId command, bool checked) = 0;
  // The files File > Open Recent lists, newest first; choosing entry i sends kOpenRecent with
  // index i.
  virtual void SetRecentFiles(const std::vector<std::string>& paths) = 0;
  // The name of the open scene file after the program's name in the title; empty shows the
  // program's name alone.
  virtual void SetDocumentName(const std::string& name) = 0;

  // Modal box owned by the window with an OK button. Messages may be dispatched while it is open.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;

  // The Size dialog, modal: offers the three window sizes with `current` selected; answers the
  // choice the user confirmed.
  virtual SizeChoice RunSizeDialog(SizeChoice current) = 0;

  // The About dialog, modal.
  virtual void RunAboutDialog() = 0;

  // A small window beside the main one listing the keys and mouse actions; not modal. Shown again
  // it comes to the front.
  virtual void ShowKeysHelp(const std::vector<HelpRow>& rows) = 0;

  // Progress of a long load painted over what the client area shows: the file's name and how many
  // of its bytes have been read. Shown again it updates; HideProgress takes it away.
  virtual void ShowProgress(const std::string& name, std::uint64_t done, std::uint64_t total) = 0;
  virtual void HideProgress() = 0;
  // Lets the window handle what is waiting (input, repaints of the progress, a close request)
  // while the caller is busy. Messages are delivered as usual; idle work waits.
  virtual void ProcessPendingEvents() = 0;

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
  // size is the frame size set when it was made. Null when it cannot be made.
  virtual std::unique_ptr<Surface> CreatePrimarySurface() = 0;

  // An off-screen 16-bit surface that stores pixels the way the primary does. Null when it cannot
  // be made.
  virtual std::unique_ptr<Surface> CreateBackSurface(int width, int height) = 0;
};

}  // namespace gyrovue::platform
