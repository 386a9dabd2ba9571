// Values the program remembers from one run to the next (zoom, wall collision, recent files). A
// backend keeps them where its desktop keeps such things; the memory store keeps them for as long
// as it lives, which is what tests and the command-line tool use, so that neither ever touches a
// user's remembered values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gyrovue::platform {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual std::optional<std::string> Value(const std::string& key) const = 0;
  virtual void SetValue(const std::string& key, const std::string& value) = 0;
  // A list of byte strings, such as file names, kept in order.
  virtual std::vector<std::string> List(const std::string& key) const = 0;
  virtual void SetList(const std::string& key, const std::vector<std::string>& values) = 0;

 protected:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = default;
  SettingsStore& operator=(const SettingsStore&) = default;
};

class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<std::string> Value(const std::string& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void SetValue(const std::string& key, const std::string& value) override { values_[key] = value; }
  std::vector<std::string> List(const std::string& key) const override {
    auto it = lists_.find(key);
    return it == lists_.end() ? std::vector<std::string>{} : it->second;
  }
  void SetList(const std::string& key, const std::vector<std::string>& values) override {
    lists_[key] = values;
  }

 private:
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<std::string>> lists_;
};

}  // namespace gyrovue::platform
