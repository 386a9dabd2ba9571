// The window's own message set. Backends translate their toolkit's events into these and hand them
// to the registered handler; tests build them by hand.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gyrovue::platform {

// The menu commands, by the ids their menu items send. The first five are the ones every version
// of the menu had; the View menu, the recent files and the key help came later.
enum class CommandId : int {
  kOpen = 40001,
  kClose = 40002,
  kSize = 40003,
  kExit = 40004,
  kAbout = 40005,
  kOpenRecent = 40010,  // the entry of the recent-files list is the message's `index`
  kZoom1 = 40101,
  kZoom2 = 40102,
  kZoom3 = 40103,
  kZoom4 = 40104,
  kZoomFit = 40105,
  kFullScreen = 40106,
  kHome = 40107,
  kLevel = 40108,
  kCollide = 40109,
  kKeysHelp = 40201,
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Right and bottom are exclusive.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class MessageKind {
  kPaint,
  kTimer,
  kMenuOpening,
  kCommand,
  kKeyDown,
  kMouseMove,
  kLeftDoubleClick,
  kFilesDropped,
  kMoved,
  kDestroyed,
  kCloseRequest,
};

enum class Key { kOther, kLeft, kRight, kUp, kDown, kEscape, kF12 };

struct MouseButtons {
  bool left = false;
  bool right = false;
  bool middle = false;
  bool Any() const { return left || right || middle; }
  friend bool operator==(const MouseButtons&, const MouseButtons&) = default;
};

// One message. Only the fields of its kind carry meaning.
struct Message {
  MessageKind kind = MessageKind::kPaint;
  CommandId commandId{};           // kCommand
  int index = 0;                   // kCommand kOpenRecent: the entry, from 0
  Key key = Key::kOther;           // kKeyDown
  bool control = false;            // kKeyDown: Control held when the key went down
  Point point;                     // kMouseMove, kLeftDoubleClick: client coordinates
  MouseButtons buttons;            // kMouseMove: buttons held
  std::vector<std::string> paths;  // kFilesDropped: full local paths, in drop order

  static Message Paint() { return Of(MessageKind::kPaint); }
  static Message Timer() { return Of(MessageKind::kTimer); }
  static Message MenuOpening() { return Of(MessageKind::kMenuOpening); }
  static Message Moved() { return Of(MessageKind::kMoved); }
  static Message Destroyed() { return Of(MessageKind::kDestroyed); }
  static Message CloseRequest() { return Of(MessageKind::kCloseRequest); }
  static Message Command(CommandId id, int index = 0) {
    Message m = Of(MessageKind::kCommand);
    m.commandId = id;
    m.index = index;
    return m;
  }
  static Message KeyDown(Key key, bool control) {
    Message m = Of(MessageKind::kKeyDown);
    m.key = key;
    m.control = control;
    return m;
  }
  static Message MouseMove(Point point, MouseButtons buttons) {
    Message m = Of(MessageKind::kMouseMove);
    m.point = point;
    m.buttons = buttons;
    return m;
  }
  static Message LeftDoubleClick(Point point) {
    Message m = Of(MessageKind::kLeftDoubleClick);
    m.point = point;
    return m;
  }
  static Message FilesDropped(std::vector<std::string> paths) {
    Message m = Of(MessageKind::kFilesDropped);
    m.paths = std::move(paths);
    return m;
  }

 private:
  static Message Of(MessageKind kind) {
    Message m;
    m.kind = kind;
    return m;
  }
};

// What the application registers with a window. Everything runs on the window's thread.
class MessageHandler {
 public:
  virtual ~MessageHandler() = default;

  // Called once per message. The backend applies the default action afterwards: a close request
  // that was not refused destroys the window (a kDestroyed message follows).
  virtual void HandleMessage(const Message& message) = 0;

  // Called when no message is waiting. Answers whether more idle work remains; while it does, the
  // backend keeps calling between messages, otherwise it blocks until the next event.
  virtual bool HandleIdle() { return false; }
};

}  // namespace gyrovue::platform
