// Remembered values in QSettings: by default the user's own (~/.config/gyrovue/gyrovue.conf on
// Linux), or a file of the caller's choosing, which is what tests use.
#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace gyrovue::platform::qt {

class QtSettingsStore final : public SettingsStore {
 public:
  // The user's settings of this program.
  QtSettingsStore();
  // The settings kept in the file at `path`.
  explicit QtSettingsStore(const QString& path);

  std::optional<std::string> Value(const std::string& key) const override;
  void SetValue(const std::string& key, const std::string& value) override;
  std::vector<std::string> List(const std::string& key) const override;
  void SetList(const std::string& key, const std::vector<std::string>& values) override;

  // Where the values are kept.
  QString FileName() const { return settings_->fileName(); }

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace gyrovue::platform::qt
