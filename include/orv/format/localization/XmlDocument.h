// The in-memory form of one localization file: a table from each entry's
// `Id` to its text.
//
// `read` fills the table from a stream of XML: every element among the
// direct children of the `Entries` element is an entry; its `Id` attribute
// is the key and the value of its first child node the text, byte for byte.
// Entries without a non-empty `Id` or without a child node are skipped. The
// first occurrence of an `Id` wins; while assertion reporting is enabled,
// every later one is reported to orv::assert::Assert, in document order,
// before `read` returns.
//
// The table is ordered bytewise by `Id` and kept compact: one array of
// 40-byte entries sorted by `Id`, searched by binary search with the given
// view, and one buffer holding every `Id` and text.
//
// Threads: `getString` only reads, so any number of threads may call it at
// once; `read` must not overlap any other call on the same document.
#ifndef ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_
#define ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_

#include "orv/LocalizationXmlExport.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::xml {
class File;
class const_Node;
}  // namespace orv::xml

namespace orv::format::localization {

class XmlDocument {
 public:
  XmlDocument() = default;
  XmlDocument(XmlDocument&&) noexcept = default;
  XmlDocument& operator=(XmlDocument&&) noexcept = default;

  /// Parses `stream` and adds its entries to the table; entries already
  /// present stay and count as earlier occurrences. Returns true when an
  /// `Entries` element was found (with any number of entries, none
  /// included), false when the stream gave no element or no `Entries`.
  /// The stream is used as it is: not positioned, checked or closed.
  /// Exceptions (from the assertion handler, or allocation) reach the
  /// caller; the entries read before stay, the one in progress is not
  /// added. Throws std::length_error when the table would pass 4 GiB.
  ORV_LOCALIZATIONXML_API bool read(std::istream& stream);

  /// Returns a copy of the text stored for exactly `id`, or an empty
  /// optional when the document has none. A present empty text is an answer.
  ORV_LOCALIZATIONXML_API std::optional<std::string> getString(
      std::string_view id) const;

  /// The number of entries.
  std::size_t size() const noexcept { return slots_.size(); }

  /// The whole table in bytewise order of `Id`, as views that stay valid
  /// until the document is read into again or destroyed; for tools that
  /// show it.
  std::vector<std::pair<std::string_view, std::string_view>> entries() const {
    std::vector<std::pair<std::string_view, std::string_view>> all;
    all.reserve(slots_.size());
    for (const Slot& slot : slots_) all.emplace_back(idOf(slot), textOf(slot));
    return all;
  }

 private:
  // One entry: its Id and text as offsets into `bytes_`, and the first 24
  // bytes of the Id as three big-endian, zero-padded words, so that most
  // comparisons of a search end without touching the buffer.
  struct Slot {
    std::uint64_t words[3];
    std::uint32_t id;
    std::uint32_t idSize;
    std::uint32_t text;
    std::uint32_t textSize;
  };
  struct Pending;

  std::string_view idOf(const Slot& slot) const noexcept {
    return {bytes_.get() + slot.id, slot.idSize};
  }
  std::string_view textOf(const Slot& slot) const noexcept {
    return {bytes_.get() + slot.text, slot.textSize};
  }
  const Slot* find(std::string_view id) const noexcept;
  void readEntry(std::string_view id, const xml::const_Node& firstChild, Pending& pending);
  void merge(Pending& pending);
  void mergeWithTable(std::vector<Slot>& added, const char* addedBytes);
  static std::size_t bytesOf(const std::vector<Slot>& slots) noexcept;

  std::vector<Slot> slots_;         // sorted by Id, bytewise
  std::unique_ptr<char[]> bytes_;   // per entry its Id, then its text, in reading order
};

/// Constructs an orv::xml::File at `storage` with the constructor's default
/// arguments (no exception interface, verbose and validate level -1) and
/// returns it. `storage` must be suitably sized and aligned for a File; the
/// caller destroys the object.
ORV_LOCALIZATIONXML_API xml::File* xmlFileDefaultConstruct(void* storage);

}  // namespace orv::format::localization

#endif  // ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_
