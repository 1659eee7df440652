// What the XML layer says when a document does not parse: its description
// and the byte offset it points at, kept for the tool's own message.
#ifndef ORV_TOOLS_COMMON_XMLPARSEERROR_H_
#define ORV_TOOLS_COMMON_XMLPARSEERROR_H_

#include "orv/xml/File.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::tools {

struct XmlParseError : xml::ExceptionInterface {
  void parseErrorReport(std::string_view, std::string_view text, std::ptrdiff_t at) override {
    description = text;
    offset = at;
  }
  std::string description;
  std::ptrdiff_t offset = -1;  // -1: no place
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_XMLPARSEERROR_H_
