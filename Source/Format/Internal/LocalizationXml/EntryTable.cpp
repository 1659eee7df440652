#include "orv/format/localization/internal/EntryTable.h"

#include <boost/sort/pdqsort/pdqsort.hpp>

#include <algorithm>
#include <bit>
#include <iterator>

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

inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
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

// The hash of an Id from its key: the three words, which most Ids fill or
// end in, mixed apart so that they multiply at once, the size, then any bytes
// past the words eight at a time; a final mix spreads every bit. The same
// Id always gives the same hash, from a lookup's key or a slot's.
std::uint64_t hashOf(const Key& key) noexcept {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = (key.words[0] * 0xA0761D6478BD642Fu) ^ (key.words[1] * 0xE7037ED1A0B428DBu) ^
                       (key.words[2] * 0x8EBC6AF09C88C6E3u) ^ (key.id.size() * kMix);
  for (std::size_t from = Key::kWordBytes; from < key.id.size(); from += 8) {
    hash = (hash ^ wordAt(key.id, from)) * kMix;
    hash ^= hash >> 32;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53u;
  hash ^= hash >> 33;
  return hash;
}

// Where the index of a table of `entries` keeps a slot's number, and what
// is left for hash bits: the low bits of a bucket, as many as `entries`
// needs, hold the number plus one, which is at most `entries`.
struct BucketLayout {
  explicit BucketLayout(std::size_t entries) noexcept
      : numberMask(static_cast<std::uint32_t>((std::uint64_t{1} << std::bit_width(entries)) - 1)) {}

  // The bucket a probe for `hash` starts at, of `buckets`: the hash's high
  // half scaled to the count, which needs no power of two.
  static std::size_t start(std::uint64_t hash, std::size_t buckets) noexcept {
    return static_cast<std::size_t>(((hash >> 32) * buckets) >> 32);
  }
  // The hash bits a bucket keeps beside the number.
  std::uint32_t tag(std::uint64_t hash) const noexcept {
    return static_cast<std::uint32_t>(hash) & ~numberMask;
  }

  std::uint32_t numberMask;
};

// The largest table with an index; its buckets' numbers must fit 32 bits.
constexpr std::size_t kMostIndexed = 0xFFFFFFFEu;

}  // namespace

std::vector<std::uint32_t> EntryTable::indexOf(const std::vector<Slot>& slots, const char* bytes) {
  std::vector<std::uint32_t> index;
  if (slots.empty() || slots.size() > kMostIndexed) {
    return index;
  }
  // One and a half buckets per entry: with linear probing, a hit reads two
  // buckets on average, most often in one cache line.
  const std::size_t buckets = slots.size() + slots.size() / 2 + 1;
  index.assign(buckets, 0);
  const BucketLayout layout(slots.size());
  for (std::size_t number = 0; number < slots.size(); ++number) {
    const std::uint64_t hash = hashOf(keyOf(bytes, slots[number]));
    std::size_t at = BucketLayout::start(hash, buckets);
    while (index[at] != 0) {
      if (++at == buckets) at = 0;
    }
    index[at] = layout.tag(hash) | static_cast<std::uint32_t>(number + 1);
  }
  return index;
}

const Slot* EntryTable::find(std::string_view id) const noexcept {
  if (index_.empty()) {
    return findOrdered(id);
  }
  const Key key(id);
  const std::uint64_t hash = hashOf(key);
  const BucketLayout layout(slots_.size());
  const std::uint32_t tag = layout.tag(hash);
  const std::size_t buckets = index_.size();
  const char* const bytes = bytes_.get();
  for (std::size_t at = BucketLayout::start(hash, buckets);;) {
    const std::uint32_t bucket = index_[at];
    if (bucket == 0) {
      return nullptr;
    }
    if ((bucket & ~layout.numberMask) == tag) {
      const Slot& slot = slots_[(bucket & layout.numberMask) - 1];
      if (keyOf(bytes, slot) == key) {
        return &slot;
      }
    }
    if (++at == buckets) at = 0;
  }
}

const Slot* EntryTable::findOrdered(std::string_view id) const noexcept {
  if (slots_.empty()) {
    return nullptr;
  }
  // A branching lower bound, which runs ahead speculatively where a
  // branch-free one would wait on each load; both entries that the next
  // step may compare are fetched meanwhile. The buffer is reached only on
  // a tie of the words.
  const Key key(id);
  const char* const bytes = bytes_.get();
  const Slot* base = slots_.data();
  std::size_t count = slots_.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    const Slot* middle = base + half;
    prefetch(base + half / 2);
    prefetch(middle + 1 + (count - half - 1) / 2);
    bool tie = false;
    bool less = wordsLess(middle->words, key.words, tie);
    if (tie) [[unlikely]] {
      less = keyOf(bytes, *middle).bytesLess(key);
    }
    if (less) {
      base = middle + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (base != slots_.data() + slots_.size() && keyOf(bytes, *base) == key) {
    return base;
  }
  return nullptr;
}

EntryTable::Batch EntryTable::prepare(std::span<const EntryText> entries,
                                      std::size_t slotLimit) const {
  Batch batch;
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

  // Everything is allocated before the copies start.
  batch.fresh_.reserve(entries.size());
  batch.bytes_ = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(total, 1));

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

  // Sorted by Id; repetitions of one Id by their place in the document, so
  // that the first of them comes first. The comparison rarely branches, and
  // the sort partitions without branching on it, which halves the time of
  // a sort that branches on random outcomes.
  std::vector<Slot>& fresh = batch.fresh_;
  boost::sort::pdqsort_branchless(fresh.begin(), fresh.end(), [base](const Slot& a, const Slot& b) {
    bool tie = false;
    const bool less = wordsLess(a.words, b.words, tie);
    if (!tie) [[likely]] {
      return less;
    }
    const Key x = keyOf(base, a);
    const Key y = keyOf(base, b);
    return x.bytesLess(y) || (!y.bytesLess(x) && a.offset < b.offset);
  });

  // A slot repeats when the one before it has its Id, or the table has.
  // Both runs are sorted, so one pass finds them; until the first repeat,
  // nothing moves.
  const char* const tableBytes = bytes_.get();
  auto old = slots_.cbegin();
  const auto inTable = [&](const Key& key) {
    while (old != slots_.cend() && keyOf(tableBytes, *old) < key) ++old;
    return old != slots_.cend() && keyOf(tableBytes, *old) == key;
  };
  auto kept = fresh.begin();
  for (auto slot = fresh.begin(); slot != fresh.end(); ++slot) {
    const Key key = keyOf(base, *slot);
    const bool repeat = (slot != fresh.begin() && keyOf(base, *std::prev(slot)) == key) ||
                        (!slots_.empty() && inTable(key));
    if (repeat) {
      batch.repeats_.push_back(*slot);
    } else {
      if (kept != slot) *kept = *slot;
      ++kept;
    }
  }
  fresh.erase(kept, fresh.end());
  batch.whole_ = batch.repeats_.empty();
  std::sort(batch.repeats_.begin(), batch.repeats_.end(),
            [](const Slot& a, const Slot& b) { return a.offset < b.offset; });
  return batch;
}

void EntryTable::Batch::keepBefore(const Slot& repeat) noexcept {
  const std::uint64_t end = repeat.offset;
  std::erase_if(fresh_, [end](const Slot& slot) { return slot.offset >= end; });
  std::erase_if(repeats_, [end](const Slot& slot) { return slot.offset >= end; });
}

void EntryTable::add(Batch&& batch) {
  if (batch.fresh_.empty()) {
    return;
  }
  if (slots_.empty() && batch.whole_) {
    std::vector<std::uint32_t> index = indexOf(batch.fresh_, batch.bytes_.get());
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

  // The current bytes keep their offsets; the added ones follow.
  if (oldBytes > 0) {
    std::memcpy(bytes.get(), bytes_.get(), oldBytes);
  }
  std::size_t at = oldBytes;
  for (Slot& slot : batch.fresh_) {
    const std::size_t start = startOf(slot);
    const std::size_t stored = storedBytes(slot, sizesOf(added, slot));
    std::memcpy(bytes.get() + at, added + start, stored);
    slot.offset = at + (slot.offset - start);
    at += stored;
  }
  const char* const base = bytes.get();
  std::merge(slots_.cbegin(), slots_.cend(), batch.fresh_.cbegin(), batch.fresh_.cend(),
             std::back_inserter(slots),
             [base](const Slot& a, const Slot& b) { return keyOf(base, a) < keyOf(base, b); });

  std::vector<std::uint32_t> index = indexOf(slots, base);

  slots_ = std::move(slots);
  bytes_ = std::move(bytes);
  index_ = std::move(index);
}

}  // namespace orv::format::localization::detail
