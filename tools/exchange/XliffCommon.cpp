/*
 * Works in two directions around UTF-8 text. For reading, raw bytes are sniffed for an xliff root
 * tag, or decoded to UTF-8, checked by a strict parser and then loaded into a pugixml tree; lines
 * and columns in messages are offsets looked up in that decoded text. For writing, the append
 * functions escape straight into a caller's string and cut it back to its earlier length before
 * throwing when a character cannot be carried. Failures in the content surface as ExchangeError,
 * with the path or original and the line where they are known.
 */
#include "exchange/XliffCommon.h"

#include "common/XmlText.h"

#include "common/LocalizationFiles.h"
#include "common/Report.h"

#include "common/WellFormed.h"

#include "orv/utilities/internal/Utf8.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <iterator>
#include <memory>
#include <new>

namespace orv::tools::xliff {

namespace {

// The first bytes as ASCII: UTF-16 (by byte-order mark) narrowed, so that
// the root tag can be found in either.
std::string sniffable(std::string_view bytes) {
  // Sniffing is limited to the first 65536 bytes, which in UTF-16 is 32767 characters after the
  // byte-order mark. A root tag that starts beyond that is not found.
  const std::string_view head = bytes.substr(0, 1 << 16);
  if (head.size() >= 2 && (head[0] == '\xFF' || head[0] == '\xFE') &&
      (head[1] == '\xFE' || head[1] == '\xFF') && head[0] != head[1]) {
    // Index of the ASCII byte within each two-byte unit: FF FE is little-endian, so the low byte
    // comes first and reading starts at 2; FE FF is big-endian, so it starts at 3.
    const std::size_t low = head[0] == '\xFF' ? 0 : 1;
    std::string narrow;
    for (std::size_t i = 2 + low; i < head.size(); i += 2) narrow.push_back(head[i]);
    return narrow;
  }
  if (head.starts_with("\xEF\xBB\xBF")) return std::string(head.substr(3));
  return std::string(head);
}

// Finds the value by scanning text, because it has to work before any parser has run. Each hit on
// the name must pass the checks below, otherwise the search resumes one character further on. The
// value comes back raw, with entities unexpanded, and a missing attribute gives the same empty
// string as an empty one.
std::string attributeIn(std::string_view tag, std::string_view name) {
  for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    const char before = at == 0 ? ' ' : tag[at - 1];
    // The name must follow a blank, so looking for "version" does not stop at the end of
    // "conversion".
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    std::size_t i = at + name.size();
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r'))
      ++i;
    // Requiring "=" next rejects longer names: for "xmlns", the hit in xmlns:a="..." is followed
    // by ":" and is passed over.
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\n' || tag[i] == '\r'))
      ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    const std::size_t end = tag.find(tag[i], i + 1);
    if (end == std::string_view::npos) return {};
    return std::string(tag.substr(i + 1, end - i - 1));
  }
  return {};
}

// The encoding the XML declaration at the start of `bytes` names, or empty.
std::string declaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  const std::size_t end = bytes.find("?>");
  // Offset 5 skips "<?xml" itself. When "?>" is absent, the search is held to the next 200
  // characters instead of running through the whole document.
  return attributeIn(bytes.substr(5, end == std::string_view::npos ? 200 : end - 5), "encoding");
}

[[noreturn]] void undecodable(const std::string& path, long line, const std::string& what) {
  throw ExchangeError(path + ":" + std::to_string(line) + ": " + what);
}

// `bytes` converted by `handler` into UTF-8; refuses bytes not valid there.
std::string convert(const std::string& path, xmlCharEncodingHandlerPtr handler,
                    std::string_view bytes, const std::string& encoding) {
  const auto free = [](xmlBufferPtr buffer) { xmlBufferFree(buffer); };
  const std::unique_ptr<xmlBuffer, decltype(free)> in(xmlBufferCreate(), free);
  const std::unique_ptr<xmlBuffer, decltype(free)> out(xmlBufferCreate(), free);
  // The libxml2 buffer calls take int lengths, so the size is bounded before the cast. Input over
  // the bound is reported like a failed allocation.
  if (!in || !out || bytes.size() > static_cast<std::size_t>(INT_MAX / 4) ||
      xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data()),
                   static_cast<int>(bytes.size())) != 0) {
    throw std::bad_alloc();
  }
  int result = 0;
  // One call may convert just part of the input, so it repeats until the input is used up. It
  // stops on -2, libxml2's code for a failed conversion, or when a call consumes nothing, which
  // would otherwise loop forever.
  while (xmlBufferLength(in.get()) > 0) {
    const int before = xmlBufferLength(in.get());
    result = xmlCharEncInFunc(handler, out.get(), in.get());
    if (result == -2 || xmlBufferLength(in.get()) == before) break;
  }
  // Closed ahead of the check for leftover input, since that check may throw.
  xmlCharEncCloseFunc(handler);
  std::string text(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                   static_cast<std::size_t>(xmlBufferLength(out.get())));
  // Leftover input means the conversion stopped at bytes it could not read. What was converted so
  // far ends right there, so its last line is the one to report.
  if (xmlBufferLength(in.get()) > 0) {
    undecodable(path, LineIndex(text).line(static_cast<std::ptrdiff_t>(text.size())),
                "bytes that are not valid " + encoding);
  }
  // A byte-order mark that came through the conversion is now these three UTF-8 bytes. It is
  // dropped so that the text begins with the document itself.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace

std::string decodedToUtf8(const std::string& path, std::string_view bytes) {
  // This has to come before the declaration is read, because declaredEncoding expects "<?xml" as
  // the very first bytes.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const xmlCharEncoding detected =
      xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(std::min<std::size_t>(bytes.size(), 4)));
  // A UTF-8 result is not taken as final: libxml2 also gives it for a plain "<?xml" start, which
  // an ISO-8859-1 document shares. Those documents go on to the declaration below.
  if (detected != XML_CHAR_ENCODING_NONE && detected != XML_CHAR_ENCODING_UTF8) {
    const xmlCharEncodingHandlerPtr handler = xmlGetCharEncodingHandler(detected);
    if (handler == nullptr) undecodable(path, 1, "an encoding that cannot be read here");
    return convert(path, handler, bytes, handler->name != nullptr ? handler->name : "text");
  }
  const std::string encoding = declaredEncoding(bytes);
  if (encoding.empty() || sameLanguage(encoding, "UTF-8") || sameLanguage(encoding, "UTF8"))
    return std::string(bytes);
  const xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
  if (handler == nullptr)
    undecodable(path, 1, "the declared encoding \"" + encoding + "\" is not known");
  return convert(path, handler, bytes, encoding);
}

// A namespace, when present, decides alone: a root with a different xmlns is refused even if its
// version matches.
bool startsXliff(std::string_view bytes, std::string_view ns, std::string_view version) {
  const std::optional<RootTag> root = rootTag(bytes);
  return root && (root->ns == ns || (root->ns.empty() && root->version == version));
}

std::optional<RootTag> rootTag(std::string_view bytes) {
  const std::string head = sniffable(bytes);
  // Skip the prolog: the declaration, comments, processing instructions, a
  // document type declaration and blanks.
  std::size_t i = 0;
  while (i < head.size()) {
    if (head[i] == ' ' || head[i] == '\t' || head[i] == '\n' || head[i] == '\r') {
      ++i;
    } else if (head.compare(i, 4, "<!--") == 0) {
      const std::size_t end = head.find("-->", i + 4);
      if (end == std::string::npos) return std::nullopt;
      i = end + 3;
    } else if (head.compare(i, 2, "<?") == 0 || head.compare(i, 2, "<!") == 0) {
      // A processing instruction ends at "?>"; a document type declaration
      // may hold an internal subset in [...].
      std::size_t end = head.compare(i, 2, "<?") == 0 ? head.find("?>", i) : head.find('>', i);
      // In <!DOCTYPE x [<!ENTITY a "b">]> the first ">" belongs to the entity, so the end is moved
      // to the "]" and then to the ">" after it. A "[" beyond the first ">" is part of later
      // content and is ignored.
      const std::size_t subset = head.find('[', i);
      if (head.compare(i, 2, "<!") == 0 && subset < end) end = head.find(']', subset);
      // Turns the position found so far into that of the closing ">". For "<?xml?>" at 0, "?>" is
      // found at 5, ">" at 6, and scanning resumes at 7.
      if (end != std::string::npos) end = head.find('>', end);
      if (end == std::string::npos) return std::nullopt;
      i = end + 1;
    } else {
      break;
    }
  }
  if (head.compare(i, 6, "<xliff") != 0) return std::nullopt;
  const std::size_t end = head.find('>', i);
  // The slice keeps the blank after "<xliff", which attributeIn needs in front of the first name.
  // If no ">" lies within the sniffed part, the rest of it is searched.
  const std::string_view tag = std::string_view(head).substr(
      i + 6, end == std::string::npos ? std::string::npos : end - i - 6);
  return RootTag{attributeIn(tag, "xmlns"), attributeIn(tag, "version")};
}

// Members are initialized in the order the class declares them, and each needs the one before:
// path_ names the file in decoding errors, and lines_ indexes the decoded text_. Keep that order
// when adding members.
Document::Document(const std::filesystem::path& path, std::string_view bytes)
    : path_(utf8Path(path)), text_(decodedToUtf8(path_, bytes)), lines_(text_) {
  const std::string_view text = text_;
  // A conforming parser first: what it refuses, translation tools refuse.
  if (const XmlError error = firstWellFormednessError(text, true); error.found) {
    throw ExchangeError(path_ + ":" + std::to_string(lines_.line(error.offset)) + ":" +
                        std::to_string(lines_.column(error.offset)) +
                        ": not well-formed XML: " + error.message);
  }
  // By default pugixml drops text made of blanks alone; parse_ws_pcdata keeps it, so a text that
  // is a single space survives.
  const unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_declaration;
  // The encoding is given explicitly because text is already UTF-8, while its declaration may
  // still name the encoding it was converted from.
  const pugi::xml_parse_result result =
      document_.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) {
    throw ExchangeError(path_ + ":" + std::to_string(lines_.line(result.offset)) + ":" +
                        std::to_string(lines_.column(result.offset)) +
                        ": not well-formed XML: " + result.description());
  }
}

long Document::line(const pugi::xml_node& node) const {
  // The node's offset counts from the start of the buffer that was parsed, which has the same
  // content as text_, so it can be looked up in lines_ directly.
  return lines_.line(node.offset_debug());
}

std::string Document::where(const pugi::xml_node& node) const {
  return path_ + ":" + std::to_string(line(node)) + ": ";
}

void Document::fail(const pugi::xml_node& node, const std::string& message) const {
  throw ExchangeError(where(node) + message);
}

pugi::xml_node Document::root() const {
  const pugi::xml_node root = document_.document_element();
  if (std::string_view(root.name()) != "xliff") fail(root, "the root element is not <xliff>");
  return root;
}

std::string Document::fileNamed(const pugi::xml_node& file) const {
  const pugi::xml_attribute original = file.attribute("original");
  // For a pugixml attribute, empty() means that it is absent, not that its value is blank.
  if (original.empty()) fail(file, "<file> has no original");
  return fileOfOriginal(original.value());
}

std::string textOf(const Document& document, const pugi::xml_node& element, std::string_view id,
                   const std::function<bool(const pugi::xml_node&, std::string&)>& inline_) {
  std::string text;
  for (const pugi::xml_node child : element.children()) {
    switch (child.type()) {
      case pugi::node_pcdata:
      case pugi::node_cdata:
        text += child.value();
        break;
      case pugi::node_element:
        // An unset inline_ tests false, so without a callback the first child element ends the
        // reading. A callback that accepts the child has already appended to text, which keeps its
        // contribution in document order.
        if (!inline_ || !inline_(child, text)) {
          document.fail(child, std::string("<") + element.name() + "> of Id " + quotedId(id) +
                                   " holds the inline element <" + child.name() +
                                   ">, which a localization text cannot carry");
        }
        break;
      default:
        break;
    }
  }
  // Checked once the text is complete, so that what inline_ appended is covered too.
  if (!utilities::detail::isValidUtf8(text)) {
    document.fail(element, std::string("<") + element.name() + "> of Id " + quotedId(id) +
                               " is not valid UTF-8");
  }
  return text;
}

void requireOne(const Document& document, const pugi::xml_node& element, std::string_view id) {
  // Looks at later siblings only, so the caller has to pass the first element of that name. The
  // error is placed at the second one.
  if (const pugi::xml_node second = element.next_sibling(element.name())) {
    document.fail(
        second, std::string("a second <") + element.name() + "> in the unit of Id " + quotedId(id));
  }
}

namespace {

[[noreturn]] void cannotCarry(const TranslationUnit* unit, char32_t bad, std::string_view what) {
  if (unit == nullptr) {
    throw ExchangeError(std::string(what) + " holds " + xmltext::codePointName(bad) +
                        ", which XML 1.0 cannot carry");
  }
  throw ExchangeError(tools::originalOf(unit->file) + ":" + std::to_string(unit->line) + ": Id " +
                      quotedId(unit->id) + ": " + std::string(what) + " holds " +
                      xmltext::codePointName(bad) + ", which this format cannot carry");
}

}  // namespace

// With no notes or previous source, an Id of 10 bytes, a source of 100, a file name of 20 and a
// target of 120 give 1024 + 512 + 20 + 100 + 20 + 120 = 1796. The caller must keep end within
// units, as the indexing is unchecked.
std::size_t expectedSize(const std::vector<TranslationUnit>& units, std::size_t begin,
                         std::size_t end) {
  constexpr std::size_t kMarkupPerUnit = 512;  // the elements and attributes around the texts
  std::size_t size = 1024;
  for (std::size_t i = begin; i < end; ++i) {
    const TranslationUnit& unit = units[i];
    size += kMarkupPerUnit + 2 * unit.id.size() + unit.source.size() + unit.file.size() +
            (unit.target ? unit.target->size() : 0) +
            (unit.previousSource ? unit.previousSource->size() : 0);
    for (const std::string& note : unit.notes) size += note.size() + 64;
  }
  return size;
}

void appendText(std::string& out, const TranslationUnit& unit, std::string_view text,
                std::string_view what) {
  // Escaped straight into `out`; taken back out when a character cannot go.
  const std::size_t before = out.size();
  std::size_t length = 0;
  const std::size_t bad = xmltext::appendEscaped(out, text, false, &length);
  if (bad != std::string_view::npos) {
    out.resize(before);
    cannotCarry(&unit, xmltext::codePointAt(text, bad, length), what);
  }
}

void appendNumber(std::string& out, long value) {
  // A 64-bit long needs at most 20 characters including the sign, so to_chars cannot run out of
  // room and its error code is not looked at. It writes no terminator, hence the append by pointer
  // range.
  char digits[24];
  out.append(digits, std::to_chars(std::begin(digits), std::end(digits), value).ptr);
}

void OriginalText::append(std::string& out, const TranslationUnit& unit) {
  // Names are compared by content, so separate units of the same file share one escaping. The
  // pointer refers into an earlier unit, which must therefore stay alive and in place between
  // calls.
  if (file_ == nullptr || *file_ != unit.file) {
    file_ = &unit.file;
    escaped_.clear();
    carried_ = xmltext::appendEscaped(escaped_, tools::originalOf(unit.file), false) ==
               std::string_view::npos;
  }
  // A failed escaping is remembered as well: each further unit of that file comes through here,
  // and the error names that unit's own line and Id.
  if (!carried_) appendText(out, unit, tools::originalOf(unit.file));  // throws as it would
  out += escaped_;
}

void appendAttribute(std::string& out, std::string_view name, std::string_view value,
                     const TranslationUnit* unit) {
  // Taken before the blank and the name are written, so a failure removes the whole started
  // attribute and not just its value.
  const std::size_t before = out.size();
  out += ' ';
  out += name;
  out += "=\"";
  std::size_t length = 0;
  const std::size_t bad = xmltext::appendEscaped(out, value, true, &length);
  if (bad != std::string_view::npos) {
    out.resize(before);
    cannotCarry(unit, xmltext::codePointAt(value, bad, length),
                "the attribute " + std::string(name));
  }
  out += '"';
}

}  // namespace orv::tools::xliff
