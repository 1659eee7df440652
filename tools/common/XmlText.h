// Writing and reading XML text by hand: which characters XML 1.0 can carry,
// escaping for character data and attributes, UTF-8 code points, names for
// messages.
#ifndef ORV_TOOLS_COMMON_XMLTEXT_H_
#define ORV_TOOLS_COMMON_XMLTEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tools {

namespace xmltext {

/// Whether the code point may appear in an XML 1.0 document at all.
bool isXmlChar(char32_t c);
/// Decodes UTF-8 `text` (which must be valid) into code points.
std::u32string decode(std::string_view text);
/// Appends `c` as UTF-8.
void appendUtf8(std::string& out, char32_t c);

/// Appends `text` (valid UTF-8) to `out` escaped as character data, or as
/// an attribute value when `attribute`, up to the first character XML 1.0
/// cannot carry; returns that character's offset and its length in `length`,
/// or npos when the whole text was appended.
std::size_t appendEscaped(std::string& out, std::string_view text, bool attribute,
                          std::size_t* length = nullptr);
/// The code point of the UTF-8 sequence at `text[position]` of `length` bytes.
char32_t codePointAt(std::string_view text, std::size_t position, std::size_t length);

/// `text` as XML character data: &, <, > escaped and CR as &#13; so that a
/// reader gives back the same text. Returns nothing when the text holds a
/// character XML 1.0 cannot carry (`bad` is set to it).
std::optional<std::string> escapeText(std::string_view text, char32_t* bad = nullptr);
/// `text` as an attribute value in double quotes (tab and line ends as
/// references, so that attribute normalisation keeps them).
std::optional<std::string> escapeAttribute(std::string_view text, char32_t* bad = nullptr);
/// `text` made into a valid NMTOKEN: bytes other than ASCII letters, digits,
/// '.', '-' and '_' become "_xHH_". Several texts may give one token; users
/// keep the real text beside it.
std::string nmtoken(std::string_view text);
/// Appends `nmtoken(text)` to `out`.
void appendNmtoken(std::string& out, std::string_view text);
/// "U+0001" for messages.
std::string codePointName(char32_t c);

}  // namespace xmltext
}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_XMLTEXT_H_
