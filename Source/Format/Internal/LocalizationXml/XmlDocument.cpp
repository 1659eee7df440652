#include "orv/format/localization/XmlDocument.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/EntryRules.h"
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <algorithm>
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
std::uint64_t wordAt(std::string_view id, std::size_t from) noexcept {
  if (id.size() >= from + 8) {
    unsigned char bytes[8];
    std::memcpy(bytes, id.data() + from, 8);
    std::uint64_t word = 0;
    for (const unsigned char byte : bytes) word = (word << 8) | byte;  // one load and a byte swap
    return word;
  }
  std::uint64_t word = 0;
  const std::size_t end = std::min<std::size_t>(id.size(), from + 8);
  for (std::size_t i = from; i < end; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(id[i])} << (56 - 8 * (i - from));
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

// A key with its first 24 bytes as three words; ordered bytewise. Ids of
// the usual form (area.part.name) rarely share that much, so comparisons
// almost never reach the bytes.
struct Key {
  static constexpr std::size_t kWordBytes = 24;

  explicit Key(std::string_view text) noexcept
      : words{wordAt(text, 0), wordAt(text, 8), wordAt(text, 16)}, id(text) {}
  Key(const std::uint64_t (&of)[3], std::string_view text) noexcept
      : words{of[0], of[1], of[2]}, id(text) {}

  // The words are compared without branches; only a tie on all three
  // reaches the bytes.
  bool operator<(const Key& other) const noexcept {
    const bool equal0 = words[0] == other.words[0];
    const bool equal1 = words[1] == other.words[1];
    const bool equal2 = words[2] == other.words[2];
    bool less = (words[0] < other.words[0]) |
                (equal0 & ((words[1] < other.words[1]) | (equal1 & (words[2] < other.words[2]))));
    if (equal0 & equal1 & equal2) [[unlikely]] {
      // Past the words on both sides they were the bytes themselves;
      // shorter Ids were padded, so they compare whole.
      less = id.size() > kWordBytes && other.id.size() > kWordBytes ? lessFrom(id, other.id, kWordBytes)
                                                                    : id < other.id;
    }
    return less;
  }
  bool operator==(const Key& other) const noexcept {
    return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
           id == other.id;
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

  std::size_t oldIdBytes = 0;
  std::size_t oldTextBytes = 0;
  for (const Slot& slot : slots_) {
    oldIdBytes += slot.idSize;
    oldTextBytes += slot.textSize;
  }
  std::size_t newIdBytes = 0;
  std::size_t newTextBytes = 0;
  for (const Pending::Entry& entry : pending.entries) {
    newIdBytes += entry.key.id.size();
    newTextBytes += entry.text.size();
  }
  const std::size_t idBytes = oldIdBytes + newIdBytes;
  checkedSize(idBytes + oldTextBytes + newTextBytes);

  // Everything is allocated before anything changes, so that a failure
  // leaves the current table whole.
  std::vector<Slot> slots;
  slots.reserve(slots_.size() + pending.entries.size());
  auto bytes = std::make_unique_for_overwrite<char[]>(
      std::max<std::size_t>(idBytes + oldTextBytes + newTextBytes, 1));

  // The new texts leave the tree in document order, so that the copy reads
  // it front to back, and go straight into place after the earlier ones.
  char* const texts = bytes.get() + idBytes;
  if (oldTextBytes > 0) {
    std::memcpy(texts, bytes_.get() + oldIdBytes, oldTextBytes);
  }
  std::size_t textAt = oldTextBytes;
  for (Pending::Entry& entry : pending.entries) {
    std::memcpy(texts + textAt, entry.text.data(), entry.text.size());
    entry.text = {texts + textAt, entry.text.size()};
    textAt += entry.text.size();
  }
  std::sort(pending.entries.begin(), pending.entries.end());

  // Both runs are sorted and share no Id: merge them, Ids in table order.
  std::uint32_t idAt = 0;
  const auto append = [&](const Key& key, std::size_t text, std::size_t textSize) {
    std::memcpy(bytes.get() + idAt, key.id.data(), key.id.size());
    slots.push_back(Slot{{key.words[0], key.words[1], key.words[2]}, idAt,
                         static_cast<std::uint32_t>(key.id.size()), static_cast<std::uint32_t>(idBytes + text),
                         static_cast<std::uint32_t>(textSize)});
    idAt += static_cast<std::uint32_t>(key.id.size());
  };
  const auto appendOld = [&](const Slot& slot) {
    append(Key(slot.words, idOf(slot)), slot.text - oldIdBytes, slot.textSize);
  };
  auto old = slots_.begin();
  for (const Pending::Entry& entry : pending.entries) {
    for (; old != slots_.end() && Key(old->words, idOf(*old)) < entry.key; ++old) {
      appendOld(*old);
    }
    append(entry.key, static_cast<std::size_t>(entry.text.data() - texts), entry.text.size());
  }
  for (; old != slots_.end(); ++old) appendOld(*old);

  slots_ = std::move(slots);
  bytes_ = std::move(bytes);
}

const XmlDocument::Slot* XmlDocument::find(std::string_view id) const noexcept {
  if (slots_.empty()) {
    return nullptr;
  }
  // A plain lower bound. (A branch-free one measured slower here: it waits
  // on each load, where the branching one runs ahead speculatively.)
  const Key key(id);
  const Slot* base = slots_.data();
  std::size_t count = slots_.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    const Slot* middle = base + half;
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
