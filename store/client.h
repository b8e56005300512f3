// The session store over the database engine: opening and preparing the file
// (buckets, the version record and the one-time conversion of files written
// before the 1.4.0 format) and the DB operations, each in one transaction.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "store/db.h"
#include "store/engine/db.h"

namespace pomly::store {

class Client final : public DB {
 public:
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // Closes the handle (releasing the file lock) if it is still open.
  ~Client() override;

  void Close() override;
  void DeleteAllTimers() override;
  void DeleteSessions(std::span<const timeutil::Instant> times) override;
  void DeleteTimer(const timeutil::Instant& start) override;
  [[nodiscard]] models::Session GetSession(const timeutil::Instant& start) override;
  [[nodiscard]] std::vector<models::Session> GetSessions(
      const timeutil::Instant& start, const timeutil::Instant& end,
      std::span<const std::string> tags) override;
  // Reads each record in place, and decodes only those not stored exactly in
  // the written form.
  void ForEachSession(const timeutil::Instant& start, const timeutil::Instant& end,
                      std::span<const std::string> tags, const SessionFn& fn,
                      const std::function<void()>& done) override;
  std::optional<timeutil::Instant> FirstSessionStart() override;
  void CheckWritable() override;
  void FollowReplacedFile() override;
  // Opens the file this client was made for. When the client is still open,
  // its own handle is closed first, so that it doesn't wait on its own lock.
  void Open() override;
  [[nodiscard]] std::vector<models::Timer> RetrievePausedTimers() override;
  void UpdateSessions(std::span<const SessionUpdate> sessions) override;
  void UpdateTimer(const models::Timer& timer) override;
  void ReplaceSessions(std::span<const timeutil::Instant> removed,
                       std::span<const SessionUpdate> sessions) override;

  // For tests: how many session records this client has read so far, each
  // decoded or checked in its stored form.
  [[nodiscard]] std::uint64_t session_decodes() const { return session_decodes_.load(); }

 private:
  friend std::unique_ptr<Client> NewClient(const std::string& path);
  friend std::unique_ptr<Client> OpenReader(const std::string& path,
                                            std::chrono::milliseconds wait);
  Client(std::string path, engine::DB db);

  // Decodes the session record value stored under key; a failure is thrown
  // as RecordError, naming the key.
  models::Session decodeSession(std::string_view key, std::string_view value);
  // Removes the session under the key text of t and every paused timer that
  // points at it, inside tx.
  static void deleteSession(engine::Tx& tx, const timeutil::Instant& t);
  // The conversion of a file written before the 1.4.0 format, inside tx.
  void migrateV1_4_0(engine::Tx& tx);
  void migrateSessionsV1_4_0(engine::Tx& tx);
  void migrateTimersV1_4_0(engine::Tx& tx);
  // Brings the version record up to date inside tx, converting first when
  // the file has none.
  void updateVersion(engine::Tx& tx);
  // Makes the open file ready: its buckets, then its version record (each
  // step committed whole or not at all).
  void prepare();
  // Before a write: when the path no longer names the open file (a sync tool
  // replaced it by rename, or it was removed), logs it and opens the file now
  // at the path (taking its lock) and prepares it, so that the write reaches
  // the file that the path names, not a nameless one.
  void followReplacedFile(
      std::string_view message = "database file was replaced, writing to the file now at its path");

  std::string path_;
  // Operations hold it shared while they use db_; Close and Open hold it
  // exclusively while they replace the handle.
  mutable std::shared_mutex mu_;
  engine::DB db_;
  std::atomic<std::uint64_t> session_decodes_{0};
};

// Opens the database file at path (created with mode 0600 when missing,
// waiting up to one second for its lock) and prepares it: in one transaction
// the buckets "sessions", "timers" and "pomly" are created where missing; in a
// second one the version record is brought to the current version, after the
// 1.4.0 conversion when the file had none. Each step commits whole or not at
// all. Throws kErrAlreadyRunning (kTimeout) when the lock is held elsewhere,
// and any other open, engine or decoding error unchanged.
[[nodiscard]] std::unique_ptr<Client> NewClient(const std::string& path);

// Opens the database file at path for reading only, under a shared lock,
// waiting at most `wait` for a process that holds the store (a running
// timer) to let go: for a quick look that must neither wait long nor write
// (the status command). Nothing is created, prepared or converted; a file
// without buckets reads as holding no sessions. Gives nullptr when the wait
// ran out. Throws Code::kNotFound when there is no file at path, and any
// other open error unchanged. Only the reads of DB may be used on it.
[[nodiscard]] std::unique_ptr<Client> OpenReader(const std::string& path,
                                                 std::chrono::milliseconds wait);

}  // namespace pomly::store
