// Workload scripts and entry dumps for the compatibility tests. The same script
// text drives our engine here and the reference engine in refdriver, and both
// print their files' entries in one dump format, so two files can be compared
// line by line whichever engine wrote or reads them.
//
// Script grammar (one operation per line, '#' starts a comment; PATH is bucket
// names joined by '/'; a KEY token "c*N" is the character c repeated N times):
//
//   update | commit | rollback        begin and end a read-write transaction
//   bucket PATH                       create every bucket along PATH if absent
//   put PATH KEY SIZE                 put KEY with GenValue(KEY, SIZE)
//   delete PATH KEY                   delete KEY
//   fill PATH PREFIX FROM TO SIZE     put PREFIX%08d for FROM <= n < TO
//   erase PATH PREFIX FROM TO         delete PREFIX%08d for FROM <= n < TO
//   random PATH SEED COUNT KEYS MAX   COUNT splitmix64-driven puts (3 in 4, of
//                                     sizes 0..MAX) and deletes of r%06d, < KEYS
//   clear PATH                        delete every plain key through one cursor
//
// Dump format, entries in key order, nested buckets depth first:
//   bucket <path>                     path = hex names joined by '/'
//   key <path> <key hex> <value hex>  an empty value prints as "-"
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "store/engine/db.h"

namespace pomly::compat {

// The value a script stores for key with the given size. It depends on both,
// so rewriting a key with another size changes every byte.
[[nodiscard]] std::string GenValue(std::string_view key, std::size_t size);

// The splitmix64 generator behind the "random" operation.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();

 private:
  std::uint64_t state_;
};

// Runs script against db, one transaction per update block. Throws
// pomly::Error "<name> line N: <cause>" on a malformed line or an engine error;
// the transaction in progress is rolled back.
void RunScript(engine::DB& db, std::istream& script, std::string_view name);

// Prints every top-level bucket of tx and everything inside it.
void Dump(engine::Tx& tx, std::ostream& out);

}  // namespace pomly::compat
