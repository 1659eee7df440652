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
  std::uint64_t word = 0;
  const std::size_t end = std::min<std::size_t>(id.size(), from + 8);
  for (std::size_t i = from; i < end; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(id[i])} << (56 - 8 * (i - from));
  }
  return word;
}

std::uint64_t prefixOf(std::string_view id) noexcept { return wordAt(id, 0); }

// Three-way bytewise comparison of `id` (with its prefix) against a key.
int compareKey(std::uint64_t prefix, std::string_view id, std::uint64_t otherPrefix,
               std::string_view other) noexcept {
  if (prefix != otherPrefix) return prefix < otherPrefix ? -1 : 1;
  return id.compare(other);
}

std::uint32_t checkedSize(std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("localization table too large");
  }
  return static_cast<std::uint32_t>(size);
}

}  // namespace

// The entries accepted so far by one `read`, in document order, as views
// into the tree that the read's parser owns. A set of their indices, hashed
// by Id, finds repetitions within the read.
struct XmlDocument::Pending {
  struct Entry {
    std::uint64_t prefix;  // bytes 0-7 of the Id
    std::uint64_t next;    // bytes 8-15, to settle most ties when sorting
    std::string_view id;
    std::string_view text;

    bool operator<(const Entry& other) const noexcept {
      if (prefix != other.prefix) return prefix < other.prefix;
      if (next != other.next) return next < other.next;
      return id.compare(other.id) < 0;
    }
  };

  // A bucket holds the upper half of an Id's hash and its index + 1 in
  // `entries`, so that a probe looks at an entry only when the hashes agree.
  static std::uint64_t bucketOf(std::size_t hash, std::size_t index) noexcept {
    return (static_cast<std::uint64_t>(hash) & 0xffffffff00000000u) | index;
  }

  bool contains(std::string_view id) const noexcept {
    if (buckets.empty()) return false;
    const std::size_t hash = std::hash<std::string_view>{}(id);
    const std::size_t mask = buckets.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint64_t bucket = buckets[at];
      if (bucket == 0) return false;
      if ((bucket >> 32) == (static_cast<std::uint64_t>(hash) >> 32) &&
          entries[(bucket & 0xffffffffu) - 1].id == id) {
        return true;
      }
    }
  }

  void add(std::uint64_t prefix, std::string_view id, std::string_view text) {
    if (entries.size() >= 0xffffffffu) throw std::length_error("localization table too large");
    if ((entries.size() + 1) * 2 > buckets.size()) {
      rehash(std::max<std::size_t>(64, buckets.size() * 2));
    }
    entries.push_back(Entry{prefix, wordAt(id, 8), id, text});
    place(entries.size());
  }

  void rehash(std::size_t count) {
    buckets.assign(count, 0);
    for (std::size_t i = 1; i <= entries.size(); ++i) place(i);
  }

  void place(std::size_t index) noexcept {
    const std::size_t hash = std::hash<std::string_view>{}(entries[index - 1].id);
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
  const bool present = find(id) != nullptr || pending.contains(id);
  if (present && assert::Assert::isEnabled()) {
    reportDuplicate(id, __func__, __FILE__, __LINE__);
  }
  if (!present) {
    pending.add(prefixOf(id), id, firstChild.getNodeValueView());
  }
}

void XmlDocument::merge(Pending& pending) {
  if (pending.entries.empty()) {
    return;
  }
  // The set of Ids is done with; the entries are sorted where they are.
  pending.buckets = {};
  std::sort(pending.entries.begin(), pending.entries.end());

  // Both runs are sorted and share no Id; merge them into a new table so
  // that the current one stays whole until the new one is complete.
  std::size_t idBytes = 0;
  std::size_t textBytes = 0;
  for (const Slot& slot : slots_) {
    idBytes += slot.idSize;
    textBytes += slot.textSize;
  }
  for (const Pending::Entry& entry : pending.entries) {
    idBytes += entry.id.size();
    textBytes += entry.text.size();
  }
  checkedSize(idBytes + textBytes);
  std::vector<Slot> slots;
  slots.reserve(slots_.size() + pending.entries.size());
  auto bytes = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(idBytes + textBytes, 1));

  std::uint32_t idAt = 0;
  auto textAt = static_cast<std::uint32_t>(idBytes);
  const auto append = [&](std::uint64_t prefix, std::string_view id, std::string_view text) {
    std::memcpy(bytes.get() + idAt, id.data(), id.size());
    std::memcpy(bytes.get() + textAt, text.data(), text.size());
    slots.push_back(Slot{prefix, idAt, static_cast<std::uint32_t>(id.size()), textAt,
                         static_cast<std::uint32_t>(text.size())});
    idAt += static_cast<std::uint32_t>(id.size());
    textAt += static_cast<std::uint32_t>(text.size());
  };
  auto old = slots_.begin();
  for (const Pending::Entry& entry : pending.entries) {
    for (; old != slots_.end() && compareKey(old->prefix, idOf(*old), entry.prefix, entry.id) < 0; ++old) {
      append(old->prefix, idOf(*old), textOf(*old));
    }
    append(entry.prefix, entry.id, entry.text);
  }
  for (; old != slots_.end(); ++old) append(old->prefix, idOf(*old), textOf(*old));

  slots_ = std::move(slots);
  bytes_ = std::move(bytes);
}

const XmlDocument::Slot* XmlDocument::find(std::string_view id) const noexcept {
  const std::uint64_t prefix = prefixOf(id);
  std::size_t low = 0;
  std::size_t count = slots_.size();
  while (count > 0) {
    const std::size_t half = count / 2;
    const Slot& probe = slots_[low + half];
    if (compareKey(probe.prefix, idOf(probe), prefix, id) < 0) {
      low += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  if (low < slots_.size() && slots_[low].prefix == prefix && idOf(slots_[low]) == id) {
    return &slots_[low];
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
