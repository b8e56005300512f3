#include "internal/settings/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "internal/errors/error.h"
#include "internal/platform/file.h"

namespace pomly::settings {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view key) {
  std::string out(key);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The text of the last failed library call, as the system words it.
std::string systemMessage(int err) { return std::generic_category().message(err); }

Error parseError(std::string_view detail) {
  return Error(fmt::format("While parsing config: {}", detail), Code::kInvalid);
}

// The settings file is the user's, so a link to it is followed; but only a
// regular file of at most this size is read, so that a name that leads to a
// device or a FIFO gives an error instead of an endless read or a hang.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

template <typename Map>
const Value* find(const Map& layer, std::string_view key) {
  auto it = layer.find(key);
  if (it == layer.end() || it->second.is_null()) return nullptr;
  return &it->second;
}

}  // namespace

void Settings::ReadConfig() {
  if (type_ != "yaml" && type_ != "yml") {
    throw Errorf(Code::kInvalid, "unsupported settings file type {:?}", type_);
  }
  std::vector<std::string> tried;
  for (const std::string& dir : dirs_) {
    const fs::path path = fs::path(dir) / name_;
    std::error_code ec;
    const bool exists = fs::exists(fs::symlink_status(path, ec));
    if (ec && ec != std::errc::no_such_file_or_directory) {
      throw Errorf(Code::kIo, "stat {}: {}", path.string(), ec.message());
    }
    if (!exists) {
      tried.push_back(dir);
      continue;
    }
    const std::string text =
        platform::ReadRegularFile(path.string(), kMaxFileSize, platform::Symlink::kFollow);
    ReadConfigText(text);
    used_ = path.string();
    return;
  }
  throw Errorf(Code::kNotFound, "settings file {:?} not found in [{}]", name_,
               fmt::join(tried, ", "));
}

void Settings::ReadConfigText(std::string_view text) {
  YAML::Node root;
  try {
    root = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    if (e.mark.is_null()) throw parseError(e.msg);
    throw parseError(
        fmt::format("line {}, column {}: {}", e.mark.line + 1, e.mark.column + 1, e.msg));
  }
  std::map<std::string, Value, std::less<>> values;
  if (root.IsNull()) {
    file_ = std::move(values);  // an empty file, or one with only comments
    return;
  }
  if (!root.IsMap()) throw parseError("the top level is not a mapping of keys to values");

  std::map<std::string, int, std::less<>> seen_line;
  for (const auto& entry : root) {
    if (!entry.first.IsScalar()) continue;  // a key that isn't a name can't be asked for
    std::string key = lower(entry.first.Scalar());
    const int line = entry.first.Mark().line + 1;
    // Keys are matched without case, so Notify and notify name one setting;
    // rather than pick one silently, say where both are.
    if (auto it = seen_line.find(key); it != seen_line.end()) {
      throw parseError(fmt::format("line {}: key {:?} is already defined at line {}", line,
                                   entry.first.Scalar(), it->second));
    }
    seen_line.emplace(key, line);
    values.emplace(std::move(key), Value::FromNode(entry.second));
  }
  file_ = std::move(values);
}

bool Settings::IsSet(std::string_view key) const { return !Get(key).is_null(); }

Value Settings::Get(std::string_view key) const {
  const std::string k = lower(key);
  if (const Value* v = find(explicit_, k)) return *v;
  if (const Value* v = find(file_, k)) return *v;
  if (const Value* v = find(defaults_, k)) return *v;
  return Value();
}

void Settings::Set(std::string_view key, Value value) {
  explicit_.insert_or_assign(lower(key), std::move(value));
}

void Settings::SetDefault(std::string_view key, Value value) {
  defaults_.insert_or_assign(lower(key), std::move(value));
}

std::map<std::string, Value> Settings::AllSettings() const {
  std::set<std::string, std::less<>> keys;
  for (const auto* layer : {&explicit_, &file_, &defaults_}) {
    for (const auto& [k, v] : *layer) keys.insert(k);
  }
  std::map<std::string, Value> out;
  for (const std::string& k : keys) {
    Value v = Get(k);
    if (!v.is_null()) out.emplace(k, std::move(v));
  }
  return out;
}

std::string Settings::Render() const {
  std::string out;
  for (const auto& [key, value] : AllSettings()) {
    out += QuoteText(key);
    out += ": ";
    out += value.ToYaml();
    out += '\n';
  }
  return out;
}

void Settings::WriteConfigAs(const std::string& path) const {
  const std::string text = Render();
  std::error_code ec;
  const bool existed = fs::exists(fs::symlink_status(path, ec));
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    const int err = errno != 0 ? errno : EIO;
    throw Errorf(Code::kIo, "open {}: {}", path, systemMessage(err));
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) {
    const int err = errno != 0 ? errno : EIO;
    throw Errorf(Code::kIo, "write {}: {}", path, systemMessage(err));
  }
  // A new file gets 0644 less the mask: the stream created it with 0666 less
  // the mask, so only the group and other write bits remain to be dropped. An
  // existing file keeps its own permission bits.
  if (!existed) {
    fs::permissions(path, fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  }
}

}  // namespace pomly::settings
