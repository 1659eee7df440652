#include "orv/format/localization/XmlDocument.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/EntryRules.h"
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace orv::format::localization {
namespace {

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

// The entries accepted so far by one `read`, in document order, as views
// into the tree that the read's parser owns (until `merge` copies them). A set of their indices, hashed
// by Id, finds repetitions within the read.
struct XmlDocument::Pending {
  struct Entry {
    Key key;
    std::string_view text;

    bool operator<(const Entry& other) const noexcept { return key < other.key; }
  };

  // A bucket holds the upper half of an Id's hash and its index + 1 in
  // `entries`, so that a probe looks at an entry only when the hashes agree.
  static std::uint64_t bucketOf(std::size_t hash, std::size_t index) noexcept {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000u) | index;
  }

  static std::size_t hashOf(std::string_view id) noexcept { return std::hash<std::string_view>{}(id); }

  bool contains(std::string_view id, std::size_t hash) const noexcept {
    if (buckets.empty()) return false;
    const std::size_t mask = buckets.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t bucket = buckets[at];
      if (bucket == 0) return false;
      if ((bucket >> 32) == (static_cast<std::uint64_t>(hash) >> 32) &&
          entries[(bucket & 0xffffffffu) - 1].key.id == id) {
        return true;
      }
    }
  }

  // Makes room for `count` entries at once, so that a read of a large file
  // neither regrows the list nor rehashes.
  void reserve(std::size_t count) {
    entries.reserve(count);
    std::size_t size = 64;
    while (size < count * 2) size *= 2;
    if (size > buckets.size()) rehash(size);
  }

  void add(const Key& key, std::size_t hash, std::string_view text) {
    if (entries.size() >= 0xffffffffu) throw std::length_error("localization table too large");
    if ((entries.size() + 1) * 2 > buckets.size()) {
      rehash(std::max<std::size_t>(64, buckets.size() * 2));
    }
    entries.push_back(Entry{key, text});
    place(entries.size(), hash);
  }

  void rehash(std::size_t count) {
    buckets.assign(count, 0);
    for (std::size_t i = 1; i <= entries.size(); ++i) place(i, hashOf(entries[i - 1].key.id));
  }

  void place(std::size_t index, std::size_t hash) noexcept {
    const std::size_t mask = buckets.size() - 1;
    std::size_t at = hash & mask;
    while (buckets[at] != 0) at = (at + 1) & mask;
    buckets[at] = bucketOf(hash, index);
  }

  std::vector<Entry> entries;
  std::vector<std::uint64_t> buckets;  // 0 is empty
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
    // Every child of Entries may be an entry; at most half of them are when
    // entries stand on lines of their own, which is the usual layout.
    pending.reserve(entries->ChildNodesGet().getLength() / 2 + 1);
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
  const std::size_t hash = Pending::hashOf(id);
  const bool present = (!slots_.empty() && find(id) != nullptr) || pending.contains(id, hash);
  if (present && assert::Assert::isEnabled()) {
    reportDuplicate(id, __func__, __FILE__, __LINE__);
  }
  if (!present) {
    pending.add(Key(id), hash, firstChild.getNodeValueView());
  }
}

void XmlDocument::merge(Pending& pending) {
  if (pending.entries.empty()) {
    return;
  }
  pending.buckets = {};  // the set of Ids is done with

  std::size_t oldBytes = 0;
  for (const Slot& slot : slots_) oldBytes += std::size_t{slot.idSize} + slot.textSize;
  std::size_t newBytes = 0;
  for (const Pending::Entry& entry : pending.entries) newBytes += entry.key.id.size() + entry.text.size();
  checkedSize(oldBytes + newBytes);

  // Everything is allocated before anything changes, so that a failure
  // leaves the current table whole.
  std::vector<Slot> slots;
  slots.reserve(slots_.size() + pending.entries.size());
  auto bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(oldBytes + newBytes, 1));

  // The earlier bytes keep their offsets. The new Ids and texts follow in
  // document order, which reads the tree front to back and puts each text
  // right after its Id.
  if (oldBytes > 0) {
    std::memcpy(bytes.get(), bytes_.get(), oldBytes);
  }
  char* at = bytes.get() + oldBytes;
  for (Pending::Entry& entry : pending.entries) {
    std::memcpy(at, entry.key.id.data(), entry.key.id.size());
    entry.key.id = {at, entry.key.id.size()};
    at += entry.key.id.size();
    std::memcpy(at, entry.text.data(), entry.text.size());
    entry.text = {at, entry.text.size()};
    at += entry.text.size();
  }
  std::sort(pending.entries.begin(), pending.entries.end());

  // Both runs are sorted and share no Id: merge them.
  const auto offset = [&](const char* data) { return static_cast<std::uint32_t>(data - bytes.get()); };
  auto old = slots_.begin();
  for (const Pending::Entry& entry : pending.entries) {
    for (; old != slots_.end() && Key(old->words, idOf(*old)) < entry.key; ++old) {
      slots.push_back(*old);
    }
    slots.push_back(Slot{{entry.key.words[0], entry.key.words[1], entry.key.words[2]},
                         offset(entry.key.id.data()), static_cast<std::uint32_t>(entry.key.id.size()),
                         offset(entry.text.data()), static_cast<std::uint32_t>(entry.text.size())});
  }
  slots.insert(slots.end(), old, slots_.end());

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
