// The session store: every recorded work session and every paused timer, kept
// in one database file. DB is the interface the rest of the program uses; the
// Client of store/client.h is its one implementation, and tests may put a fake
// in its place. The store never prints; failures are thrown as pomly::Error.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/models/session.h"
#include "internal/models/session_record.h"
#include "internal/models/timer.h"
#include "internal/timeutil/instant.h"

namespace pomly::store {

// The error of an open that could not get the file's lock within one second:
// another process holds the store.
inline constexpr std::string_view kErrAlreadyRunning =
    "is Pomly already running? Only one instance can be active at a time";
// RetrievePausedTimers on an empty "timers" bucket.
inline constexpr std::string_view kErrNoPausedTimers = "no paused timers were found";

// One entry of UpdateSessions: the record goes under the key text of `first`.
using SessionUpdate = std::pair<timeutil::Instant, models::Session>;

// Receives one session of ForEachSession as its stored record taken apart.
using SessionFn = std::function<void(const models::SessionRecordView& session)>;

// Every operation that needs the file runs in one transaction of its own:
// a change is applied whole and durably when it returns, and not at all when
// it throws. On a closed store they throw the engine's "database not open".
// A session record that doesn't decode fails the operation that reads it
// (with the decoding error under the record's key: RecordError in
// store/keys.h), and no partial result is returned. Implementations may be
// called from several threads; writes are serialised.
class DB {
 public:
  virtual ~DB() = default;

  // Releases the file and its lock. Closing a closed store does nothing.
  virtual void Close() = 0;
  // Removes every paused timer.
  virtual void DeleteAllTimers() = 0;
  // For each time in order: removes the session under its key text, and every
  // paused timer whose session_key is the same instant (compared as instants,
  // not texts). All or nothing.
  virtual void DeleteSessions(std::span<const timeutil::Instant> times) = 0;
  // Removes the paused timer under the key text of start; no error when absent.
  virtual void DeleteTimer(const timeutil::Instant& start) = 0;
  // The session under the key text of start, or an empty Session (every field
  // empty or zero) when there is none.
  [[nodiscard]] virtual models::Session GetSession(const timeutil::Instant& start) = 0;
  // The sessions that overlap [start, end] in key order: those keyed from
  // start's second to end's second (fractions of the bounds dropped), plus the
  // one before them when it ends after start. With tags, only sessions that
  // carry at least one of them (exact text), each once. An empty result is no
  // error.
  [[nodiscard]] virtual std::vector<models::Session> GetSessions(
      const timeutil::Instant& start, const timeutil::Instant& end,
      std::span<const std::string> tags) = 0;
  // The range scan: hands fn the sessions GetSessions(start, end, tags)
  // gives, in the same order, each as its stored record taken apart
  // (models::SessionRecordView): as it lies in the file when it is in the
  // written form (session_record.md), else as the writer writes what
  // DecodeSession reads from it. The tag filter is models::TagFilter's. fn
  // sees each record as it is read, so a record that doesn't decode throws
  // (RecordError) when the scan reaches it, after fn has seen those before
  // it. A caller that must act on every record or none (a listing) keeps
  // what it needs in fn and acts in done, which is called after the last
  // record (when not empty): the texts a view points to stay valid until done
  // returns, the view's stretches only during the call. fn and done may
  // throw, which ends the scan, and must not call back into the store, which
  // is busy until the scan returns. For a long range this holds little
  // memory: records are read one at a time. This version runs GetSessions and
  // hands over what the writer writes for each session.
  virtual void ForEachSession(const timeutil::Instant& start, const timeutil::Instant& end,
                              std::span<const std::string> tags, const SessionFn& fn,
                              const std::function<void()>& done);
  // The start of the first session in key order, read from its key alone:
  // the record isn't read, so a damaged one fails only the reads that cover
  // it. nullopt when there is no session or that key isn't a time. This
  // version asks GetSessions for every session.
  [[nodiscard]] virtual std::optional<timeutil::Instant> FirstSessionStart();
  // Finds out, before a caller starts something whose result it will store
  // (a countdown), whether the store can take writes without harm: every
  // part of the file a write could meet must be readable, and nothing in use
  // may be listed as free. Throws the damage found, in the words a listing
  // of that damage would use. Reads the whole file. This version checks
  // nothing.
  virtual void CheckWritable() {}
  // For a reader that keeps the store open for long (the web report): when
  // the path no longer names the open file (a sync tool replaced it by
  // rename, or it was removed), logs it and opens the file now at the path
  // (taking its lock) and prepares it, as a write does before it writes, so
  // that the next read sees that file. Nothing when the store is closed.
  // Throws what opening the file throws. This version does nothing.
  virtual void FollowReplacedFile() {}
  // Takes the file again after Close (waiting up to one second for its lock).
  // Doesn't create buckets or look at the version.
  virtual void Open() = 0;
  // Every paused timer, the latest key first. Throws kErrNoPausedTimers
  // (kNotFound) when there is none.
  [[nodiscard]] virtual std::vector<models::Timer> RetrievePausedTimers() = 0;
  // Stores each session under the key text of its entry's instant, replacing
  // what is there. Every record is encoded before the file is touched.
  virtual void UpdateSessions(std::span<const SessionUpdate> sessions) = 0;
  // Stores the timer under the key text of its start_time.
  virtual void UpdateTimer(const models::Timer& timer) = 0;
  // The importer's one write: removes the sessions under the key texts of
  // removed (with the paused timers that point at them, as DeleteSessions
  // does), then stores sessions as UpdateSessions does, all in one
  // transaction: all or nothing. This version runs DeleteSessions and then
  // UpdateSessions, which is two transactions.
  virtual void ReplaceSessions(std::span<const timeutil::Instant> removed,
                               std::span<const SessionUpdate> sessions);
};

}  // namespace pomly::store
