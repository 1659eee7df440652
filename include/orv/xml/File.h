// An XML parser object that owns the tree it parsed.
//
// `parse` reads a whole stream and keeps the tree until the File is
// destroyed or parses again; the handles it gives out refer into that tree.
// A File is used by one thread at a time; distinct Files share nothing.
//
// Encodings: UTF-8, UTF-16 and UTF-32 (told by byte-order mark or by the
// first bytes of a declaration) and ISO-8859-1 (told by the declaration);
// the tree is always UTF-8. A document type declaration is skipped: its
// entities are never expanded and no external resource is ever loaded, so
// entity bombs and external entities cannot reach the tree. The parser does
// not recurse, so deeply nested input cannot exhaust the stack.
#ifndef ORV_XML_FILE_H_
#define ORV_XML_FILE_H_

#include "orv/xml/Export.h"
#include "orv/xml/Node.h"

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pugi {
class xml_document;
}  // namespace pugi

namespace orv::xml {

/// How much a File tells its ExceptionInterface; -1 leaves it to the File.
enum class VerboseLevel : int {};

/// How strictly a File checks what it reads; -1 leaves it to the File.
enum class ValidateLevel : int {};

/// Receives the reason when a stream cannot be parsed.
class ORV_XML_API ExceptionInterface {
 public:
  virtual ~ExceptionInterface();

  /// `source` is the name given to `parse`; `offset` is the byte offset in
  /// the parsed text where parsing stopped.
  virtual void parseErrorReport(std::string_view source,
                                std::string_view description,
                                std::ptrdiff_t offset) = 0;
};

/// Receives the root element of each tree that parses.
class ORV_XML_API ParseInterface {
 public:
  virtual ~ParseInterface();

  virtual void documentParsed(const Element& root) = 0;
};

class ORV_XML_API File {
 public:
  /// `exceptionInterface` may be null; a non-null one must outlive the File.
  explicit File(ExceptionInterface* exceptionInterface = nullptr,
                VerboseLevel verboseLevel = VerboseLevel{-1},
                ValidateLevel validateLevel = ValidateLevel{-1});
  virtual ~File();

  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Parses the rest of `stream` and returns the root element, or nothing
  /// when the stream cannot be read, is not well-formed, or holds no
  /// element. `source` names the stream in reports to the exception
  /// interface. `parseInterface`, when not null, receives the root element.
  /// A tree parsed before is released first.
  std::optional<Element> parse(std::istream& stream, const std::string& source,
                               ParseInterface* parseInterface);

  VerboseLevel getVerboseLevel() const noexcept { return verboseLevel_; }
  ValidateLevel getValidateLevel() const noexcept { return validateLevel_; }

 private:
  ExceptionInterface* exceptionInterface_;
  VerboseLevel verboseLevel_;
  ValidateLevel validateLevel_;
  std::unique_ptr<pugi::xml_document> document_;
};

}  // namespace orv::xml

#endif  // ORV_XML_FILE_H_
