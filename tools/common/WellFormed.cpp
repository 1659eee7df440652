#include "common/WellFormed.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>
#include <new>

namespace orv::tools {
namespace {

// libxml2 never fetches anything: no network, no DTD, no external entity.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

struct Parse {
  XmlError first;
  bool strict = false;
  xmlParserCtxtPtr context = nullptr;
};

thread_local Parse* current = nullptr;

// The place in the document itself (its parser's first input), also when
// the error is found inside an entity's text, which libxml2 parses apart.
std::ptrdiff_t documentOffset(const xmlParserCtxt* context) {
  if (context == nullptr || context->inputNr <= 0 || context->inputTab == nullptr) return -1;
  const xmlParserInput* document = context->inputTab[0];
  if (document == nullptr || document->cur == nullptr || document->base == nullptr) return -1;
  return document->cur - document->base;
}

void record(std::string message) {
  if (current == nullptr || current->first.found) return;
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  current->first = {true, std::move(message), documentOffset(current->context)};
}

void recordError(void*, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  record(error->message != nullptr ? error->message : "error");
}

// A DOCTYPE: with an internal subset ('[' follows), which may declare
// entities, elements and attributes, an exchange file is refused.
void internalSubset(void* context, const xmlChar* name, const xmlChar* externalId,
                    const xmlChar* systemId) {
  xmlSAX2InternalSubset(context, name, externalId, systemId);
  if (current == nullptr || !current->strict) return;
  const xmlParserCtxtPtr parser = current->context;
  if (parser->input != nullptr && parser->input->cur != nullptr && *parser->input->cur == '[') {
    record(
        "a document type declaration with an internal subset, which may declare entities, "
        "elements and attributes; an exchange file may have none");
    xmlStopParser(parser);
  }
}

// Only what tells well-formedness: no tree of the content is built.
void keepNoContent(xmlSAXHandler& sax) {
  sax.startElementNs = nullptr;
  sax.endElementNs = nullptr;
  sax.startElement = nullptr;
  sax.endElement = nullptr;
  sax.characters = nullptr;
  sax.ignorableWhitespace = nullptr;
  sax.cdataBlock = nullptr;
  sax.comment = nullptr;
  sax.processingInstruction = nullptr;
  sax.reference = nullptr;
  sax.internalSubset = internalSubset;
  sax.serror = recordError;
}

}  // namespace

XmlError firstWellFormednessError(std::string_view text, bool strict) {
  static std::once_flag setup;
  std::call_once(setup, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(refuseExternalEntity);
  });
  // libxml2 steps over a byte-order mark without counting it in offsets.
  const std::size_t bom = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  text.remove_prefix(bom);
  Parse parse;
  parse.strict = strict;
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return parse.first;
  parse.context = xmlNewParserCtxt();
  if (parse.context == nullptr) throw std::bad_alloc();
  keepNoContent(*parse.context->sax);
  current = &parse;
  const xmlDocPtr document = xmlCtxtReadMemory(
      parse.context, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  current = nullptr;
  if (document != nullptr) xmlFreeDoc(document);
  if (parse.context->myDoc != nullptr && parse.context->myDoc != document) {
    xmlFreeDoc(parse.context->myDoc);
    parse.context->myDoc = nullptr;
  }
  if (!parse.first.found && parse.context->wellFormed == 0) parse.first = {true, "not well-formed"};
  xmlFreeParserCtxt(parse.context);
  if (parse.first.offset >= 0) parse.first.offset += static_cast<std::ptrdiff_t>(bom);
  return parse.first;
}

}  // namespace orv::tools
