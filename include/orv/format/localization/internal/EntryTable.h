// The table behind XmlDocument: `Id`s and texts, found by `Id` through an
// index by hash and listed in bytewise order of `Id`, built from lists of
// entries in document order.
//
// Layout. One array of 40-byte slots, one per `Id`, in the order the `Id`s
// first came, and one buffer holding, per entry, its `Id` and then its text.
// A slot holds the first 24 bytes of its `Id` as three big-endian,
// zero-padded words, so that most comparisons end without touching the
// buffer; the offset of the `Id` in the buffer, 64 bits wide; and the sizes
// of the `Id` and the text, 32 bits each. The text starts where the `Id`
// ends. An entry whose `Id` or text has 2^32 - 1 bytes or more (never one
// of a usual file) marks both sizes kSizesInBuffer and keeps them, as two
// native 64-bit words, in the 16 bytes of the buffer just before its `Id`.
//
// Searching. Beside the slots, an open-addressed index of buckets, one and
// a half per entry, probed linearly. A bucket holds the slot's number plus
// one (0 is empty) in its low bits and, in the bits the number leaves free,
// bits of the `Id`'s hash, so that a probe that meets another `Id` rarely
// reads its slot. The hash is taken from the slot's words (and any bytes
// past them). A lookup reads a bucket or two, then the one slot, and
// touches the buffer only to copy the text. Buckets are 32 bits wide (6
// bytes per entry, so 46 bytes per entry beside the `Id`s and texts) up to
// 2^32 - 2 entries, 64 bits beyond, so the table holds what memory holds.
//
// Order. Nothing is sorted while a file is read: `sorted` orders a copy of
// the slots when a caller lists the table.
//
// Building. `prepare` copies a list into a batch (a buffer in document
// order, so offsets tell which entry came first, and its slots) and finds,
// through the table's index and one of the batch's own, the entries whose
// `Id` the table or an earlier entry holds; those repeats are set apart, in
// document order, for the caller to report. `add` then moves the batch in
// whole when the table is empty, else builds a new table from both,
// allocating all before changing anything.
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
  /// The most entries an index of 32-bit buckets serves.
  static constexpr std::size_t kMostNarrow = 0xfffffffeu;

  /// The index by hash: narrow (32-bit) buckets, or wide ones for tables
  /// of more than `kMostNarrow` entries; the other vector is empty.
  struct Index {
    std::vector<std::uint32_t> narrow;
    std::vector<std::uint64_t> wide;
  };

  class Batch;

  EntryTable() = default;
  EntryTable(EntryTable&&) noexcept = default;
  EntryTable& operator=(EntryTable&&) noexcept = default;

  std::size_t size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }
  /// In the order their `Id`s first came.
  const std::vector<Slot>& slots() const noexcept { return slots_; }
  /// A copy of the slots in bytewise order of `Id`. May throw std::bad_alloc.
  std::vector<Slot> sorted() const;

  std::string_view idOf(const Slot& slot) const noexcept {
    return {bytes_.get() + slot.offset, sizesOf(bytes_.get(), slot).id};
  }
  std::string_view textOf(const Slot& slot) const noexcept {
    const Sizes sizes = sizesOf(bytes_.get(), slot);
    return {bytes_.get() + slot.offset + sizes.id, sizes.text};
  }

  /// The slot of exactly `id`, or null.
  const Slot* find(std::string_view id) const noexcept;

  /// Copies `entries` (in document order) into a batch and finds which of
  /// them repeat an `Id` of this table or of an earlier entry. Changes
  /// nothing; may throw std::bad_alloc. The table must not change before
  /// the batch is added. Two seams for tests, only their defaults used
  /// otherwise: an entry whose `Id` or text has `slotLimit` bytes or more
  /// keeps its sizes in the buffer, and a table of more than `mostNarrow`
  /// entries (this one with the batch) gets wide buckets.
  Batch prepare(std::span<const EntryText> entries, std::size_t slotLimit = kSizesInBuffer,
                std::size_t mostNarrow = kMostNarrow) const;

  /// Adds the entries of `batch` whose `Id` the table lacks, the first
  /// occurrence of each. A failure (std::bad_alloc) changes nothing.
  void add(Batch&& batch);

  /// The index's bytes, for figures of memory.
  std::size_t indexBytes() const noexcept {
    return index_.narrow.size() * sizeof(std::uint32_t) +
           index_.wide.size() * sizeof(std::uint64_t);
  }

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
  std::vector<Slot> slots_;        // in the order the Ids first came
  std::unique_ptr<char[]> bytes_;  // per entry (its sizes,) its Id, then its text
  Index index_;                    // by hash: (hash bits, slot number + 1), or 0
};

/// Entries copied from a list, ready to be added to the table that prepared
/// them; the repeated ones apart, in document order.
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

  std::vector<Slot> fresh_;        // to add, in document order: each Id new to the table
  std::vector<Slot> repeats_;      // in document order
  std::unique_ptr<char[]> bytes_;  // every entry of the list, in document order
  Index index_;                    // of fresh_ alone; empty once it no longer matches
  std::size_t mostNarrow_ = kMostNarrow;
};

}  // namespace orv::format::localization::detail

#endif  // ORV_FORMAT_LOCALIZATION_INTERNAL_ENTRYTABLE_H_
