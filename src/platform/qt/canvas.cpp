#include "platform/qt/canvas.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <utility>

#include "platform/qt/pick_cursor.h"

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

Canvas::Canvas(Sink sink, std::function<void()> onLeave, QWidget* parent)
    : QWidget(parent),
      sink_(std::move(sink)),
      onLeave_(std::move(onLeave)),
      pick_(MakePickCursor()) {
  // Every pixel comes from the image (or black), so Qt need not clear the area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::ArrowCursor);
}

void Canvas::Show(const QImage* image) {
  shown_ = image;
  update();
}

void Canvas::StopShowing(const QImage* image) {
  if (shown_ != image) return;
  shown_ = nullptr;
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
  if (!shown_) {
    painter.fillRect(area, Qt::black);
    return;
  }
  const QRect covered = area.intersected(shown_->rect());
  if (!covered.isEmpty()) painter.drawImage(covered.topLeft(), *shown_, covered);
  // A primary smaller than the area (made before a size change) leaves the rest black.
  const QRegion rest = QRegion(area).subtracted(QRegion(covered));
  for (const QRect& r : rest)
    painter.fillRect(r, Qt::black);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
  sink_(Message::MouseMove({event->position().toPoint().x(), event->position().toPoint().y()},
                           ButtonsOf(event->buttons())));
}

void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  sink_(Message::LeftDoubleClick({p.x(), p.y()}));
}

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
