// The in-memory form of one localization file: a table from each entry's
// `Id` to its text.
//
// `read` fills the table from a stream of XML: every element among the
// direct children of the `Entries` element is an entry; its `Id` attribute
// is the key and the value of its first child node the text, byte for byte.
// Entries without a non-empty `Id` or without a child node are skipped. The
// first occurrence of an `Id` wins; while assertion reporting is enabled,
// every later one is reported to orv::assert::Assert.
//
// Threads: `getString` only reads, so any number of threads may call it at
// once; `read` must not overlap any other call on the same document.
#ifndef ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_
#define ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_

#include "orv/LocalizationXmlExport.h"
#include "orv/utilities/BytewiseLess.h"

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::xml {
class File;
class const_Node;
}  // namespace orv::xml

namespace orv::format::localization {

class XmlDocument {
 public:
  using Table = std::map<std::string, std::string, utilities::BytewiseLess>;

  /// Parses `stream` and adds its entries to the table; entries already
  /// present stay and count as earlier occurrences. Returns true when an
  /// `Entries` element was found (with any number of entries, none
  /// included), false when the stream gave no element or no `Entries`.
  /// The stream is used as it is: not positioned, checked or closed.
  /// Exceptions (from the assertion handler, or allocation) reach the
  /// caller; the entries added before stay, the one in progress is not
  /// added.
  ORV_LOCALIZATIONXML_API bool read(std::istream& stream);

  /// Returns a copy of the text stored for exactly `id`, or an empty
  /// optional when the document has none. A present empty text is an answer.
  ORV_LOCALIZATIONXML_API std::optional<std::string> getString(
      std::string_view id) const;

  /// The whole table, in bytewise order of `Id`, for tools that show it.
  const Table& entries() const noexcept { return entries_; }

 private:
  void readEntry(std::string id, const xml::const_Node& firstChild);

  Table entries_;
};

/// Constructs an orv::xml::File at `storage` with the constructor's default
/// arguments (no exception interface, verbose and validate level -1) and
/// returns it. `storage` must be suitably sized and aligned for a File; the
/// caller destroys the object.
ORV_LOCALIZATIONXML_API xml::File* xmlFileDefaultConstruct(void* storage);

}  // namespace orv::format::localization

#endif  // ORV_FORMAT_LOCALIZATION_XMLDOCUMENT_H_
