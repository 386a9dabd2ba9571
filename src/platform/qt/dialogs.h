// The Size and About dialogs. Both close only through OK: Cancel, Escape and the close box leave
// them open.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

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

// The window sizes of choices 1, 2 and 3.
inline constexpr std::array<WindowSize, 3> kWindowSizes = {{{320, 240}, {480, 360}, {640, 480}}};

class SizeDialog final : public OkOnlyDialog {
 public:
  // `currentChoice` (1 to 3) starts checked; any other value checks choice 2.
  SizeDialog(int currentChoice, QWidget* parent);

  // The checked choice, 1 to 3.
  int Choice() const;

 private:
  QButtonGroup* group_;
};

class AboutDialog final : public OkOnlyDialog {
 public:
  AboutDialog(const QString& name, const QString& version, const QString& description,
              QWidget* parent);
};

}  // namespace gyrovue::platform::qt
