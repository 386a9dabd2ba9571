// The client area of the main window: shows the primary surface's image and turns the pointer and
// the keyboard into platform messages. It paints only in paintEvent and never draws a frame
// itself; frames come from the application through the primary surface.
#pragma once

#include <QCursor>
#include <QWidget>
#include <functional>

#include "platform/messages.h"

class QImage;

namespace gyrovue::platform::qt {

class Canvas final : public QWidget {
 public:
  using Sink = std::function<void(const Message&)>;

  // `sink` receives the translated input; `onLeave` runs when the pointer leaves the area.
  Canvas(Sink sink, std::function<void()> onLeave, QWidget* parent);

  // The image shown from now on (not owned; it must outlive its showing). Null shows black.
  void Show(const QImage* image);
  // Stops showing `image` if it is the one shown.
  void StopShowing(const QImage* image);
  const QImage* ShownImage() const { return shown_; }

  void SetPickCursor(bool pick);
  bool PickCursorShown() const { return pickShown_; }
  const QCursor& PickCursor() const { return pick_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Tab and Backtab reach the application as keys instead of moving the focus.
  bool focusNextPrevChild(bool next) override;

 private:
  Sink sink_;
  std::function<void()> onLeave_;
  const QImage* shown_ = nullptr;
  QCursor pick_;
  bool pickShown_ = false;
};

// Translations, shared with the tests.
Key KeyOf(int qtKey);
MouseButtons ButtonsOf(Qt::MouseButtons buttons);

}  // namespace gyrovue::platform::qt
