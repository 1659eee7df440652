// Telling a file's encoding and decoding it to UTF-8, for File::parse.
#ifndef ORV_PLATFORM_XML_DECODING_H_
#define ORV_PLATFORM_XML_DECODING_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::xml::detail {

struct DetectedEncoding {
  std::string name;                // "UTF-8", "UTF-16LE", ... or as declared
  bool utf8 = true;                // the bytes are parsed as they are
  std::size_t skip = 0;            // bytes of a byte-order mark to drop first
  std::ptrdiff_t nameOffset = -1;  // where the declaration names it, if it does
};

/// Tells the encoding of `bytes` as XML does: a byte-order mark first, then
/// the first bytes of a UTF-16 or UTF-32 text, then the encoding an
/// ASCII-readable XML declaration names, else UTF-8. A declaration naming
/// UTF-16 or UTF-32 in a text whose declaration reads as ASCII cannot be
/// right; such a text is read as UTF-8.
DetectedEncoding detectEncoding(std::string_view bytes);

/// Decodes `bytes` from `encoding` into UTF-8 in `out`. Returns the number
/// of byte sequences not valid in that encoding, each read as U+FFFD, or
/// nothing when no converter knows the encoding. Throws std::bad_alloc when
/// memory runs out.
std::optional<std::size_t> decodeToUtf8(const std::string& encoding, std::string_view bytes,
                                        std::string& out);

}  // namespace orv::xml::detail

#endif  // ORV_PLATFORM_XML_DECODING_H_
