/*
 * Turns script text into database changes and prints a database as text, with both results fixed
 * entirely by their input so that two runs can be compared. RunScript reads line by line, keeps at
 * most one open transaction, and hands the lines inside it to runOp, which resolves the bucket
 * path and applies the operation. Stored values come from GenValue, so a script gives sizes and
 * never contents. Dump goes the other way, recursing through the buckets with cursors and writing
 * keys and values in hex.
 */
#include "tests/compat/workload.h"

#include <fmt/format.h>

#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

#include "internal/errors/error.h"

namespace pomly::compat {

namespace {

// Splits on whitespace, so no key or bucket name in a script can contain any. A blank line gives
// an empty vector, which RunScript skips.
std::vector<std::string> splitFields(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string f; in >> f;) out.push_back(f);
  return out;
}

// The whole token must be decimal digits that fit 64 bits: "12x", "-1" and an overflowing number
// are all rejected.
std::uint64_t number(const std::string& tok) {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), n);
  if (ec != std::errc() || end != tok.data() + tok.size()) {
    throw Errorf(Code::kInvalid, "bad number {:?}", tok);
  }
  return n;
}

// "a*3" becomes "aaa". A token whose tail is not a complete number, such as "a*3x", is taken
// literally instead of being refused.
std::string parseKey(const std::string& tok) {
  if (tok.size() >= 3 && tok[1] == '*') {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(tok.data() + 2, tok.data() + tok.size(), n);
    if (ec == std::errc() && end == tok.data() + tok.size()) return std::string(n, tok[0]);
  }
  return tok;
}

// Zero padding makes byte order equal numeric order up to 99999999: 7 gives "00000007" after the
// prefix, 12 gives "00000012".
std::string seqKey(std::string_view prefix, std::uint64_t n) {
  return fmt::format("{}{:08d}", prefix, n);
}

// The bucket at path; with create, every missing bucket along it is made.
engine::Bucket bucketAt(engine::Tx& tx, std::string_view path, bool create) {
  std::optional<engine::Bucket> b;
  std::size_t start = 0;
  // For "a/b" the rounds take "a" (start 0) and "b" (start 2), then start is 4 and the loop ends.
  // Since `<=` admits an empty path, at least one round runs and b is set on return.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (create) {
      b = b ? b->CreateBucketIfNotExists(name) : tx.CreateBucketIfNotExists(name);
    } else {
      b = b ? b->Child(name) : tx.Bucket(name);
      if (!b) throw Errorf(Code::kNotFound, "bucket {:?} not found", path);
    }
    start = end + 1;
  }
  return *b;
}

void runOp(engine::Tx& tx, const std::vector<std::string>& f) {
  // Field counts include the operation's own name, hence n - 1 in the message. The check must come
  // before the branches below, which index f without testing its size.
  static const std::pair<std::string_view, std::size_t> kArity[] = {
      {"bucket", 2}, {"put", 4},    {"delete", 3}, {"fill", 6},
      {"erase", 5},  {"random", 6}, {"clear", 2},
  };
  const std::string& op = f[0];
  bool known = false;
  for (const auto& [name, n] : kArity) {
    if (op != name) continue;
    known = true;
    if (f.size() != n) throw Errorf(Code::kInvalid, "{} takes {} arguments", op, n - 1);
  }
  if (!known) throw Errorf(Code::kInvalid, "unknown operation {:?}", op);

  // Only "bucket" creates what is missing, and this call is all of its work. The other operations
  // fail with kNotFound on an absent bucket.
  engine::Bucket b = bucketAt(tx, f[1], op == "bucket");
  if (op == "put") {
    std::string key = parseKey(f[2]);
    b.Put(key, GenValue(key, number(f[3])));
  } else if (op == "delete") {
    b.Delete(parseKey(f[2]));
  } else if (op == "fill") {
    for (std::uint64_t n = number(f[3]); n < number(f[4]); ++n) {
      std::string key = seqKey(f[2], n);
      b.Put(key, GenValue(key, number(f[5])));
    }
  } else if (op == "erase") {
    for (std::uint64_t n = number(f[3]); n < number(f[4]); ++n) b.Delete(seqKey(f[2], n));
  } else if (op == "random") {
    SplitMix64 g(number(f[2]));
    const std::uint64_t count = number(f[3]), keys = number(f[4]), max_size = number(f[5]);
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t r = g.Next();
      std::string key = fmt::format("r{:06d}", r % keys);
      // True when the top two bits are both zero, one draw in four. A delete uses one draw and a
      // put two, so changing the number or order of draws changes everything after it for the same
      // seed.
      if (r >> 62 == 0) {
        b.Delete(key);
      } else {
        b.Put(key, GenValue(key, g.Next() % (max_size + 1)));
      }
    }
  } else if (op == "clear") {
    // Relies on the cursor's walk guarantee: after Delete, Next is the entry
    // that followed the deleted one.
    engine::Cursor c = b.Cursor();
    for (auto e = c.First(); e;) {
      if (e->is_bucket) {
        e = c.Next();
        continue;
      }
      c.Delete();
      e = c.Next();
    }
  }
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so that a byte of 0x80 or more still gives table indexes from 0 to 15.
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

void dumpBucket(const engine::Bucket& b, const std::string& path, std::ostream& out) {
  engine::Cursor c = b.Cursor();
  for (auto e = c.First(); e; e = c.Next()) {
    if (e->is_bucket) {
      // Hex names never contain '/', so the joined path stays unambiguous even if a bucket name
      // has one.
      std::string child = path + "/" + hexOf(e->key);
      out << "bucket " << child << '\n';
      auto sub = b.Child(e->key);
      if (!sub) throw Errorf(Code::kCorrupt, "cursor names bucket {} that Child can't find", child);
      dumpBucket(*sub, child, out);
      continue;
    }
    out << "key " << path << ' ' << hexOf(e->key) << ' '
        << (e->value.empty() ? std::string("-") : hexOf(e->value)) << '\n';
  }
}

}  // namespace

std::string GenValue(std::string_view key, std::size_t size) {
  // Key "ab" with size 3 gives c = 14 + 3 + 97 + 98 = 212, so the value's bytes are 212, 243 and
  // 23.
  std::uint64_t c = key.size() * 7 + size;
  for (unsigned char ch : key) c += ch;
  // (i*31 + c) % 251 repeats every 251 bytes: build one period, then copy it.
  char pattern[251];
  for (std::size_t i = 0; i < 251; ++i) pattern[i] = static_cast<char>((i * 31 + c) % 251);
  std::string v(size, '\0');
  for (std::size_t i = 0; i < size; i += 251)
    v.replace(i, std::min<std::size_t>(251, size - i), pattern,
              std::min<std::size_t>(251, size - i));
  return v;
}

// The state only steps by a constant, wrapping at 64 bits; the mixing works on a copy and never
// feeds back into it.
std::uint64_t SplitMix64::Next() {
  state_ += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void RunScript(engine::DB& db, std::istream& script, std::string_view name) {
  std::optional<engine::Tx> tx;
  std::string line;
  for (int line_no = 1; std::getline(script, line); ++line_no) {
    // Cuts at the first '#' anywhere, even inside a token. Skipped lines still count in line_no.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::vector<std::string> f = splitFields(line);
    if (f.empty()) continue;
    try {
      if (f[0] == "update") {
        if (tx) throw Error("nested update", Code::kInvalid);
        tx = db.Begin(true);
      } else if (f[0] == "commit" || f[0] == "rollback") {
        if (!tx) throw Errorf(Code::kInvalid, "{} outside update", f[0]);
        // Emptying tx before finishing means a Commit that throws leaves no half-finished
        // transaction in it.
        engine::Tx done = std::move(*tx);
        tx.reset();
        if (f[0] == "commit") {
          done.Commit();
        } else {
          done.Rollback();
        }
      } else {
        if (!tx) throw Errorf(Code::kInvalid, "{} outside update", f[0]);
        runOp(*tx, f);
      }
    } catch (const Error& e) {
      throw e.Wrap(fmt::format("{} line {}", name, line_no));
    }
  }
  if (tx) throw Errorf(Code::kInvalid, "{}: script ends inside an update", name);
}

void Dump(engine::Tx& tx, std::ostream& out) {
  engine::Cursor c = tx.Cursor();
  for (auto e = c.First(); e; e = c.Next()) {
    std::string path = hexOf(e->key);
    out << "bucket " << path << '\n';
    auto b = tx.Bucket(e->key);
    if (!b) throw Errorf(Code::kCorrupt, "top-level cursor names {} but it is no bucket", path);
    dumpBucket(*b, path, out);
  }
}

}  // namespace pomly::compat
