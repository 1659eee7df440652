#include "orv/xml/File.h"

#include "Decoding.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <functional>
#include <istream>
#include <memory>
#include <span>

namespace orv::xml {
namespace {

// Options that give a DOM's view of the text: every text node is kept, also
// whitespace-only ones, and comments and processing instructions are nodes.
// The document type declaration is skipped whole; pugixml never expands
// entities it declares and never loads anything from outside.
constexpr unsigned int kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
    pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

// The same, with text of blanks only kept where it is all an element holds;
// File::getDroppedBlanksBefore gives back the blanks before an element's
// first node of markup, which kParseOptions keep as a text node.
constexpr unsigned int kParseOptionsFirstBlanks =
    (kParseOptions & ~pugi::parse_ws_pcdata) | pugi::parse_ws_pcdata_single;

// A text that is an element's first child stays in the element: pugixml
// then keeps it as the element's value, which elements have no other use
// for, and makes no node of it.
constexpr unsigned int kLeadingTextInElement = pugi::parse_embed_pcdata;

}  // namespace

ExceptionInterface::~ExceptionInterface() = default;
ParseInterface::~ParseInterface() = default;

File::File(ExceptionInterface* exceptionInterface, VerboseLevel verboseLevel,
           ValidateLevel validateLevel)
    : exceptionInterface_(exceptionInterface),
      verboseLevel_(verboseLevel),
      validateLevel_(validateLevel) {}

File::~File() = default;

namespace {

// The parser accepts what well-formed XML forbids beside the root element:
// a second element, or CDATA outside it. Returns why such a document does
// not parse, or null. Text beside the root element never reaches this: the
// parser drops it, so a file with text before or after its root still reads
// (a conforming parser refuses it; the tool's check says so).
const char* findMisplacedTopLevelNode(const pugi::xml_document& document) {
  int elements = 0;
  for (const pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        if (++elements > 1) return "More than one root element";
        break;
      case pugi::node_cdata:
        return "CDATA outside the root element";
      default:
        break;
    }
  }
  return nullptr;
}

// The parser turns CR and CRLF into LF everywhere but in processing
// instructions; XML asks it of them as well. Only a text that holds a CR
// and a "<?" (beside the declaration) can need this walk, so most files
// skip it.
bool mayHoldPiWithCr(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) return false;
  std::size_t from = 0;
  while ((from = text.find("<?", from)) != std::string_view::npos) {
    if (text.compare(from, 5, "<?xml") != 0 ||
        (from + 5 < text.size() && text[from + 5] != ' ' && text[from + 5] != '\t' &&
         text[from + 5] != '\r' && text[from + 5] != '\n')) {
      return true;
    }
    from += 2;
  }
  return false;
}

// Whether `text` may hold markup the parser skips without a node where it
// may stand inside an element: an XML declaration after the first one's
// place, or a document type declaration. Between an element's start tag
// and its first node, such markup splits the blanks there into texts of
// their own, which the parse that drops blank text cannot give back. Errs
// on the side of yes: the other parse is only slower.
bool mayHoldSkippedMarkup(std::string_view text) {
  // Searched by their second byte, which is rare in a file, where '<' is
  // at every tag.
  for (std::size_t at = 0; (at = text.find("!D", at)) != std::string_view::npos; ++at) {
    if (at > 0 && text[at - 1] == '<') return true;
  }
  const std::size_t first = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::size_t at = 1; (at = text.find('?', at)) != std::string_view::npos; ++at) {
    const std::size_t from = at - 1;
    if (text[from] != '<' || from == first || text.size() - from < 5) continue;
    const auto lower = [&](std::size_t i) { return static_cast<char>(text[from + i] | ' '); };
    if (lower(2) == 'x' && lower(3) == 'm' && lower(4) == 'l') return true;
  }
  return false;
}

// Returns whether it rewrote any.
bool normaliseLineEndsInPis(pugi::xml_document& document) {
  bool rewrote = false;
  std::string value;
  // Preorder walk without recursion.
  pugi::xml_node current = document.first_child();
  while (current) {
    if (current.type() == pugi::node_pi && std::strchr(current.value(), '\r') != nullptr) {
      value.clear();
      for (const char* c = current.value(); *c != '\0'; ++c) {
        if (*c == '\r') {
          value += '\n';
          if (c[1] == '\n') ++c;
        } else {
          value += *c;
        }
      }
      current.set_value(value.c_str());
      rewrote = true;
    }
    if (pugi::xml_node child = current.first_child()) {
      current = child;
      continue;
    }
    while (current && !current.next_sibling()) current = current.parent();
    if (current) current = current.next_sibling();
  }
  return rewrote;
}

bool isBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The offset in the parsed buffer where the markup of `node` starts, or -1:
// its name or value lies a fixed distance after the '<'.
std::ptrdiff_t markupOffset(const pugi::xml_node node) noexcept {
  std::ptrdiff_t before = 0;
  switch (node.type()) {
    case pugi::node_element:
      before = 1;  // <name
      break;
    case pugi::node_pi:
      before = 2;  // <?name
      break;
    case pugi::node_comment:
      before = 4;  // <!--value
      break;
    case pugi::node_cdata:
      before = 9;  // <![CDATA[value
      break;
    default:
      return -1;
  }
  const std::ptrdiff_t offset = node.offset_debug();
  return offset < before ? -1 : offset - before;
}

// Reads the rest of `stream`: as many bytes as a seekable stream says are
// left into `raw`, whose bytes the read is the first to write (a string
// would set them all to zero first, a pass over the whole file), else
// everything up to its end into `grown`. Returns the bytes read, or nothing
// when the stream cannot be read.
std::optional<std::span<char>> readRest(std::istream& stream, std::unique_ptr<char[]>& raw,
                                        std::string& grown) {
  if (stream.fail()) return std::nullopt;
  const std::istream::pos_type start = stream.tellg();
  if (start != std::istream::pos_type(-1) && stream.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = stream.tellg();
    if (end != std::istream::pos_type(-1) && end >= start && stream.seekg(start)) {
      const auto size = static_cast<std::size_t>(end - start);
      raw = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
      stream.read(raw.get(), static_cast<std::streamsize>(size));
      if (stream.bad()) return std::nullopt;
      return std::span<char>(raw.get(), static_cast<std::size_t>(stream.gcount()));
    }
  }
  stream.clear(stream.rdstate() & ~std::ios::failbit);
  char chunk[1 << 16];
  while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
    grown.append(chunk, static_cast<std::size_t>(stream.gcount()));
  }
  if (stream.bad()) return std::nullopt;
  return std::span<char>(grown.data(), grown.size());
}

}  // namespace

std::string_view File::getDroppedBlanksBefore(const const_Node& node) noexcept {
  const pugi::xml_node self(node.node_);
  if (!blanksDropped_ || self.previous_sibling()) return {};
  // A text the parent kept in itself stands before this node: nothing was
  // dropped between them.
  if (getLeadingText(Element(self.parent().internal_object()))) return {};
  const std::ptrdiff_t offset = markupOffset(self);
  if (offset <= 0 || static_cast<std::size_t>(offset) > text_.size()) return {};
  // Everything between the parent's start tag and this node is blank: the
  // parser skipped those bytes and left them as they were. Their line ends
  // are read as LF in place, the run kept against the markup and the bytes
  // it no longer needs set to NUL, which ends the run when asked again.
  char* const markup = text_.data() + offset;
  char* from = markup;
  while (from != text_.data() && isBlank(from[-1])) --from;
  char* to = markup;
  for (char* c = markup; c != from;) {
    --c;
    if (*c == '\n' && c != from && c[-1] == '\r') --c;
    *--to = *c == '\r' ? '\n' : *c;
  }
  std::fill(from, to, '\0');
  return {to, static_cast<std::size_t>(markup - to)};
}

std::optional<std::string_view> File::getLeadingText(const const_Element& element) const noexcept {
  if (!leadingTextInElement_) return std::nullopt;
  // An element's value is set only by the option, and points into the
  // buffer, then, as every value parsed in place does; an element without
  // one answers the parser's own empty string, which lies elsewhere. A
  // leading text may be empty (a character reference to U+0000 ends it),
  // so the place tells, not the length.
  const char* const value = pugi::xml_node(element.node_).value();
  const std::less_equal<const char*> atOrBefore;
  if (text_.empty() || !atOrBefore(text_.data(), value) ||
      !atOrBefore(value, text_.data() + text_.size())) {
    return std::nullopt;
  }
  return std::string_view(value);
}

void File::releaseText() noexcept {
  text_ = {};
  rawText_.reset();
  decodedText_ = std::string();
}

bool File::releaseTree() noexcept {
  if (!document_ || valuesOutsideText_) return false;
  // Parsed in place: every name and value of the tree points into text_,
  // or at the parser's own empty string.
  document_.reset();
  return true;
}

std::optional<Element> File::parse(std::istream& stream, const std::string& source,
                                   ParseInterface* parseInterface) {
  if (!document_) {
    document_ = std::make_unique<pugi::xml_document>();
  }
  document_->reset();
  parsedText_.clear();
  encoding_.clear();
  replacedSequences_ = 0;
  valuesOutsideText_ = false;
  const auto fail = [&](const std::string& description, std::ptrdiff_t offset) {
    document_->reset();
    if (exceptionInterface_ != nullptr) {
      exceptionInterface_->parseErrorReport(source, description, offset);
    }
    return std::nullopt;
  };
  releaseText();
  const std::optional<std::span<char>> read = readRest(stream, rawText_, decodedText_);
  if (!read) {
    releaseText();
    return fail("Could not read the stream", -1);
  }
  text_ = *read;

  const detail::DetectedEncoding detected = detail::detectEncoding(textView());
  encoding_ = detected.name;
  if (!detected.utf8) {
    std::string decoded;
    const std::optional<std::size_t> replaced =
        detail::decodeToUtf8(detected.name, textView().substr(detected.skip), decoded);
    if (!replaced) {
      if (keepParsedText_) parsedText_ = textView();
      releaseText();
      return fail("Unknown encoding \"" + detected.name + "\": the text cannot be decoded",
                  detected.nameOffset);
    }
    replacedSequences_ = *replaced;
    releaseText();
    decodedText_ = std::move(decoded);
    text_ = std::span<char>(decodedText_.data(), decodedText_.size());
  }
  if (keepParsedText_) parsedText_ = textView();
  const bool fixPis = mayHoldPiWithCr(textView());

  blanksDropped_ = blankTextFirstOnly_ && !mayHoldSkippedMarkup(textView());
  const unsigned int options = (blanksDropped_ ? kParseOptionsFirstBlanks : kParseOptions) |
                               (leadingTextInElement_ ? kLeadingTextInElement : 0U);
  const pugi::xml_parse_result result =
      document_->load_buffer_inplace(text_.data(), text_.size(), options, pugi::encoding_utf8);
  if (!result) {
    return fail(result.description(), result.offset);
  }
  const pugi::xml_node root = document_->document_element();
  const char* const misplaced = findMisplacedTopLevelNode(*document_);
  if (!root || misplaced != nullptr) {
    return fail(misplaced != nullptr ? misplaced : "No document element found", -1);
  }
  // A rewritten instruction's value is stored in the tree's own memory.
  if (fixPis) valuesOutsideText_ = normaliseLineEndsInPis(*document_);
  Element element(root.internal_object());
  if (parseInterface != nullptr) {
    parseInterface->documentParsed(element);
  }
  return element;
}

}  // namespace orv::xml
