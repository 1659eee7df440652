#include "orv/xml/File.h"

#include <pugixml.hpp>

#include <istream>

namespace orv::xml {
namespace {

// Options that give a DOM's view of the text: every text node is kept, also
// whitespace-only ones, and comments and processing instructions are nodes.
// The document type declaration is skipped whole; pugixml never expands
// entities it declares and never loads anything from outside.
constexpr unsigned int kParseOptions =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
    pugi::parse_eol | pugi::parse_ws_pcdata | pugi::parse_comments |
    pugi::parse_pi;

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
// a second element, or text and CDATA outside it. Returns why the document
// is not well-formed, or null when it is.
const char* findMisplacedTopLevelNode(const pugi::xml_document& document) {
  int elements = 0;
  for (const pugi::xml_node node : document.children()) {
    switch (node.type()) {
      case pugi::node_element:
        if (++elements > 1) return "More than one root element";
        break;
      case pugi::node_pcdata:
        for (const char* c = node.value(); *c != '\0'; ++c) {
          if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') {
            return "Text outside the root element";
          }
        }
        break;
      case pugi::node_cdata:
        return "CDATA outside the root element";
      default:
        break;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<Element> File::parse(std::istream& stream,
                                   const std::string& source,
                                   ParseInterface* parseInterface) {
  if (!document_) {
    document_ = std::make_unique<pugi::xml_document>();
  }
  const pugi::xml_parse_result result =
      document_->load(stream, kParseOptions, pugi::encoding_auto);
  if (!result) {
    document_->reset();
    if (exceptionInterface_ != nullptr) {
      exceptionInterface_->parseErrorReport(source, result.description(),
                                            result.offset);
    }
    return std::nullopt;
  }
  const pugi::xml_node root = document_->document_element();
  const char* const misplaced = findMisplacedTopLevelNode(*document_);
  if (!root || misplaced != nullptr) {
    document_->reset();
    if (exceptionInterface_ != nullptr) {
      exceptionInterface_->parseErrorReport(
          source, misplaced != nullptr ? misplaced : "No document element found",
          -1);
    }
    return std::nullopt;
  }
  Element element(root.internal_object());
  if (parseInterface != nullptr) {
    parseInterface->documentParsed(element);
  }
  return element;
}

}  // namespace orv::xml
