#include "platform/qt/pick_cursor.h"

#include <QPixmap>

namespace gyrovue::platform::qt {
namespace {

// A pointing hand, 16 x 16, drawn at twice the size so it reads on today's screens. The fingertip
// (column 5, row 0) is the hot spot.
const char* const kHandXpm[] = {
    "16 16 3 1",        "  c None",         ". c #000000",      "X c #FFFFFF",
    "     ..         ", "    .XX.        ", "    .XX.        ", "    .XX.        ",
    "    .XX...      ", "    .XX.XX...   ", "    .XX.XX.XX.. ", " .. .XX.XX.XX.X.",
    ".XX..XXXXXXXXXX.", ".XXX.XXXXXXXXXX.", " .XXXXXXXXXXXXX.", "  .XXXXXXXXXXXX.",
    "  .XXXXXXXXXXX. ", "   .XXXXXXXXXX. ", "    .XXXXXXXX.  ", "    ..........  ",
};

constexpr int kScale = kPickCursorSide / 16;

}  // namespace

QCursor MakePickCursor() {
  const QPixmap hand = QPixmap(kHandXpm).scaled(kPickCursorSide, kPickCursorSide,
                                                Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return QCursor(hand, 5 * kScale + kScale / 2, 0);
}

}  // namespace gyrovue::platform::qt
