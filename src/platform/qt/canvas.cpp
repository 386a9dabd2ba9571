/*
 * Draws one borrowed image with black around it and turns Qt input into platform messages. The
 * setters for image, frame size and progress record state and ask for an update; paintEvent later
 * combines them in one pass. Painting and pointer translation both take the placement from
 * CurrentPresentation, which computes it afresh from the widget's size, so a resize needs no
 * bookkeeping. Input goes to the sink directly from the Qt event handlers.
 */
#include "platform/qt/canvas.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "platform/qt/pick_cursor.h"
#include "platform/texts.h"

namespace gyrovue::platform::qt {

Key KeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Left:
      return Key::kLeft;
    case Qt::Key_Right:
      return Key::kRight;
    case Qt::Key_Up:
      return Key::kUp;
    case Qt::Key_Down:
      return Key::kDown;
    case Qt::Key_Escape:
      return Key::kEscape;
    case Qt::Key_F12:
      return Key::kF12;
    default:
      return Key::kOther;
  }
}

MouseButtons ButtonsOf(Qt::MouseButtons buttons) {
  return {buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::RightButton),
          buttons.testFlag(Qt::MiddleButton)};
}

// `sink` must hold a callable, as the input handlers call it unchecked; `onLeave` may be empty.
Canvas::Canvas(Sink sink, std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent),
      sink_(std::move(sink)),
      onLeave_(std::move(onLeave)),
      pick_(MakePickCursor()) {
  // Every pixel comes from the image (or black), so Qt need not clear the area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
}

void Canvas::Show(const QImage* image) {
  shown_ = image;
  update();
}

// The comparison matters when a surface dies after another took its place: its destructor calls
// this, and the newer image must stay.
void Canvas::StopShowing(const QImage* image) {
  if (shown_ != image) return;
  shown_ = nullptr;
  update();
}

void Canvas::SetFrameSize(Size frame) {
  frame_ = frame;
  update();
}

Presentation Canvas::CurrentPresentation() const {
  // A 640 x 480 frame in a 1300 x 1000 area gets scale 2 and offset (10, 20); window point (13,
  // 25) is then frame pixel (1, 2).
  return PresentIn(frame_, {width(), height()});
}

void Canvas::SetProgress(const QString& name, std::uint64_t done, std::uint64_t total) {
  progress_ = Progress{name, done, total};
  update();
}

void Canvas::ClearProgress() {
  if (!progress_) return;
  progress_.reset();
  update();
}

void Canvas::SetPickCursor(bool pick) {
  if (pick == pickShown_) return;
  pickShown_ = pick;
  setCursor(pick ? pick_ : QCursor(Qt::ArrowCursor));
}

void Canvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  // Starts as the whole dirty area and loses what the image covers. The rest must be filled,
  // because WA_OpaquePaintEvent means Qt clears nothing.
  QRegion black(area);
  if (shown_) {
    // Placed as the frame size says; a primary made before a size change shows at that place
    // with its own size, black around it.
    const Presentation p = CurrentPresentation();
    const QRect target(p.offset.x, p.offset.y, shown_->width() * p.scale,
                       shown_->height() * p.scale);
    if (target.intersects(area)) {
      // Nearest neighbour: a frame pixel stays a sharp square at every zoom.
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      if (p.scale == 1) {
        painter.drawImage(target.topLeft(), *shown_);
      } else {
        painter.drawImage(target, *shown_);
      }
      black = black.subtracted(QRegion(target));
    }
  }
  for (const QRect& r : black)
    painter.fillRect(r, Qt::black);
  if (progress_) PaintProgress(painter, *progress_);
}

// Three text lines tall: name, amount, bar. With a line height of 16 the box is 60 high and ends
// 12 pixels above the bottom edge.
void Canvas::PaintProgress(QPainter& painter, const Progress& progress) {
  // In window pixels, not frame pixels: the text stays readable at every zoom.
  const int boxWidth = std::min(width() - 16, 360);
  if (boxWidth < 40) return;
  const QFontMetrics metrics = painter.fontMetrics();
  const int line = metrics.height();
  const QRect box((width() - boxWidth) / 2, height() - 3 * line - 24, boxWidth, 3 * line + 12);
  painter.fillRect(box, QColor(0, 0, 0, 200));
  painter.setPen(QColor(230, 230, 230));
  const QRect text = box.adjusted(8, 4, -8, -4);
  painter.drawText(QRect(text.left(), text.top(), text.width(), line), Qt::AlignLeft,
                   metrics.elidedText(progress.name, Qt::ElideMiddle, text.width()));
  const double mib = 1024.0 * 1024.0;
  // The byte counts are shown in units of 1024 * 1024 with one decimal, so 1572864 gives 1.5.
  const QString amount = QString::fromUtf8(texts::kReadProgress)
                             .arg(static_cast<double>(progress.done) / mib, 0, 'f', 1)
                             .arg(static_cast<double>(progress.total) / mib, 0, 'f', 1);
  painter.drawText(QRect(text.left(), text.top() + line, text.width(), line), Qt::AlignLeft,
                   amount);
  const QRect bar(text.left(), text.top() + 2 * line + 4, text.width(), line - 6);
  // An outline drawn with a pen reaches one pixel past the rectangle's size, hence the -1.
  painter.drawRect(bar.adjusted(0, 0, -1, -1));
  // A total of 0 leaves the bar empty and avoids the division. A count past the total is capped at
  // a full bar.
  if (progress.total > 0) {
    const double part =
        std::min(1.0, static_cast<double>(progress.done) / static_cast<double>(progress.total));
    const int filled = static_cast<int>(part * (bar.width() - 4));
    painter.fillRect(bar.left() + 2, bar.top() + 2, filled, bar.height() - 4,
                     QColor(120, 170, 230));
  }
}

// Points on the black border are passed on too, as coordinates outside the frame, negative to the
// left or above.
Point Canvas::ToFrame(const QMouseEvent& event) const {
  const QPoint p = event.position().toPoint();
  return CurrentPresentation().ToFrame({p.x(), p.y()});
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
  sink_(Message::MouseMove(ToFrame(*event), ButtonsOf(event->buttons())));
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  sink_(Message::LeftDoubleClick(ToFrame(*event)));
}

// The base class is not called, so the event stays accepted and does not travel on to the parent
// widget.
void Canvas::keyPressEvent(QKeyEvent* event) {
  sink_(Message::KeyDown(KeyOf(event->key()), event->modifiers().testFlag(Qt::ControlModifier)));
}

void Canvas::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (onLeave_) onLeave_();
}

bool Canvas::focusNextPrevChild(bool) {
  return false;
}

}  // namespace gyrovue::platform::qt
