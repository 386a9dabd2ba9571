#include "platform/qt/qt_settings_store.h"

#include <QByteArray>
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
  for (const QVariant& item : settings_->value(KeyOf(key)).toList())
    out.push_back(item.toByteArray().toStdString());
  return out;
}

void QtSettingsStore::SetList(const std::string& key, const std::vector<std::string>& values) {
  QVariantList list;
  for (const std::string& value : values)
    list.append(VariantOf(value));
  settings_->setValue(KeyOf(key), list);
}

}  // namespace gyrovue::platform::qt
