// Whether a document is well-formed XML, as a conforming parser (libxml2)
// sees it: nothing is loaded (no network, no DTD, no external entity) and
// no entity is expanded. `check` reports what it finds; the exchange
// readers refuse it.
#ifndef ORV_TOOLS_COMMON_WELLFORMED_H_
#define ORV_TOOLS_COMMON_WELLFORMED_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::tools {

struct XmlError {
  bool found = false;
  std::string message;
  std::ptrdiff_t offset = -1;  // in the text given, -1 when unknown
};

/// The first error in `text`, UTF-8 whatever its declaration says (a
/// UTF-8 byte-order mark may lead). Under `strict`, also a reference to an
/// entity the document does not declare where a DTD that is not loaded
/// might declare it, and a document type declaration with an internal
/// subset (which declares entities or elements): an exchange file is read
/// as it stands. The offset indexes `text`, so that its line is counted as
/// every other line is.
XmlError firstWellFormednessError(std::string_view text, bool strict = false);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_WELLFORMED_H_
