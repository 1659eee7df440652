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
// `getString` answers with a copy of the text of exactly the `Id` asked for;
// `entries` lists the table in bytewise order of `Id`. The table holds
// whatever memory can hold: no `Id`, text or count of entries has a limit of
// its own.
//
// Threads: `getString` only reads, so any number of threads may call it at
// once; `read` must not overlap any other call on the same document.
//
// Binary interface: every member is out of line and exported, and the
// document holds its table through one pointer, so the table's layout is the
// library's own: it may change without programs built against this header
// being rebuilt.
#ifndef ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_
#define ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_

#include "orv/LocalizationXmlExport.h"

#include <cstddef>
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
namespace detail {
class EntryTable;
}  // namespace detail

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
  /// added.
  ORV_LOCALIZATIONXML_API bool read(std::istream& stream);

  /// Returns a copy of the text stored for exactly `id`, or an empty
  /// optional when the document has none. A present empty text is an answer.
  ORV_LOCALIZATIONXML_API std::optional<std::string> getString(std::string_view id) const;

  /// The number of entries.
  ORV_LOCALIZATIONXML_API std::size_t size() const noexcept;

  /// The whole table in bytewise order of `Id`, as views that stay valid
  /// until the document is read into again or destroyed; for tools that
  /// show it.
  ORV_LOCALIZATIONXML_API std::vector<std::pair<std::string_view, std::string_view>> entries()
      const;

 private:
  // Null until the first read. Shared ownership only for its deleter, which
  // is fixed inside the library where the table is made, so that moving and
  // destroying a document need nothing of the table's type here.
  std::shared_ptr<detail::EntryTable> table_;
};

/// Constructs an orv::xml::File at `storage` with the constructor's default
/// arguments (no exception interface, verbose and validate level -1) and
/// returns it. `storage` must be suitably sized and aligned for a File; the
/// caller destroys the object.
ORV_LOCALIZATIONXML_API xml::File* xmlFileDefaultConstruct(void* storage);

}  // namespace orv::format::localization

#endif  // ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_
