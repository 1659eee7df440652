// An XML parser object that owns the tree it parsed.
//
// `parse` reads a whole stream and keeps the tree until the File is
// destroyed or parses again; the handles it gives out refer into that tree.
// A File is used by one thread at a time; distinct Files share nothing.
//
// Encodings: a byte-order mark tells UTF-8, UTF-16 or UTF-32 and wins over
// any declaration; without one, the first bytes tell UTF-16 or UTF-32, and
// an ASCII-readable XML declaration names the encoding (any name or alias
// ICU's converters know: windows-1252, ISO-8859-15, Shift_JIS, ...). Without
// a declared encoding the text is UTF-8. The tree is always UTF-8. UTF-8
// input is parsed as it is, without a copy or a check: bytes that are not
// valid UTF-8 reach the tree unchanged. In every other encoding a byte
// sequence that is not valid is read as U+FFFD (XML calls it a fatal error;
// this layer stays lenient, and counts them in `getReplacedSequences`). An
// encoding no converter knows makes the stream not parse, and the report to
// the exception interface names it.
//
// Line ends: CR and CRLF read as LF in texts, CDATA sections, comments and
// processing instructions alike. A document type declaration is skipped: its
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
#include <span>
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
  /// the parsed text (see `File::getParsedText`) where parsing stopped, or
  /// -1 when the failure has no place.
  virtual void parseErrorReport(std::string_view source, std::string_view description,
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

  /// Frees the tree of the last parse, when every name and value in it lies
  /// in the buffer it was parsed in (or is empty), and keeps that buffer:
  /// views of names and values taken from the tree stay valid until the
  /// next `parse` or the File's end, while handles into the tree must not be
  /// used again. For a reader that has walked the tree and keeps views of
  /// what it found. Returns whether the tree was freed; it is kept when the
  /// parse had to store a value elsewhere.
  bool releaseTree() noexcept;

  /// From the next `parse` on, a text node of blanks only (spaces, tabs,
  /// line ends) is kept only where it is all its element holds: the blanks
  /// between the elements of an indented file are dropped, and the tree is
  /// about a quarter smaller. `getDroppedBlanksBefore` gives back the one
  /// such text a reader of an element's first child may need. Off by
  /// default.
  void setBlankTextFirstOnly(bool firstOnly) noexcept { blankTextFirstOnly_ = firstOnly; }

  /// For a tree parsed with `setBlankTextFirstOnly(true)`: when `node` is
  /// its parent's first child, the blanks before it that the parse dropped,
  /// line ends read as LF; a parse without the option has them as a text
  /// node, the parent's first child, just before `node`. Empty when there
  /// were none, when `node` follows a sibling or a text the parent kept
  /// (see `setLeadingTextInElement`), or without the option. A
  /// view into the parsed buffer, valid as long as views of the tree's
  /// values (also after `releaseTree`).
  std::string_view getDroppedBlanksBefore(const const_Node& node) noexcept;

  /// From the next `parse` on, a text that is an element's first child is
  /// kept in the element itself instead of as a node of its own: such an
  /// element's child nodes start after that text, and `getLeadingText`
  /// gives it back. Every entry of a localization file starts with its
  /// text, so the tree is about a third smaller. Off by default.
  void setLeadingTextInElement(bool inElement) noexcept { leadingTextInElement_ = inElement; }

  /// For a tree parsed with `setLeadingTextInElement(true)`: the text that
  /// was `element`'s first child, as the parse without the option has it
  /// in that node; nothing when the element did not start with text (or
  /// without the option). A view into the parsed buffer, valid as long as
  /// views of the tree's values (also after `releaseTree`).
  std::optional<std::string_view> getLeadingText(const const_Element& element) const noexcept;

  VerboseLevel getVerboseLevel() const noexcept { return verboseLevel_; }
  ValidateLevel getValidateLevel() const noexcept { return validateLevel_; }

  /// From the next `parse` on, keeps a copy of the text the parser reads,
  /// for `getParsedText`. Off by default: it costs a copy of the input.
  void setKeepParsedText(bool keep) noexcept { keepParsedText_ = keep; }

  /// The text the last `parse` handed to the parser, as UTF-8 (a UTF-8
  /// byte-order mark included): the text that `const_Node::getSourceOffset`
  /// and the offsets reported to the exception interface index, so lines
  /// and columns counted on it are the lines of the file in any encoding.
  /// Empty unless `setKeepParsedText(true)` was called before that parse.
  /// Valid until the next `parse` or the File's end.
  std::string_view getParsedText() const noexcept { return parsedText_; }

  /// The encoding the last `parse` read: "UTF-8", "UTF-16LE", "UTF-16BE",
  /// "UTF-32LE", "UTF-32BE" or the name the declaration gives; empty before
  /// any parse or when the stream could not be read.
  const std::string& getEncoding() const noexcept { return encoding_; }

  /// How many byte sequences the last `parse` found not valid in its
  /// encoding and read as U+FFFD; always 0 for UTF-8.
  std::size_t getReplacedSequences() const noexcept { return replacedSequences_; }

 private:
  ExceptionInterface* exceptionInterface_;
  VerboseLevel verboseLevel_;
  ValidateLevel validateLevel_;
  std::unique_ptr<pugi::xml_document> document_;
  // Frees the buffer of the last parse.
  void releaseText() noexcept;
  std::string_view textView() const noexcept { return {text_.data(), text_.size()}; }

  std::span<char> text_;  // the buffer the tree lives in (parsed in place): one of
  std::unique_ptr<char[]> rawText_;  // the bytes of a seekable stream, as read
  std::string decodedText_;          // or those of another stream, or the decoded text
  std::string parsedText_;
  std::string encoding_;
  std::size_t replacedSequences_ = 0;
  bool keepParsedText_ = false;
  bool blankTextFirstOnly_ = false;
  bool blanksDropped_ = false;  // the last parse dropped blank text
  bool leadingTextInElement_ = false;
  bool valuesOutsideText_ = false;  // the tree holds a value it stored itself
};

}  // namespace orv::xml

#endif  // ORV_XML_FILE_H_
