// The hand-shaped cursor shown over a pickable rectangle, drawn here rather than loaded from a
// theme so it looks the same everywhere.
#pragma once

#include <QCursor>

namespace gyrovue::platform::qt {

inline constexpr int kPickCursorSide = 32;

// Needs a QGuiApplication (pixmaps do).
QCursor MakePickCursor();

}  // namespace gyrovue::platform::qt
