#include "store/client.h"

#include <chrono>
#include <mutex>

#include "internal/errors/error.h"
#include "internal/log/log.h"
#include "store/engine/errors.h"
#include "store/keys.h"

namespace pomly::store {
namespace {

// How long an open waits for another process to let go of the file.
constexpr std::chrono::milliseconds kLockWait{1000};

// Opens the file with owner-only permissions and the lock wait above. A lock
// that stays held means another instance has the store.
engine::DB openDB(const std::string& path) {
  engine::Options options;
  options.timeout = kLockWait;
  options.mode = 0600;
  try {
    return engine::DB::Open(path, options);
  } catch (const Error& e) {
    if (e.code() == Code::kTimeout) {
      throw Error(std::string(kErrAlreadyRunning), Code::kTimeout, std::make_shared<Error>(e));
    }
    throw;
  }
}

}  // namespace

Client::Client(std::string path, engine::DB db) : path_(std::move(path)), db_(std::move(db)) {}

Client::~Client() = default;

std::unique_ptr<Client> NewClient(const std::string& path) {
  std::unique_ptr<Client> client(new Client(path, openDB(path)));
  // On failure the client, and with it the file lock, goes away here.
  client->prepare();
  return client;
}

std::unique_ptr<Client> OpenReader(const std::string& path, std::chrono::milliseconds wait) {
  engine::Options options;
  options.timeout = wait;
  options.read_only = true;
  try {
    return std::unique_ptr<Client>(new Client(path, engine::DB::Open(path, options)));
  } catch (const Error& e) {
    if (e.code() == Code::kTimeout) return nullptr;
    throw;
  }
}

void Client::prepare() {
  db_.Update([](engine::Tx& tx) {
    tx.CreateBucketIfNotExists(kSessionsBucket);
    tx.CreateBucketIfNotExists(kTimersBucket);
    tx.CreateBucketIfNotExists(kMetaBucket);
  });
  // The conversion and the version update commit together or not at all.
  db_.Update([&](engine::Tx& tx) { updateVersion(tx); });
}

void Client::FollowReplacedFile() {
  followReplacedFile("database file was replaced, reading the file now at its path");
}

void Client::followReplacedFile(std::string_view message) {
  {
    std::shared_lock lock(mu_);
    if (!db_.is_open() || db_.IsAtPath()) return;
  }
  std::unique_lock lock(mu_);
  if (!db_.is_open() || db_.IsAtPath()) return;
  log::Info(message, {{"path", path_}});
  db_.Close();
  db_ = openDB(path_);
  prepare();
}

void Client::updateVersion(engine::Tx& tx) {
  engine::Bucket meta = tx.CreateBucketIfNotExists(kMetaBucket);
  std::string previous;
  if (auto v = meta.Get(kVersionKey)) previous = std::string(*v);
  if (previous.empty()) {
    log::Info("running db migrations to v1.4.0 format");
    migrateV1_4_0(tx);
  } else if (previous == kCurrentVersion) {
    return;
  }
  log::Info("updating db version",
            {{"previous_version", previous}, {"new_version", kCurrentVersion}});
  meta.Put(kVersionKey, kCurrentVersion);
}

void Client::CheckWritable() {
  std::shared_lock lock(mu_);
  db_.CheckWritable();
}

void Client::Close() {
  std::unique_lock lock(mu_);
  db_.Close();
}

void Client::Open() {
  std::unique_lock lock(mu_);
  db_.Close();
  db_ = openDB(path_);
}

models::Session Client::decodeSession(std::string_view key, std::string_view value) {
  ++session_decodes_;
  try {
    return models::DecodeSession(value);
  } catch (const Error& e) {
    throw RecordError(key, e);
  }
}

}  // namespace pomly::store
