// The Size and About dialogs, and the key and mouse help. The first two close only through OK:
// Cancel, Escape and the close box leave them open.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <array>
#include <cstddef>

#include "platform/window.h"

class QButtonGroup;
class QDialogButtonBox;
class QVBoxLayout;

namespace gyrovue::platform::qt {

class OkOnlyDialog : public QDialog {
 public:
  explicit OkOnlyDialog(QWidget* parent);

  void reject() override {}

 protected:
  // Adds the OK and Cancel row under what the dialog put into Body().
  void FinishLayout();
  QVBoxLayout* Body() const { return body_; }

 private:
  QVBoxLayout* body_;
};

struct WindowSize {
  int width;
  int height;
};

// The window sizes of the choices kSmall, kMedium and kLarge; SizeOf takes one of the three.
inline constexpr std::array<WindowSize, 3> kWindowSizes = {{{320, 240}, {480, 360}, {640, 480}}};

inline WindowSize SizeOf(SizeChoice choice) {
  return kWindowSizes[static_cast<std::size_t>(static_cast<int>(choice) - 1)];
}

class SizeDialog final : public OkOnlyDialog {
 public:
  // `current` starts checked; a value outside the three checks kMedium.
  SizeDialog(SizeChoice current, QWidget* parent);

  // The checked choice.
  SizeChoice Choice() const;

 private:
  QButtonGroup* group_;
};

class AboutDialog final : public OkOnlyDialog {
 public:
  AboutDialog(const QString& name, const QString& version, const QString& description,
              QWidget* parent);
};

// Not modal: the user may walk with the table in view. Close, Escape and the close box hide it.
class KeysHelpDialog final : public QDialog {
 public:
  // Each pair is what to press and what it does.
  KeysHelpDialog(const QList<QPair<QString, QString>>& rows, QWidget* parent);
};

}  // namespace gyrovue::platform::qt
