// The table behind XmlDocument: `Id`s and texts, searched by `Id` in
// bytewise order, and built from lists of entries in document order.
//
// Layout. One array of 40-byte slots sorted bytewise by `Id`, and one
// buffer holding, per entry, its `Id` and then its text. A slot holds the
// first 24 bytes of its `Id` as three big-endian, zero-padded words, so that
// most comparisons of a search end without touching the buffer; the offset
// of the `Id` in the buffer, 64 bits wide; and the sizes of the `Id` and the
// text, 32 bits each. The text starts where the `Id` ends. An entry whose
// `Id` or text has 2^32 - 1 bytes or more (never one of a usual file) marks
// both sizes kSizesInBuffer and keeps them, as two native 64-bit words, in
// the 16 bytes of the buffer just before its `Id`. So the table holds what
// memory holds, at 40 bytes per entry beside the `Id` and text.
//
// Building. `prepare` copies a list into a batch: a buffer in document
// order (so offsets tell which entry came first) and slots sorted by `Id`,
// ties by offset. The sort puts repeats next to the first of their `Id`,
// and one pass beside the table's own sorted slots meets the `Id`s it holds;
// those repeats are set apart, in document order, for the caller to report.
// `add` then moves the batch in whole when the table is empty and nothing
// repeated, else builds a new table from both, allocating all before
// changing anything.
//
// Searching. Beside the sorted slots, an index by hash: an open-addressed
// array of 32-bit buckets, one and a half per entry, probed linearly. A
// bucket holds the slot's number plus one (0 is empty) in its low bits and,
// in the bits the number leaves free, bits of the `Id`'s hash, so that a
// probe that meets another `Id` rarely reads its slot. A lookup hashes the
// key's words (and any bytes past them), reads a bucket or two, then the one
// slot, and touches the buffer only to copy the text. The index adds 6 bytes
// per entry, so a table holds 46 bytes per entry beside its Ids and texts.
// Tables of 2^32 - 1 entries or more have no index and are searched in
// order, as `findOrdered` does.
//
// Internal: the library's own code and its tests use it; no installed header
// includes it, so its layout is no part of the binary interface.
#ifndef ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYTABLE_H_
#define ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYTABLE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace orv::format::localization::detail {

/// One entry as read, before it is added: views into storage that the
/// caller keeps until the entries are in the table.
struct EntryText {
  std::string_view id;
  std::string_view text;
};

class EntryTable {
 public:
  struct Slot {
    std::uint64_t words[3];  // the Id's first 24 bytes, big-endian, zero-padded
    std::uint64_t offset;    // where the Id starts in the buffer; the text follows
    std::uint32_t idSize;    // or kSizesInBuffer
    std::uint32_t textSize;  // or kSizesInBuffer
  };
  static_assert(sizeof(Slot) == 40, "a slot is 40 bytes");

  /// The sizes of an entry, wherever the slot keeps them.
  struct Sizes {
    std::size_t id;
    std::size_t text;
  };

  /// In both size fields of a slot whose sizes are in the buffer.
  static constexpr std::uint32_t kSizesInBuffer = 0xffffffffu;
  /// The bytes before such an entry's `Id` that hold its sizes.
  static constexpr std::size_t kSizesBytes = 2 * sizeof(std::uint64_t);

  class Batch;

  EntryTable() = default;
  EntryTable(EntryTable&&) noexcept = default;
  EntryTable& operator=(EntryTable&&) noexcept = default;

  std::size_t size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }
  /// In bytewise order of `Id`.
  const std::vector<Slot>& slots() const noexcept { return slots_; }

  std::string_view idOf(const Slot& slot) const noexcept {
    return {bytes_.get() + slot.offset, sizesOf(bytes_.get(), slot).id};
  }
  std::string_view textOf(const Slot& slot) const noexcept {
    const Sizes sizes = sizesOf(bytes_.get(), slot);
    return {bytes_.get() + slot.offset + sizes.id, sizes.text};
  }

  /// The slot of exactly `id`, or null: through the index.
  const Slot* find(std::string_view id) const noexcept;
  /// The same answer by a binary search of the sorted slots, which `find`
  /// falls back to when the table has no index.
  const Slot* findOrdered(std::string_view id) const noexcept;

  /// Copies `entries` (in document order) into a batch and finds which of
  /// them repeat an `Id` of this table or of an earlier entry. Changes
  /// nothing; may throw std::bad_alloc. The table must not change before
  /// the batch is added. `slotLimit` is a seam for tests: an entry whose
  /// `Id` or text has `slotLimit` bytes or more keeps its sizes in the
  /// buffer; only the default is used otherwise.
  Batch prepare(std::span<const EntryText> entries, std::size_t slotLimit = kSizesInBuffer) const;

  /// Adds the entries of `batch` whose `Id` the table lacks, the first
  /// occurrence of each. A failure (std::bad_alloc) changes nothing.
  void add(Batch&& batch);

  /// The index's bytes, for figures of memory.
  std::size_t indexBytes() const noexcept { return index_.size() * sizeof(std::uint32_t); }

  // The size encoding, for the table's own use and its tests.

  /// Whether the slot of an entry of these sizes holds them; `slotLimit`
  /// is at most kSizesInBuffer.
  static constexpr bool fitsInSlot(std::size_t idSize, std::size_t textSize,
                                   std::size_t slotLimit = kSizesInBuffer) noexcept {
    return idSize < slotLimit && textSize < slotLimit;
  }
  /// Sets the sizes of `slot`: in the slot when `inSlot`, else as the
  /// kSizesBytes at `header`, which is not touched otherwise.
  static void encodeSizes(Slot& slot, std::size_t idSize, std::size_t textSize, bool inSlot,
                          char* header) noexcept {
    if (inSlot) {
      slot.idSize = static_cast<std::uint32_t>(idSize);
      slot.textSize = static_cast<std::uint32_t>(textSize);
      return;
    }
    slot.idSize = kSizesInBuffer;
    slot.textSize = kSizesInBuffer;
    const std::uint64_t sizes[2] = {idSize, textSize};
    std::memcpy(header, sizes, kSizesBytes);
  }
  static bool sizesInBuffer(const Slot& slot) noexcept { return slot.idSize == kSizesInBuffer; }
  /// The sizes of `slot`, whose entry lies in the buffer at `bytes`.
  static Sizes sizesOf(const char* bytes, const Slot& slot) noexcept {
    if (!sizesInBuffer(slot)) [[likely]] {
      return {slot.idSize, slot.textSize};
    }
    std::uint64_t sizes[2];
    std::memcpy(sizes, bytes + slot.offset - kSizesBytes, kSizesBytes);
    return {static_cast<std::size_t>(sizes[0]), static_cast<std::size_t>(sizes[1])};
  }
  /// The bytes that the entry of `slot`, of `sizes`, takes in the buffer,
  /// from its sizes, when it keeps them there, to the end of its text.
  static std::size_t storedBytes(const Slot& slot, Sizes sizes) noexcept {
    return (sizesInBuffer(slot) ? kSizesBytes : 0) + sizes.id + sizes.text;
  }

 private:
  // Builds the index of `slots` (whose entries lie at `bytes`); empty when
  // they are too many for 32-bit buckets.
  static std::vector<std::uint32_t> indexOf(const std::vector<Slot>& slots, const char* bytes);

  std::vector<Slot> slots_;            // sorted by Id, bytewise
  std::unique_ptr<char[]> bytes_;      // per entry (its sizes,) its Id, then its text
  std::vector<std::uint32_t> index_;  // by hash: (hash bits, slot number + 1), or 0
};

/// Entries copied from a list and sorted, ready to be added to the table
/// that prepared them; the repeated ones apart, in document order.
class EntryTable::Batch {
 public:
  Batch(Batch&&) noexcept = default;
  Batch& operator=(Batch&&) noexcept = default;

  /// The entries whose `Id` the table or an earlier entry of the list
  /// holds, in document order; they will not be added.
  const std::vector<Slot>& repeats() const noexcept { return repeats_; }
  std::string_view idOf(const Slot& slot) const noexcept {
    return {bytes_.get() + slot.offset, sizesOf(bytes_.get(), slot).id};
  }
  std::string_view textOf(const Slot& slot) const noexcept {
    const Sizes sizes = sizesOf(bytes_.get(), slot);
    return {bytes_.get() + slot.offset + sizes.id, sizes.text};
  }

  /// Drops the entries from `repeat` on in document order, as though the
  /// list had ended before it. `repeat` is one of `repeats()`.
  void keepBefore(const Slot& repeat) noexcept;

 private:
  friend class EntryTable;
  Batch() = default;

  std::vector<Slot> fresh_;        // to add: sorted by Id, each Id new to the table
  std::vector<Slot> repeats_;      // in document order
  std::unique_ptr<char[]> bytes_;  // every entry of the list, in document order
  bool whole_ = true;              // fresh_ is every entry of the list
};

}  // namespace orv::format::localization::detail

#endif  // ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYTABLE_H_
