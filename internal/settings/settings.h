// The settings reader and writer. Each key can hold a value in three layers:
// an explicit value set by the program, a value read from the settings file
// and a registered default, taken in that order. Keys are matched without
// regard to case. The file is a YAML mapping with one key per setting.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/settings/value.h"

namespace pomly::settings {

class Settings {
 public:
  Settings() = default;
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  Settings(Settings&&) = default;
  Settings& operator=(Settings&&) = default;

  // The file's name ("config.yml"), its type ("yaml" or "yml"; other types
  // make ReadConfig fail) and a folder to search, tried in the order added.
  void SetConfigName(std::string name) { name_ = std::move(name); }
  void SetConfigType(std::string type) { type_ = std::move(type); }
  void AddConfigPath(std::string dir) { dirs_.push_back(std::move(dir)); }

  // Finds the file in the search folders and reads it, replacing the file
  // layer. Throws pomly::Error:
  //  - kNotFound when no search folder holds the file (the caller may then
  //    create one);
  //  - kIo with the system's message when it exists but can't be read (no
  //    permission, a folder of that name);
  //  - kInvalid "While parsing config: <parser message>" when it is not YAML
  //    or its top level is not a mapping. An empty file is an empty mapping.
  // The layers are unchanged when it throws.
  void ReadConfig();

  // Replaces the file layer with the mapping in text; throws as ReadConfig
  // does for text that is not a YAML mapping.
  void ReadConfigText(std::string_view text);

  // The path of the file that ReadConfig read; empty before.
  [[nodiscard]] const std::string& ConfigFileUsed() const { return used_; }

  // True when key has a non-null value in any layer.
  [[nodiscard]] bool IsSet(std::string_view key) const;
  // The value of key from the highest layer that has one; a null value when none.
  [[nodiscard]] Value Get(std::string_view key) const;
  [[nodiscard]] std::string GetString(std::string_view key) const { return Get(key).AsText(); }
  [[nodiscard]] int64_t GetInt(std::string_view key) const { return Get(key).AsInt(); }
  [[nodiscard]] bool GetBool(std::string_view key) const { return Get(key).AsBool(); }

  // Sets the explicit value of key, above the file's.
  void Set(std::string_view key, Value value);
  // Registers the default of key: used only where neither an explicit nor a
  // file value exists; registering again replaces the earlier default.
  void SetDefault(std::string_view key, Value value);

  // Every key that has a value, lower-cased, with its value from the highest
  // layer, in ascending key order.
  [[nodiscard]] std::map<std::string, Value> AllSettings() const;

  // The file text for AllSettings: one "key: value" line per key in
  // ascending order, texts bare where YAML allows and "" when empty,
  // booleans as true/false.
  [[nodiscard]] std::string Render() const;

  // Writes Render() to path, creating the file (permission bits 0644, less
  // what the process's mask removes) or replacing its whole content. Throws
  // pomly::Error (kIo) with the system's message when it can't.
  void WriteConfigAs(const std::string& path) const;

 private:
  std::string name_;
  std::string type_ = "yaml";
  std::vector<std::string> dirs_;
  std::string used_;
  // Keys are stored lower-cased.
  std::map<std::string, Value, std::less<>> explicit_;
  std::map<std::string, Value, std::less<>> file_;
  std::map<std::string, Value, std::less<>> defaults_;
};

}  // namespace pomly::settings
