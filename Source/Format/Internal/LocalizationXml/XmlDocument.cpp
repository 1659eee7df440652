#include "orv/format/localization/XmlDocument.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/internal/EntryRules.h"
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <boost/sort/pdqsort/pdqsort.hpp>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>

namespace orv::format::localization {
namespace {

using detail::EntryCandidate;
using detail::EntrySkip;
using detail::findEntries;
using detail::visitEntries;

// `function`, `file` and `line` name the check itself, as the compiler's
// macros give them at the call.
void reportDuplicate(std::string_view id, std::string_view function,
                     std::string_view file, int line) {
  std::string message;
  message.reserve(id.size() + 36);
  message += "Id \"";
  message += id;
  message += "\" is duplicated in localize file";
  assert::Assert::addAssert(assert::AssertInfo{
      0, message, function, file, static_cast<std::int32_t>(line)});
}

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
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

// Whether the words `a` order before `b`, without branches; `tie` is set
// when they are equal, and then only the bytes past them can tell.
inline bool wordsLess(const std::uint64_t (&a)[3], const std::uint64_t (&b)[3], bool& tie) noexcept {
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
    return id.size() > kWordBytes && other.id.size() > kWordBytes ? lessFrom(id, other.id, kWordBytes)
                                                                 : id.size() < other.id.size();
  }

  std::uint64_t words[3];
  std::string_view id;
};

std::uint32_t checkedSize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("localization table too large");
  }
  return static_cast<std::uint32_t>(size);
}

}  // namespace

// The bytes that the Ids and texts of `slots` take in their buffer.
std::size_t XmlDocument::bytesOf(const std::vector<Slot>& slots) noexcept {
  std::size_t bytes = 0;
  for (const Slot& slot : slots) bytes += std::size_t{slot.idSize} + slot.textSize;
  return bytes;
}

// The entries accepted so far by one `read`, in document order, as views
// into the tree that the read's parser owns (until `merge` copies them).
// While reporting is off, nothing looks for repetitions during the walk, and
// `merge` drops them; from the first entry with reporting on, a set of the
// entries' indices, hashed by Id, finds them as they come.
struct XmlDocument::Pending {
  struct Entry {
    const char* id;
    const char* text;
    std::uint32_t idSize;
    std::uint32_t textSize;

    std::string_view idView() const noexcept { return {id, idSize}; }
  };

  // A bucket holds the upper half of an Id's hash and its index + 1 in
  // `entries`, so that a probe looks at an entry only when the hashes agree.
  static std::uint64_t bucketOf(std::size_t hash, std::size_t index) noexcept {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000u) | index;
  }

  static std::size_t hashOf(std::string_view id) noexcept { return std::hash<std::string_view>{}(id); }

  bool contains(std::string_view id, std::size_t hash) const noexcept {
    const std::size_t mask = buckets.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t bucket = buckets[at];
      if (bucket == 0) return false;
      if ((bucket >> 32) == (static_cast<std::uint64_t>(hash) >> 32) &&
          entries[(bucket & 0xffffffffu) - 1].idView() == id) {
        return true;
      }
    }
  }

  // Starts the set of Ids, with room for the list's capacity, when it is
  // not running yet.
  void index() {
    if (buckets.empty()) rehash(bucketsFor(entries.capacity()));
  }

  static std::size_t bucketsFor(std::size_t count) noexcept {
    std::size_t size = 64;
    while (size < count * 2) size *= 2;
    return size;
  }

  // Everything that can fail comes before the entry is added. `hash` is
  // hashOf(id) while the set runs, and not used otherwise.
  void add(std::string_view id, std::string_view text, std::size_t hash) {
    if (entries.size() >= 0xffffffffu) throw std::length_error("localization table too large");
    const std::uint32_t idSize = checkedSize(id.size());
    const std::uint32_t textSize = checkedSize(text.size());
    if (!buckets.empty() && (entries.size() + 1) * 2 > buckets.size()) rehash(buckets.size() * 2);
    entries.push_back(Entry{id.data(), text.data(), idSize, textSize});
    if (!buckets.empty()) place(entries.size(), hash);
  }

  void rehash(std::size_t count) {
    buckets.assign(count, 0);
    for (std::size_t i = 1; i <= entries.size(); ++i) place(i, hashOf(entries[i - 1].idView()));
  }

  void place(std::size_t index, std::size_t hash) noexcept {
    const std::size_t mask = buckets.size() - 1;
    std::size_t at = hash & mask;
    while (buckets[at] != 0) at = (at + 1) & mask;
    buckets[at] = bucketOf(hash, index);
  }

  std::vector<Entry> entries;
  std::vector<std::uint64_t> buckets;  // 0 is empty; none at all while no set runs
};

bool XmlDocument::read(std::istream& stream) {
  xml::File file(nullptr, xml::VerboseLevel{4}, xml::ValidateLevel{1});
  const std::optional<xml::Element> root = file.parse(stream, {}, nullptr);
  if (!root) {
    return false;
  }
  const std::optional<xml::const_Element> entries = findEntries(*root);
  if (!entries) {
    return false;
  }
  // The new entries refer into the parsed tree until `merge` copies them
  // into the table, which happens while `file` still holds the tree: at the
  // end, or when an exception leaves the walk, so that the entries read
  // before it stay.
  Pending pending;
  try {
    // The list grows as it goes: counting the children first would walk the
    // whole tree once more, which costs more than the growth.
    visitEntries(*entries, [&](const EntryCandidate& entry) {
      if (entry.skip == EntrySkip::None) {
        readEntry(entry.id, *entry.firstChild, pending);
      }
    });
  } catch (...) {
    merge(pending);
    throw;
  }
  merge(pending);
  return true;
}

void XmlDocument::readEntry(std::string_view id, const xml::const_Node& firstChild,
                            Pending& pending) {
  // The first occurrence wins, whether from this read or an earlier one.
  // While reporting is on, a repetition is found here, reported and passed
  // over; while it is off, `merge` drops it, which keeps the first one.
  if (assert::Assert::isEnabled()) {
    pending.index();
    const std::size_t hash = Pending::hashOf(id);
    if ((!slots_.empty() && find(id) != nullptr) || pending.contains(id, hash)) {
      reportDuplicate(id, __func__, __FILE__, __LINE__);
      return;
    }
    pending.add(id, firstChild.getNodeValueView(), hash);
    return;
  }
  // The set, once started, takes every entry, for the checks to come.
  pending.add(id, firstChild.getNodeValueView(), pending.buckets.empty() ? 0 : Pending::hashOf(id));
}

void XmlDocument::merge(Pending& pending) {
  if (pending.entries.empty()) {
    return;
  }
  pending.buckets = {};  // the set of Ids is done with

  std::size_t newBytes = 0;
  for (const Pending::Entry& entry : pending.entries) newBytes += std::size_t{entry.idSize} + entry.textSize;
  checkedSize(newBytes);

  // Everything that the usual read needs is allocated before anything
  // changes, so that a failure leaves the current table whole.
  std::vector<Slot> slots;
  slots.reserve(pending.entries.size());
  auto bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(newBytes, 1));

  // Each Id and its text leave the tree in document order, which reads it
  // front to back; so the offsets of the copies follow document order too.
  char* at = bytes.get();
  for (const Pending::Entry& entry : pending.entries) {
    const std::uint32_t id = static_cast<std::uint32_t>(at - bytes.get());
    std::memcpy(at, entry.id, entry.idSize);
    at += entry.idSize;
    std::memcpy(at, entry.text, entry.textSize);
    at += entry.textSize;
    const Key key(entry.idView());
    slots.push_back(Slot{{key.words[0], key.words[1], key.words[2]}, id, entry.idSize,
                         id + entry.idSize, entry.textSize});
  }
  pending.entries = {};

  // Sorted by Id; repetitions of one Id by their place in the document, so
  // that the first of them stays. The comparison rarely branches, and the
  // sort partitions without branching on it, which halves the time of a
  // sort that branches on random outcomes.
  const char* const base = bytes.get();
  const auto keyOf = [base](const Slot& slot) { return Key(slot.words, {base + slot.id, slot.idSize}); };
  boost::sort::pdqsort_branchless(slots.begin(), slots.end(), [&](const Slot& a, const Slot& b) {
    bool tie = false;
    const bool less = wordsLess(a.words, b.words, tie);
    if (!tie) [[likely]] {
      return less;
    }
    const Key x = keyOf(a);
    const Key y = keyOf(b);
    return x.bytesLess(y) || (!y.bytesLess(x) && a.id < b.id);
  });
  const auto repeated = std::unique(slots.begin(), slots.end(),
                                    [&](const Slot& a, const Slot& b) { return keyOf(a) == keyOf(b); });

  if (slots_.empty() && repeated == slots.end()) {
    slots_ = std::move(slots);
    bytes_ = std::move(bytes);
    return;
  }
  slots.erase(repeated, slots.end());
  mergeWithTable(slots, base);
}

// The rarer end of a read: the document held entries already, or the new
// ones repeated Ids. Builds the table anew from the current one and the new
// entries that it lacks, in one buffer holding exactly their bytes.
void XmlDocument::mergeWithTable(std::vector<Slot>& added, const char* addedBytes) {
  const auto addedKey = [addedBytes](const Slot& slot) {
    return Key(slot.words, {addedBytes + slot.id, slot.idSize});
  };
  // An Id that the table holds keeps its text there. Both runs are sorted,
  // so one pass finds them.
  auto old = slots_.cbegin();
  auto kept = added.begin();
  for (const Slot& slot : added) {
    const Key key = addedKey(slot);
    while (old != slots_.cend() && Key(old->words, idOf(*old)) < key) ++old;
    if (old == slots_.cend() || !(Key(old->words, idOf(*old)) == key)) *kept++ = slot;
  }
  added.erase(kept, added.end());

  const std::size_t oldBytes = bytesOf(slots_);
  const std::size_t total = oldBytes + bytesOf(added);
  checkedSize(total);
  std::vector<Slot> slots;
  slots.reserve(slots_.size() + added.size());
  auto bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(total, 1));

  // The current bytes keep their offsets; the added ones follow.
  if (oldBytes > 0) {
    std::memcpy(bytes.get(), bytes_.get(), oldBytes);
  }
  std::size_t at = oldBytes;
  for (Slot& slot : added) {
    std::memcpy(bytes.get() + at, addedBytes + slot.id, slot.idSize);
    std::memcpy(bytes.get() + at + slot.idSize, addedBytes + slot.text, slot.textSize);
    slot.id = static_cast<std::uint32_t>(at);
    slot.text = static_cast<std::uint32_t>(at + slot.idSize);
    at += std::size_t{slot.idSize} + slot.textSize;
  }
  const auto keyOf = [base = bytes.get()](const Slot& slot) {
    return Key(slot.words, {base + slot.id, slot.idSize});
  };
  std::merge(slots_.cbegin(), slots_.cend(), added.cbegin(), added.cend(), std::back_inserter(slots),
             [&](const Slot& a, const Slot& b) { return keyOf(a) < keyOf(b); });

  slots_ = std::move(slots);
  bytes_ = std::move(bytes);
}

const XmlDocument::Slot* XmlDocument::find(std::string_view id) const noexcept {
  if (slots_.empty()) {
    return nullptr;
  }
  // A branching lower bound, which runs ahead speculatively where a
  // branch-free one would wait on each load; both entries that the next
  // step may compare are fetched meanwhile.
  const Key key(id);
  const Slot* base = slots_.data();
  std::size_t count = slots_.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    const Slot* middle = base + half;
    prefetch(base + half / 2);
    prefetch(middle + 1 + (count - half - 1) / 2);
    if (Key(middle->words, idOf(*middle)) < key) {
      base = middle + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (base != slots_.data() + slots_.size() && Key(base->words, idOf(*base)) == key) {
    return base;
  }
  return nullptr;
}

std::optional<std::string> XmlDocument::getString(std::string_view id) const {
  const Slot* slot = find(id);
  if (slot == nullptr) {
    return std::nullopt;
  }
  return std::string(textOf(*slot));
}

xml::File* xmlFileDefaultConstruct(void* storage) {
  return ::new (storage) xml::File();
}

}  // namespace orv::format::localization
