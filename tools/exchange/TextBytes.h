// The bytes of a changed text, written the way the file wrote the old one.
//
// A reviewer reads an import's diff: only what the translator changed
// should show. So a new text keeps, where it has the same characters as
// the old one, the old text's own bytes for them (`&apos;`, `&#10;`, a CRLF
// or a lone CR), a text that was a CDATA section stays one where the new
// text can be one, and a line end the new text brings is written in the
// file's convention (CRLF in a CRLF file). A CR the new text holds is
// written as a reference, so that it is read back.
#ifndef ORV_TOOLS_EXCHANGE_TEXTBYTES_H_
#define ORV_TOOLS_EXCHANGE_TEXTBYTES_H_

#include <string>
#include <string_view>

namespace orv::tools {

/// How the old text stands in the file.
struct OldText {
  std::string_view raw;  // its bytes: the text node, or the inside of the CDATA section
  bool cdata = false;
  std::string_view value;  // what the library reads from it
};

/// The bytes that make the library read `text` (valid UTF-8 without NUL),
/// with as many of `old`'s bytes as the characters they share allow;
/// `lineEnd` is the file's ("\n" or "\r\n"). An `old` whose bytes do not
/// read as its value is not reused.
std::string rewriteText(const OldText& old, std::string_view text, std::string_view lineEnd);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_TEXTBYTES_H_
