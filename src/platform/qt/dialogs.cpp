/*
 * Builds the dialogs from Qt widgets and layouts. For the two OK-only ones, the base constructor
 * makes an empty column, the derived constructor fills it through Body(), and FinishLayout then
 * installs it above the buttons. The key help has its own grid and keeps QDialog's normal closing.
 */
#include "platform/qt/dialogs.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/texts.h"

namespace gyrovue::platform::qt {

OkOnlyDialog::OkOnlyDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      body_(new QVBoxLayout) {
  setWindowTitle(QString::fromUtf8(texts::kDialogTitle));
  setModal(true);
}

// Call once, last in the derived constructor: a widget takes only one layout. Until addLayout
// adopts it, body_ has no owner.
void OkOnlyDialog::FinishLayout() {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  // Only accepted is connected. Cancel emits rejected, which nobody receives, while Escape and the
  // close box end in the empty reject().
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

SizeDialog::SizeDialog(SizeChoice current, QWidget* parent)
    : OkOnlyDialog(parent), group_(new QButtonGroup(this)) {
  int checked = static_cast<int>(current);
  if (checked < 1 || checked > static_cast<int>(kWindowSizes.size())) {
    checked = static_cast<int>(SizeChoice::kMedium);
  }
  // Ids start at 1 because SizeOf subtracts one: id 2 reads kWindowSizes[1], 480 x 360. The same
  // id marks the button, so Choice() can cast it back.
  for (int id = 1; id <= static_cast<int>(kWindowSizes.size()); ++id) {
    const WindowSize size = SizeOf(static_cast<SizeChoice>(id));
    auto* radio = new QRadioButton(
        QString::fromUtf8(texts::kSizeChoice).arg(size.width).arg(size.height), this);
    group_->addButton(radio, id);
    radio->setChecked(id == checked);
    Body()->addWidget(radio);
  }
  FinishLayout();
}

SizeChoice SizeDialog::Choice() const {
  // checkedId() is -1 with nothing checked, but the constructor checks one button and an exclusive
  // group keeps one checked.
  return static_cast<SizeChoice>(group_->checkedId());
}

AboutDialog::AboutDialog(const QString& name, const QString& version, const QString& description,
                         QWidget* parent)
    : OkOnlyDialog(parent) {
  for (const QString& line : {name + QLatin1Char(' ') + version, description}) {
    auto* label = new QLabel(line, this);
    // The default format would guess, and could render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    Body()->addWidget(label);
  }
  FinishLayout();
}

KeysHelpDialog::KeysHelpDialog(const QList<QPair<QString, QString>>& rows, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QString::fromUtf8(texts::kKeysHelpTitle));
  setModal(false);
  auto* table = new QGridLayout;
  table->setHorizontalSpacing(16);
  int line = 0;
  for (const auto& [input, action] : rows) {
    auto* what = new QLabel(input, this);
    auto* does = new QLabel(action, this);
    what->setTextFormat(Qt::PlainText);
    does->setTextFormat(Qt::PlainText);
    QFont bold = what->font();
    bold.setBold(true);
    what->setFont(bold);
    table->addWidget(what, line, 0, Qt::AlignLeft | Qt::AlignTop);
    table->addWidget(does, line, 1, Qt::AlignLeft | Qt::AlignTop);
    ++line;
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so the box reports it as rejected, and QDialog's own reject() hides
  // the dialog.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(table);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace gyrovue::platform::qt
