// A seeded random workload checked against an in-memory model after every
// transaction, and inside transactions after their steps: puts, deletes,
// nested buckets, cursor walks that delete and add, rollbacks, failed updates
// and reopens.
#include <map>
#include <random>

#include "store/engine/test_util.h"

namespace pomly::engine {
namespace {

using testing::Dump;
using testing::EngineTest;

struct ModelBucket {
  std::map<std::string, std::string> keys;
  std::map<std::string, ModelBucket> buckets;
};

void dumpModel(const ModelBucket& b, const std::string& indent, std::vector<std::string>& out) {
  // Keys and buckets share one key space; merge them in key order.
  auto k = b.keys.begin();
  auto n = b.buckets.begin();
  while (k != b.keys.end() || n != b.buckets.end()) {
    if (n == b.buckets.end() || (k != b.keys.end() && k->first < n->first)) {
      out.push_back(indent + k->first + "=" + k->second);
      ++k;
    } else {
      out.push_back(indent + "[" + n->first + "]");
      dumpModel(n->second, indent + "  ", out);
      ++n;
    }
  }
}

std::vector<std::string> dumpModel(const ModelBucket& root) {
  std::vector<std::string> out;
  for (const auto& [name, b] : root.buckets) {
    out.push_back("[" + name + "]");
    dumpModel(b, "  ", out);
  }
  return out;
}

class Workload {
 public:
  explicit Workload(std::uint32_t seed) : rng_(seed) {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  std::string key() {
    const int k = pick(400);
    // Lengths vary so that pages split at different places.
    return "k" + std::to_string(k) + std::string(static_cast<std::size_t>(k % 7) * 5, 'p');
  }

  std::string value() {
    const int r = pick(100);
    std::size_t len = static_cast<std::size_t>(pick(120));
    if (r < 3) len = 3000 + static_cast<std::size_t>(pick(9000));  // beyond one page
    std::string v(len, 'a');
    for (char& c : v) c = static_cast<char>('a' + pick(26));
    return v;
  }

  // A random existing bucket below the top level, as a path of names.
  std::vector<std::string> bucketPath(ModelBucket& root) {
    std::vector<std::string> path;
    ModelBucket* at = &root;
    while (!at->buckets.empty() && (path.empty() || pick(3) == 0)) {
      auto it = at->buckets.begin();
      std::advance(it, pick(static_cast<int>(at->buckets.size())));
      path.push_back(it->first);
      at = &it->second;
    }
    return path;
  }

  static ModelBucket& modelAt(ModelBucket& root, const std::vector<std::string>& path) {
    ModelBucket* b = &root;
    for (const auto& name : path) b = &b->buckets.at(name);
    return *b;
  }

  static Bucket engineAt(Tx& tx, const std::vector<std::string>& path) {
    Bucket b = *tx.Bucket(path[0]);
    for (std::size_t i = 1; i < path.size(); ++i) b = *b.Child(path[i]);
    return b;
  }

  // One operation on a random bucket, applied to the engine and the model.
  void step(Tx& tx, ModelBucket& root) {
    if (root.buckets.empty() || pick(20) == 0) {
      const std::string name = "top" + std::to_string(pick(4));
      tx.CreateBucketIfNotExists(name);
      root.buckets[name];
      return;
    }
    const auto path = bucketPath(root);
    ModelBucket& m = modelAt(root, path);
    Bucket b = engineAt(tx, path);
    const int op = pick(100);
    if (op < 45) {
      const std::string k = key();
      if (m.buckets.count(k)) {
        EXPECT_ERROR(b.Put(k, "x"), "incompatible value");
      } else {
        const std::string v = value();
        b.Put(k, v);
        m.keys[k] = v;
      }
    } else if (op < 65) {
      const std::string k = key();
      if (m.buckets.count(k)) {
        EXPECT_ERROR(b.Delete(k), "incompatible value");
      } else {
        b.Delete(k);
        m.keys.erase(k);
      }
    } else if (op < 72) {
      const std::string k = key();
      const auto got = b.Get(k);
      const auto it = m.keys.find(k);
      EXPECT_EQ(got.has_value(), it != m.keys.end()) << k;
      if (got && it != m.keys.end()) {
        EXPECT_EQ(*got, it->second);
      }
    } else if (op < 78 && path.size() < 4) {
      const std::string name = "n" + std::to_string(pick(5));
      if (m.keys.count(name)) {
        EXPECT_ERROR(b.CreateBucket(name), "incompatible value");
      } else if (m.buckets.count(name)) {
        EXPECT_ERROR(b.CreateBucket(name), "bucket already exists");
      } else {
        b.CreateBucket(name);
        m.buckets[name];
      }
    } else if (op < 81) {
      if (m.buckets.empty()) return;
      auto it = m.buckets.begin();
      std::advance(it, pick(static_cast<int>(m.buckets.size())));
      b.DeleteBucket(it->first);
      m.buckets.erase(it);
    } else if (op < 91) {
      walkDeleting(b, m);
    } else {
      walkAdding(b, m);
    }
  }

  // From a random start, visits entries in order and deletes some of them.
  void walkDeleting(Bucket& b, ModelBucket& m) {
    const std::string from = key();
    const int every = 1 + pick(3);
    std::vector<std::string> want;
    dumpKeys(m, from, want);
    std::vector<std::string> seen;
    auto c = b.Cursor();
    int i = 0;
    for (auto e = c.Seek(from); e; e = c.Next(), ++i) {
      seen.emplace_back(e->key);
      if (!e->is_bucket && i % every == 0) {
        m.keys.erase(std::string(e->key));
        c.Delete();
      }
    }
    EXPECT_EQ(seen, want);
  }

  // Walks backwards and puts a new key beside each visited one; the walk
  // must not see them.
  void walkAdding(Bucket& b, ModelBucket& m) {
    std::vector<std::string> want;
    dumpKeys(m, "", want);
    std::reverse(want.begin(), want.end());
    std::vector<std::string> seen;
    auto c = b.Cursor();
    for (auto e = c.Last(); e; e = c.Prev()) {
      const std::string k(e->key);
      seen.push_back(k);
      if (k.size() > 40 || pick(3) != 0) continue;
      for (const std::string& added : {k + "+", k.substr(0, k.size() - 1)}) {
        if (added.empty() || m.buckets.count(added) || m.keys.count(added)) continue;
        b.Put(added, "added");
        m.keys[added] = "added";
      }
    }
    EXPECT_EQ(seen, want);
  }

  static void dumpKeys(const ModelBucket& m, const std::string& from,
                       std::vector<std::string>& out) {
    std::map<std::string, int> all;
    for (const auto& [k, v] : m.keys) all[k];
    for (const auto& [k, v] : m.buckets) all[k];
    for (auto it = all.lower_bound(from); it != all.end(); ++it) out.push_back(it->first);
  }

 private:
  std::mt19937 rng_;
};

class RandomWorkloadTest : public EngineTest,
                           public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomWorkloadTest, MatchesModel) {
  Workload w(GetParam());
  ModelBucket model;
  const Options options = testing::NoSyncOptions();
  DB db = Open(options);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    ModelBucket next = model;
    const int ops = 1 + w.pick(round % 10 == 0 ? 400 : 40);
    // The transaction's own view of its changes: after every step of short
    // transactions, and at the end of every one (a rolled-back transaction
    // is seen nowhere else).
    const auto steps = [&](Tx& tx) {
      for (int i = 0; i < ops; ++i) {
        w.step(tx, next);
        if (ops <= 8) {
          ASSERT_EQ(Dump(tx), dumpModel(next)) << "step " << i;
        }
      }
      ASSERT_EQ(Dump(tx), dumpModel(next));
    };
    const int ending = w.pick(10);
    if (ending == 0) {  // rolled back by hand
      Tx tx = db.Begin(true);
      steps(tx);
      tx.Rollback();
    } else if (ending == 1) {  // the update's function fails
      EXPECT_THROW(db.Update([&](Tx& tx) {
        steps(tx);
        throw std::runtime_error("abandon");
      }),
                   std::runtime_error);
    } else {
      db.Update(steps);
      model = std::move(next);
    }
    if (HasFatalFailure()) return;
    ASSERT_EQ(Dump(db), dumpModel(model));
    if (round % 15 == 14) {
      db.Close();
      db = Open(options);
      db.View([](Tx& tx) { tx.Check(); });
      ASSERT_EQ(Dump(db), dumpModel(model));
    }
  }
  db.View([](Tx& tx) { tx.Check(); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomWorkloadTest, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace pomly::engine
