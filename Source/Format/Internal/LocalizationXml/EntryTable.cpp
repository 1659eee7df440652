#include "orv/format/localization/internal/EntryTable.h"

#include <boost/sort/pdqsort/pdqsort.hpp>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <random>

namespace orv::format::localization::detail {
namespace {

using Slot = EntryTable::Slot;

// Eight bytes of `id` from `from` on, big-endian, zero-padded. Such words
// order as their strings do, except that equal words say nothing.
inline std::uint64_t wordAt(std::string_view id, std::size_t from) noexcept {
  unsigned char bytes[8] = {};
  if (id.size() >= from + 8) {
    std::memcpy(bytes, id.data() + from, 8);
  } else if (id.size() > from) {
    std::memcpy(bytes, id.data() + from, id.size() - from);
  }
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__) || defined(__clang__)
    word = __builtin_bswap64(word);
#else
    word = 0;
    for (const unsigned char byte : bytes) word = (word << 8) | byte;
#endif
  }
  return word;
}

// Whether `a` orders before `b`, given that their first `from` bytes are
// equal and both are longer than that: eight bytes at a time, inline.
bool lessFrom(std::string_view a, std::string_view b, std::size_t from) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = from;
  for (; i + 8 <= common; i += 8) {
    const std::uint64_t x = wordAt(a, i);
    const std::uint64_t y = wordAt(b, i);
    if (x != y) return x < y;
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
  }
  return a.size() < b.size();
}

// Whether the words `a` order before `b`, without branches; `tie` is set
// when they are equal, and then only the bytes past them can tell.
inline bool wordsLess(const std::uint64_t (&a)[3], const std::uint64_t (&b)[3],
                      bool& tie) noexcept {
  const bool equal0 = a[0] == b[0];
  const bool equal1 = a[1] == b[1];
  tie = ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
  return (a[0] < b[0]) | (equal0 & ((a[1] < b[1]) | (equal1 & (a[2] < b[2]))));
}

// A key with its first 24 bytes as three words; ordered bytewise. Ids of
// the usual form (area.part.name) rarely share that much, so comparisons
// almost never reach the bytes.
struct Key {
  static constexpr std::size_t kWordBytes = 24;

  explicit Key(std::string_view text) noexcept
      : words{wordAt(text, 0), wordAt(text, 8), wordAt(text, 16)}, id(text) {}
  Key(const std::uint64_t (&of)[3], std::string_view text) noexcept
      : words{of[0], of[1], of[2]}, id(text) {}

  // Only a tie on all three words reaches the bytes.
  bool operator<(const Key& other) const noexcept {
    bool tie = false;
    const bool less = wordsLess(words, other.words, tie);
    if (tie) [[unlikely]] {
      return bytesLess(other);
    }
    return less;
  }
  // Equal words and sizes settle it for Ids of up to 24 bytes.
  bool operator==(const Key& other) const noexcept {
    return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
           id.size() == other.id.size() &&
           (id.size() <= kWordBytes || id.substr(kWordBytes) == other.id.substr(kWordBytes));
  }
  // The order of two keys whose words are equal. When either Id fits in
  // the words, the padding made it equal to the other's first bytes, so it
  // is the other or a proper prefix of it: the lengths decide.
  bool bytesLess(const Key& other) const noexcept {
    return id.size() > kWordBytes && other.id.size() > kWordBytes
               ? lessFrom(id, other.id, kWordBytes)
               : id.size() < other.id.size();
  }

  std::uint64_t words[3];
  std::string_view id;
};

// The key of `slot`, whose entry lies in the buffer at `bytes`.
Key keyOf(const char* bytes, const Slot& slot) noexcept {
  return Key(slot.words, {bytes + slot.offset, EntryTable::sizesOf(bytes, slot).id});
}

// The bytes that the entries of `slots` take in their buffer.
std::size_t bytesOf(const char* bytes, const std::vector<Slot>& slots) noexcept {
  std::size_t total = 0;
  for (const Slot& slot : slots) {
    total += EntryTable::storedBytes(slot, EntryTable::sizesOf(bytes, slot));
  }
  return total;
}

// Where the stored bytes of `slot` begin: at its sizes, when the buffer
// holds them, else at its Id.
std::size_t startOf(const Slot& slot) noexcept {
  return slot.offset - (EntryTable::sizesInBuffer(slot) ? EntryTable::kSizesBytes : 0);
}

// Odd multipliers drawn once per process. A file's Ids are not trusted: with
// a hash fixed in the code, Ids could be made that all fall on one bucket,
// which would make a read take time quadratic in its entries.
struct HashKeys {
  std::uint64_t words[3];
  std::uint64_t size;
};

std::uint64_t splitMix(std::uint64_t& state) noexcept {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

const HashKeys& hashKeys() noexcept {
  static const HashKeys keys = [] {
    std::uint64_t state = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    state ^= static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&state));
    try {
      std::random_device device;
      state ^= (std::uint64_t{device()} << 32) ^ device();
    } catch (...) {
      // No source of randomness: the clock and the address must do.
    }
    HashKeys drawn{};
    for (std::uint64_t& key : drawn.words) key = splitMix(state) | 1;
    drawn.size = splitMix(state) | 1;
    return drawn;
  }();
  return keys;
}

// The hash of an Id from its key: the three words, which most Ids fill or
// end in, each multiplied by its key so that they multiply at once, the
// size, then any bytes past the words eight at a time; a final mix spreads
// every bit. The same Id always gives the same hash in one process, from a
// lookup's key or a slot's.
std::uint64_t hashOf(const Key& key) noexcept {
  const HashKeys& keys = hashKeys();
  std::uint64_t hash = (key.words[0] * keys.words[0]) ^ (key.words[1] * keys.words[1]) ^
                       (key.words[2] * keys.words[2]) ^ (key.id.size() * keys.size);
  for (std::size_t from = Key::kWordBytes; from < key.id.size(); from += 8) {
    hash = (hash ^ wordAt(key.id, from)) * keys.size;
    hash ^= hash >> 32;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 33;
  return hash;
}

// The buckets of an index for `entries`: one and a half per entry, so that
// with linear probing a hit reads two buckets on average, most often in one
// cache line.
std::size_t bucketsFor(std::size_t entries) noexcept {
  return entries + entries / 2 + 1;
}

// How an index of `buckets` buckets of type Bucket keeps a slot's number
// and hash bits: the number plus one, always below the count of buckets, in
// the low bits the count needs; bits of the hash in the rest.
template <typename Bucket>
struct Layout {
  explicit Layout(std::size_t buckets) noexcept
      : numberMask(std::bit_width(buckets) >= std::numeric_limits<Bucket>::digits
                       ? static_cast<Bucket>(~Bucket{0})
                       : static_cast<Bucket>((Bucket{1} << std::bit_width(buckets)) - 1)) {}

  // The bucket a probe for `hash` starts at: the hash's high half scaled to
  // the count, which needs no power of two, while the count allows it.
  static std::size_t start(std::uint64_t hash, std::size_t buckets) noexcept {
    if (buckets <= (std::size_t{1} << 32)) [[likely]] {
      return static_cast<std::size_t>(((hash >> 32) * buckets) >> 32);
    }
    return static_cast<std::size_t>(hash % buckets);
  }
  Bucket tag(std::uint64_t hash) const noexcept { return static_cast<Bucket>(hash) & ~numberMask; }

  Bucket numberMask;
};

// The slot of `key` (of `hash`) among `slots` through `index`, or null.
template <typename Bucket>
const Slot* probe(const std::vector<Bucket>& index, const Slot* slots, const char* bytes,
                  const Key& key, std::uint64_t hash) noexcept {
  const std::size_t buckets = index.size();
  const Layout<Bucket> layout(buckets);
  const Bucket tag = layout.tag(hash);
  for (std::size_t at = Layout<Bucket>::start(hash, buckets);;) {
    const Bucket bucket = index[at];
    if (bucket == 0) {
      return nullptr;
    }
    if ((bucket & ~layout.numberMask) == tag) {
      const Slot& slot = slots[(bucket & layout.numberMask) - 1];
      if (keyOf(bytes, slot) == key) {
        return &slot;
      }
    }
    if (++at == buckets) at = 0;
  }
}

// Files slot `number`, of `hash`, in `index`, which has room.
template <typename Bucket>
void insert(std::vector<Bucket>& index, std::uint64_t hash, std::size_t number) noexcept {
  const std::size_t buckets = index.size();
  std::size_t at = Layout<Bucket>::start(hash, buckets);
  while (index[at] != 0) {
    if (++at == buckets) at = 0;
  }
  index[at] = Layout<Bucket>(buckets).tag(hash) | static_cast<Bucket>(number + 1);
}

// An empty index with room for `entries`, of the width that many need.
EntryTable::Index emptyIndex(std::size_t entries, std::size_t mostNarrow) {
  EntryTable::Index index;
  if (entries > mostNarrow) {
    index.wide.assign(bucketsFor(entries), 0);
  } else {
    index.narrow.assign(bucketsFor(entries), 0);
  }
  return index;
}

void insert(EntryTable::Index& index, std::uint64_t hash, std::size_t number) noexcept {
  if (!index.narrow.empty()) {
    insert(index.narrow, hash, number);
  } else {
    insert(index.wide, hash, number);
  }
}

const Slot* probe(const EntryTable::Index& index, const Slot* slots, const char* bytes,
                  const Key& key, std::uint64_t hash) noexcept {
  if (!index.narrow.empty()) {
    return probe(index.narrow, slots, bytes, key, hash);
  }
  if (!index.wide.empty()) {
    return probe(index.wide, slots, bytes, key, hash);
  }
  return nullptr;
}

// The index of `slots`, whose entries lie at `bytes`, every Id distinct.
EntryTable::Index indexOf(const std::vector<Slot>& slots, const char* bytes,
                          std::size_t mostNarrow) {
  EntryTable::Index index = emptyIndex(slots.size(), mostNarrow);
  for (std::size_t number = 0; number < slots.size(); ++number) {
    insert(index, hashOf(keyOf(bytes, slots[number])), number);
  }
  return index;
}

bool indexed(const EntryTable::Index& index) noexcept {
  return !index.narrow.empty() || !index.wide.empty();
}

}  // namespace

const Slot* EntryTable::find(std::string_view id) const noexcept {
  const Key key(id);
  return probe(index_, slots_.data(), bytes_.get(), key, hashOf(key));
}

std::vector<Slot> EntryTable::sorted() const {
  std::vector<Slot> ordered = slots_;
  // The comparison rarely branches (the words settle it), and the sort
  // partitions without branching on it, which halves the time of a sort
  // that branches on random outcomes. Ids are distinct.
  const char* const bytes = bytes_.get();
  boost::sort::pdqsort_branchless(ordered.begin(), ordered.end(),
                                  [bytes](const Slot& a, const Slot& b) {
                                    bool tie = false;
                                    const bool less = wordsLess(a.words, b.words, tie);
                                    if (!tie) [[likely]] {
                                      return less;
                                    }
                                    return keyOf(bytes, a).bytesLess(keyOf(bytes, b));
                                  });
  return ordered;
}

EntryTable::Batch EntryTable::prepare(std::span<const EntryText> entries, std::size_t slotLimit,
                                      std::size_t mostNarrow) const {
  Batch batch;
  batch.mostNarrow_ = mostNarrow;
  if (entries.empty()) {
    return batch;
  }
  // No sum of sizes here can overflow: each counts bytes that are in
  // memory at once, and sizes leave the slot only for entries of 4 GiB.
  std::size_t total = 0;
  for (const EntryText& entry : entries) {
    total += entry.id.size() + entry.text.size() +
             (fitsInSlot(entry.id.size(), entry.text.size(), slotLimit) ? 0 : kSizesBytes);
  }

  // Everything but the list of repeats is allocated before the copies start.
  batch.fresh_.reserve(entries.size());
  batch.bytes_ = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(total, 1));
  batch.index_ = emptyIndex(entries.size(), mostNarrow);

  // Each Id and its text leave the caller's storage in document order,
  // which reads it front to back; so the offsets follow document order too.
  char* const base = batch.bytes_.get();
  char* at = base;
  for (const EntryText& entry : entries) {
    const Key key(entry.id);
    Slot slot{{key.words[0], key.words[1], key.words[2]}, 0, 0, 0};
    const bool inSlot = fitsInSlot(entry.id.size(), entry.text.size(), slotLimit);
    encodeSizes(slot, entry.id.size(), entry.text.size(), inSlot, at);
    if (!inSlot) at += kSizesBytes;
    slot.offset = static_cast<std::uint64_t>(at - base);
    std::memcpy(at, entry.id.data(), entry.id.size());
    at += entry.id.size();
    std::memcpy(at, entry.text.data(), entry.text.size());
    at += entry.text.size();
    batch.fresh_.push_back(slot);
  }

  // In document order, an entry repeats when the table or an earlier entry
  // has its Id; the others move up and join the batch's index under their
  // final numbers, so that the index finds only earlier, kept entries.
  std::vector<Slot>& fresh = batch.fresh_;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    const Slot slot = fresh[i];
    const Key key = keyOf(base, slot);
    const std::uint64_t hash = hashOf(key);
    const bool repeat = probe(index_, slots_.data(), bytes_.get(), key, hash) != nullptr ||
                        probe(batch.index_, fresh.data(), base, key, hash) != nullptr;
    if (repeat) {
      batch.repeats_.push_back(slot);
    } else {
      fresh[kept] = slot;
      insert(batch.index_, hash, kept);
      ++kept;
    }
  }
  fresh.resize(kept);
  return batch;
}

void EntryTable::Batch::keepBefore(const Slot& repeat) noexcept {
  const std::uint64_t end = repeat.offset;
  // Both lists are in document order: what goes is their end.
  while (!fresh_.empty() && fresh_.back().offset >= end) fresh_.pop_back();
  while (!repeats_.empty() && repeats_.back().offset >= end) repeats_.pop_back();
  index_ = Index{};  // it names entries that are gone
}

void EntryTable::add(Batch&& batch) {
  if (batch.fresh_.empty()) {
    return;
  }
  if (slots_.empty() && batch.repeats_.empty()) {
    // The usual read: the batch is the table, its index included.
    Index index = indexed(batch.index_) ? std::move(batch.index_)
                                        : indexOf(batch.fresh_, batch.bytes_.get(), batch.mostNarrow_);
    slots_ = std::move(batch.fresh_);
    bytes_ = std::move(batch.bytes_);
    index_ = std::move(index);
    return;
  }
  // The rarer end of a read: the table held entries already, or the batch
  // held repeats. Builds the table anew from the current one and the new
  // entries, in one buffer holding exactly their bytes; everything is
  // allocated before anything changes.
  const char* const added = batch.bytes_.get();
  const std::size_t oldBytes = bytesOf(bytes_.get(), slots_);
  const std::size_t total = oldBytes + bytesOf(added, batch.fresh_);
  std::vector<Slot> slots;
  slots.reserve(slots_.size() + batch.fresh_.size());
  auto bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(total, 1));

  // The current bytes and slots keep their offsets; the added ones follow.
  if (oldBytes > 0) {
    std::memcpy(bytes.get(), bytes_.get(), oldBytes);
  }
  slots.insert(slots.end(), slots_.cbegin(), slots_.cend());
  std::size_t at = oldBytes;
  for (Slot slot : batch.fresh_) {
    const std::size_t start = startOf(slot);
    const std::size_t stored = storedBytes(slot, sizesOf(added, slot));
    std::memcpy(bytes.get() + at, added + start, stored);
    slot.offset = at + (slot.offset - start);
    at += stored;
    slots.push_back(slot);
  }
  // The batch's own index numbers its entries from 0: it serves when the
  // table was empty and it still matches them.
  Index index = slots_.empty() && indexed(batch.index_)
                    ? std::move(batch.index_)
                    : indexOf(slots, bytes.get(), batch.mostNarrow_);

  slots_ = std::move(slots);
  bytes_ = std::move(bytes);
  index_ = std::move(index);
}

}  // namespace orv::format::localization::detail
