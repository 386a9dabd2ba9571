#include "platform/qt/qt_settings_store.h"

#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace gyrovue::platform::qt {
namespace {

QString KeyOf(const std::string& key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Values travel as bytes, since file names need not be valid text; those that are text are
// kept as text, so that the file stays readable.
QVariant VariantOf(const std::string& value) {
  const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() == bytes) return text;
  return bytes;
}

}  // namespace

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("gyrovue"), QStringLiteral("gyrovue"))) {
}

QtSettingsStore::QtSettingsStore(const QString& path)
    : settings_(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

std::optional<std::string> QtSettingsStore::Value(const std::string& key) const {
  const QVariant value = settings_->value(KeyOf(key));
  if (!value.isValid()) return std::nullopt;
  return value.toByteArray().toStdString();
}

void QtSettingsStore::SetValue(const std::string& key, const std::string& value) {
  settings_->setValue(KeyOf(key), VariantOf(value));
}

std::vector<std::string> QtSettingsStore::List(const std::string& key) const {
  std::vector<std::string> out;
  const QVariant value = settings_->value(KeyOf(key));
  if (value.typeId() == QMetaType::QVariantList) {
    for (const QVariant& item : value.toList())
      out.push_back(item.toByteArray().toStdString());
    return out;
  }
  // A list of text; a file keeps a list of one as a plain value.
  for (const QString& item : value.toStringList())
    out.push_back(item.toUtf8().toStdString());
  return out;
}

void QtSettingsStore::SetList(const std::string& key, const std::vector<std::string>& values) {
  QVariantList mixed;
  QStringList text;
  bool allText = true;
  for (const std::string& value : values) {
    const QVariant item = VariantOf(value);
    allText = allText && item.typeId() == QMetaType::QString;
    mixed.append(item);
    text.append(item.toString());
  }
  // Text only, the file shows the names as they are.
  if (allText) {
    settings_->setValue(KeyOf(key), text);
  } else {
    settings_->setValue(KeyOf(key), mixed);
  }
}

}  // namespace gyrovue::platform::qt
