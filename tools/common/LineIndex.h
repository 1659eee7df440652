// Lines and columns of byte offsets in a UTF-8 text, as an editor shows
// them: lines end at LF, CR or CRLF; columns count characters from 1, and a
// byte-order mark is no character of the first line. Every message of the
// tool that names a place counts this way.
#ifndef ORV_TOOLS_COMMON_LINEINDEX_H_
#define ORV_TOOLS_COMMON_LINEINDEX_H_

#include <cstddef>
#include <string_view>
#include <vector>

namespace orv::tools {

/// A place in a text: 1-based line and column, 0 when unknown.
struct Place {
  long line = 0;
  long column = 0;
};

class LineIndex {
 public:
  /// Indexes `text`, which must outlive the index (columns read it).
  explicit LineIndex(std::string_view text);

  /// The place of `offset`; {0, 0} for a negative offset (no place), the end
  /// of the text for an offset past it.
  Place place(std::ptrdiff_t offset) const;
  /// place(offset).line, without reading the text.
  long line(std::ptrdiff_t offset) const;
  /// The same answers, found at once when the line is `near` or one of the
  /// few after it (as for offsets met in the order of the text), else by a
  /// search. Any `near` gives the right answer; 0 is "no idea".
  long line(std::ptrdiff_t offset, long near) const;
  Place place(std::ptrdiff_t offset, long near) const;
  long column(std::ptrdiff_t offset) const { return place(offset).column; }

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // offset of each line's first byte
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_LINEINDEX_H_
