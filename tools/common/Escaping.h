// Bytes shown as text: what cannot stand in a message, a field or a name
// is written in hexadecimal, by one function, so that every escape of the
// tool spells its digits the same way.
#ifndef ORV_TOOLS_COMMON_ESCAPING_H_
#define ORV_TOOLS_COMMON_ESCAPING_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tools {

enum class HexCase { Lower, Upper };

/// Appends `value` in hexadecimal, with leading zeros to at least `width`
/// digits: (0x1F, 2, Upper) "1F", (0x1F600, 4, Upper) "1F600".
void appendHex(std::string& out, std::uint32_t value, std::size_t width, HexCase letters);

/// Escapes tab, line ends, backslash and other control bytes as \t, \n, \r,
/// \\ and \xHH, so that a text fits on one line or one TSV field.
std::string escapeField(std::string_view text);
/// The inverse of escapeField: nothing for a field it cannot have written
/// (a raw control byte, an escape it does not write, uppercase hex digits).
std::optional<std::string> unescapeField(std::string_view field);

/// `bytes` with each byte that is not part of well-formed UTF-8 shown as
/// \xHH, so that a name or an Id can be shown in text and JSON.
std::string escapeInvalidUtf8(std::string_view bytes);

/// A file or folder name for text output, escaped as Ids are: control
/// bytes, line ends and backslash as in escapeField, bytes that are not
/// UTF-8 as \xHH.
std::string displayName(std::string_view bytes);

/// `text` made safe for one line of text output: control characters (C0,
/// DEL and C1, also line ends) and bytes that are not UTF-8 shown as \xHH,
/// everything else as it is (backslashes too: the text may hold escapes).
std::string terminalSafe(std::string_view text);

/// `id` escaped and in double quotes, for messages.
std::string quotedId(std::string_view id);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_ESCAPING_H_
