// Cursors: ordered walks over a bucket's leaves. A cursor remembers the key it
// stands on; when its bucket changes under it, it finds its place again by
// that key, which gives the walk guarantees of db.h without tracking every
// change.
#include <algorithm>

#include "store/engine/impl.h"

namespace pomly::engine {

void CursorImpl::start() {
  b_->CheckUsable();
  stamp_ = b_->tx->stamp;
}

bool CursorImpl::visible(Frame& f, std::size_t i) const {
  return f.node == nullptr || f.node->inodes[i].stamp <= stamp_;
}

Entry CursorImpl::entryAt(Frame& f, std::size_t i) const {
  if (f.node) {
    const Inode& in = f.node->inodes[i];
    const bool bucket = (in.flags & kBucketLeafFlag) != 0;
    return Entry{in.key, bucket ? std::string_view() : in.value, bucket};
  }
  return pageEntry(f.page, i);
}

Entry CursorImpl::pageEntry(const PageView& page, std::size_t i) {
  const LeafElement e = page.leaf(i);
  return Entry{e.key, e.is_bucket() ? std::string_view() : e.value, e.is_bucket()};
}

namespace {
// How many keys of a leaf are asked for at once: about one leaf page's worth
// of session-sized entries. Smaller entries share cache lines, which the
// hardware loads ahead on its own once a walk goes through them in order.
constexpr std::size_t kKeysAhead = 8;
}  // namespace

// Hints for a walk from Seek that has just reached a leaf page, so that its
// cache misses overlap instead of following one another: the keys it is
// about to read on this leaf and on the next one (whose header the previous
// call asked for), and the header of the leaf after that.
void CursorImpl::prefetchAhead() {
  const Frame& f = path_.back();
  if (!prefetch_keys_ || f.node != nullptr) return;
  const auto from = static_cast<std::size_t>(std::max<std::ptrdiff_t>(f.index, 0));
  f.page.PrefetchLeafKeys(from, from + kKeysAhead);
  if (path_.size() < 2) return;
  const Frame& up = path_[path_.size() - 2];
  if (up.node != nullptr) return;
  const auto next = static_cast<std::size_t>(up.index + 1);
  if (next < up.count()) b_->tx->PrefetchLeafKeys(up.page.branch_child(next), kKeysAhead);
  if (next + 1 < up.count()) b_->tx->PrefetchPage(up.page.branch_child(next + 1));
}

// The common step of a walk over pages the transaction hasn't changed: the
// next (or previous) element of the same leaf page. Nothing (and no change)
// when the step needs the general path.
std::optional<Entry> CursorImpl::stepInPage(std::ptrdiff_t delta) {
  if (state_ != State::kAt || mod_ != b_->mod) return std::nullopt;
  Frame& f = path_.back();
  const std::ptrdiff_t i = f.index + delta;
  if (f.node != nullptr || i < 0 || i >= static_cast<std::ptrdiff_t>(f.page.count())) {
    return std::nullopt;
  }
  f.index = i;
  // Decoded field by field (not through LeafElement), which keeps the
  // compiler from assembling the result through a stack copy.
  const auto u = static_cast<std::size_t>(i);
  const std::byte* e = f.page.data() + kPageHeaderSize + u * kLeafElementSize;
  const std::uint64_t start = kPageHeaderSize + u * kLeafElementSize + LoadU32(e + kLeafPosOffset);
  const std::uint64_t ksize = LoadU32(e + kLeafKeySizeOffset);
  const std::uint64_t vsize = LoadU32(e + kLeafValueSizeOffset);
  if (start + ksize + vsize > f.page.size()) (void)f.page.leaf(u);  // throws kCorrupt
  const char* k = reinterpret_cast<const char*>(f.page.data() + start);
  key_ = std::string_view(k, ksize);
  if ((LoadU32(e + kLeafFlagsOffset) & kBucketLeafFlag) != 0) {
    return Entry{key_, std::string_view(), true};
  }
  return Entry{key_, std::string_view(k + ksize, vsize), false};
}

// From the frame on top (its index set), down the first child of every level.
void CursorImpl::descendFirst() {
  while (!path_.back().leaf()) {
    Frame child = b_->ChildFrame(path_.back());
    child.index = 0;
    path_.push(child);
  }
}

// From the frame on top (its index set), down the last child of every level.
void CursorImpl::descendLast() {
  while (!path_.back().leaf()) {
    Frame child = b_->ChildFrame(path_.back());
    child.index = static_cast<std::ptrdiff_t>(child.count()) - 1;
    path_.push(child);
  }
}

bool CursorImpl::nextLeaf() {
  for (std::size_t d = path_.size() - 1; d-- > 0;) {
    Frame& f = path_[d];
    if (static_cast<std::size_t>(f.index + 1) < f.count()) {
      ++f.index;
      path_.resize(d + 1);
      descendFirst();
      prefetchAhead();
      return true;
    }
  }
  return false;
}

bool CursorImpl::prevLeaf() {
  for (std::size_t d = path_.size() - 1; d-- > 0;) {
    Frame& f = path_[d];
    if (f.index > 0) {
      --f.index;
      path_.resize(d + 1);
      descendLast();
      return true;
    }
  }
  return false;
}

std::optional<Entry> CursorImpl::settleForward() {
  mod_ = b_->mod;
  for (;;) {
    Frame& f = path_.back();
    if (f.index < 0) f.index = 0;
    const auto i = static_cast<std::size_t>(f.index);
    if (i < f.count()) {
      if (visible(f, i)) {
        state_ = State::kAt;
        const Entry e = entryAt(f, i);
        key_ = e.key;
        return e;
      }
      ++f.index;
      continue;
    }
    if (!nextLeaf()) {
      path_.back().index = static_cast<std::ptrdiff_t>(path_.back().count());
      state_ = State::kAfterEnd;
      return std::nullopt;
    }
  }
}

std::optional<Entry> CursorImpl::settleBackward() {
  mod_ = b_->mod;
  for (;;) {
    Frame& f = path_.back();
    if (f.index >= static_cast<std::ptrdiff_t>(f.count())) {
      f.index = static_cast<std::ptrdiff_t>(f.count()) - 1;
    }
    if (f.index >= 0) {
      const auto i = static_cast<std::size_t>(f.index);
      if (visible(f, i)) {
        state_ = State::kAt;
        const Entry e = entryAt(f, i);
        key_ = e.key;
        return e;
      }
      --f.index;
      continue;
    }
    if (!prevLeaf()) {
      path_.back().index = -1;
      state_ = State::kBeforeStart;
      return std::nullopt;
    }
  }
}

// Puts the path back in step with the bucket after a change. Returns whether
// the cursor still stands on its entry.
bool CursorImpl::revalidate() {
  if (mod_ == b_->mod) return state_ == State::kAt;
  mod_ = b_->mod;
  switch (state_) {
    case State::kAt: {
      b_->SeekPath(key_, path_);
      Frame& f = path_.back();
      const auto i = static_cast<std::size_t>(f.index);
      return i < f.count() && f.key(i) == key_ && visible(f, i);
    }
    case State::kAfterEnd:
      path_.clear();
      path_.push(b_->RootFrame());
      path_.back().index = static_cast<std::ptrdiff_t>(path_.back().count()) - 1;
      descendLast();
      path_.back().index = static_cast<std::ptrdiff_t>(path_.back().count());
      return false;
    case State::kBeforeStart:
      path_.clear();
      path_.push(b_->RootFrame());
      path_.back().index = 0;
      descendFirst();
      path_.back().index = -1;
      return false;
    case State::kNone:
      break;
  }
  return false;
}

std::optional<Entry> CursorImpl::First() {
  start();
  path_.clear();
  path_.push(b_->RootFrame());
  path_.back().index = 0;
  descendFirst();
  prefetch_keys_ = false;
  return settleForward();
}

std::optional<Entry> CursorImpl::Last() {
  start();
  path_.clear();
  path_.push(b_->RootFrame());
  path_.back().index = static_cast<std::ptrdiff_t>(path_.back().count()) - 1;
  descendLast();
  prefetch_keys_ = false;
  return settleBackward();
}

std::optional<Entry> CursorImpl::Seek(std::string_view key) {
  start();
  b_->SeekPath(key, path_);
  // A walk from Seek is a range scan, which compares every key with the end
  // of its range. A walk from First or Last may read no key at all, and
  // reads pages in the order the hardware already loads them ahead: asking
  // for more costs it time and memory traffic for nothing.
  prefetch_keys_ = true;
  prefetchAhead();
  return settleForward();
}

// Every return hands back `e`, so it is built in place (no copy of the entry).
std::optional<Entry> CursorImpl::Next() {
  b_->CheckUsable();
  std::optional<Entry> e = stepInPage(1);
  if (e || state_ == State::kNone) return e;
  const bool present = revalidate();
  switch (state_) {
    case State::kAfterEnd:
      break;
    case State::kBeforeStart:
      path_.back().index = 0;
      e = settleForward();
      break;
    default:
      if (present) ++path_.back().index;
      e = settleForward();
      break;
  }
  return e;
}

std::optional<Entry> CursorImpl::Prev() {
  b_->CheckUsable();
  std::optional<Entry> e = stepInPage(-1);
  if (e || state_ == State::kNone) return e;
  revalidate();
  if (state_ != State::kBeforeStart) {
    // At the end the index is count(); on (or just past) an entry it is
    // that entry's: either way the previous one is one down.
    --path_.back().index;
    e = settleBackward();
  }
  return e;
}

void CursorImpl::Delete() {
  b_->CheckUsable();
  b_->tx->CheckWritable();
  if (state_ != State::kAt) return;
  if (!revalidate()) return;
  Frame& f = path_.back();
  const auto i = static_cast<std::size_t>(f.index);
  if (entryAt(f, i).is_bucket) Throw(kErrIncompatibleValue);
  b_->DeleteAt(path_);
}

// --- public handle ---

Cursor::Cursor(std::shared_ptr<TxImpl> tx, std::unique_ptr<CursorImpl> impl)
    : tx_(std::move(tx)), impl_(std::move(impl)) {}
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::~Cursor() = default;

CursorImpl* Cursor::checked() const {
  if (!tx_ || tx_->closed || !impl_) Throw(kErrTxClosed);
  return impl_.get();
}

std::optional<Entry> Cursor::First() { return checked()->First(); }
std::optional<Entry> Cursor::Last() { return checked()->Last(); }
std::optional<Entry> Cursor::Next() { return checked()->Next(); }
std::optional<Entry> Cursor::Prev() { return checked()->Prev(); }
std::optional<Entry> Cursor::Seek(std::string_view key) { return checked()->Seek(key); }
void Cursor::Delete() { checked()->Delete(); }

}  // namespace pomly::engine
