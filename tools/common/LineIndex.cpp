/*
 * Records where each line of a text starts, once, and answers questions about offsets from that
 * sorted list. A line comes from the list alone, by trying a few lines from a hint and then a
 * binary search; a column also reads the text from the line's start.
 */
#include "common/LineIndex.h"

#include <algorithm>
#include <cstring>

namespace orv::tools {

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  if (std::memchr(text.data(), '\r', text.size()) == nullptr) {
    // Lines end at LF alone: memchr finds them many bytes at a time.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at != end;) {
      const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
      if (found == nullptr) break;
      at = static_cast<const char*>(found) + 1;
      starts_.push_back(static_cast<std::size_t>(at - begin));
    }
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR before an LF is passed over so that the pair ends one line: "a\r\nb" gives the starts 0
    // and 3.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      starts_.push_back(i + 1);
    }
  }
}

long LineIndex::line(std::ptrdiff_t offset) const {
  if (offset < 0) return 0;
  const auto at = std::min(static_cast<std::size_t>(offset), text_.size());
  return static_cast<long>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
}

long LineIndex::line(std::ptrdiff_t offset, long near) const {
  if (offset < 0) return 0;
  const auto at = std::min(static_cast<std::size_t>(offset), text_.size());
  // The line holds `at` when it starts at or before it and the next starts after.
  const auto holds = [&](std::size_t candidate) {
    return starts_[candidate - 1] <= at && (candidate == starts_.size() || starts_[candidate] > at);
  };
  for (long candidate = near; candidate < near + 4; ++candidate) {
    if (candidate >= 1 && static_cast<std::size_t>(candidate) <= starts_.size() &&
        holds(static_cast<std::size_t>(candidate)))
      return candidate;
  }
  return line(offset);
}

Place LineIndex::place(std::ptrdiff_t offset) const {
  return place(offset, 0);
}

Place LineIndex::place(std::ptrdiff_t offset, long near) const {
  if (offset < 0) return {};
  const auto at = std::min(static_cast<std::size_t>(offset), text_.size());
  const long line = this->line(offset, near);
  const std::size_t start = starts_[static_cast<std::size_t>(line - 1)];
  long column = 1;
  for (std::size_t i = start; i < at; ++i) {
    // UTF-8 continuation bytes (10xxxxxx) add nothing, so a two-byte character moves the column by
    // one.
    column += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
  }
  // The loop counted the mark as one character; offset 3, right after it, is column 1 again.
  if (start == 0 && at >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") --column;
  return {line, column};
}

}  // namespace orv::tools
