// The client area of the main window: shows the primary surface's image, scaled by a whole number
// and centred (platform/presentation.h), and turns the pointer and the keyboard into platform
// messages in frame pixels. It paints only in paintEvent and never draws a frame itself; frames
// come from the application through the primary surface. Over the frame it may paint the
// progress of a long load.
#pragma once

#include <QCursor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/messages.h"
#include "platform/presentation.h"

class QImage;
class QPainter;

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

  // The size of the frames shown; the area may be larger.
  void SetFrameSize(Size frame);
  Size FrameSize() const { return frame_; }
  // Where the frame is shown in the area as it is now.
  Presentation CurrentPresentation() const;

  // Progress of a load, painted over the frame until cleared.
  void SetProgress(const QString& name, std::uint64_t done, std::uint64_t total);
  void ClearProgress();
  bool ProgressShown() const { return progress_.has_value(); }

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
  struct Progress {
    QString name;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
  };

  Point ToFrame(const QMouseEvent& event) const;
  void PaintProgress(QPainter& painter, const Progress& progress);

  const QImage* shown_ = nullptr;
  Size frame_;
  std::optional<Progress> progress_;
  QCursor pick_;
  bool pickShown_ = false;
};

// Translations, shared with the tests.
Key KeyOf(int qtKey);
MouseButtons ButtonsOf(Qt::MouseButtons buttons);

}  // namespace gyrovue::platform::qt
