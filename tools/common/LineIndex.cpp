#include "common/LineIndex.h"

#include <algorithm>

namespace orv::tools {

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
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

Place LineIndex::place(std::ptrdiff_t offset) const {
  if (offset < 0) return {};
  const auto at = std::min(static_cast<std::size_t>(offset), text_.size());
  const long line = this->line(offset);
  const std::size_t start = starts_[static_cast<std::size_t>(line - 1)];
  long column = 1;
  for (std::size_t i = start; i < at; ++i) {
    column += (static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80;
  }
  if (start == 0 && at >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") --column;
  return {line, column};
}

}  // namespace orv::tools
