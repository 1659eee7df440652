// Finds a file's entries by Id for a walk through another file's entries.
//
// Two files of one folder mostly list their Ids in the same order, so each
// search first tries the entry after the one found last: that costs one
// comparison of Ids where a hash table costs a hash and a few cache misses
// per entry. The hash table is built on the first miss, so a walk in the
// same order never builds it. The entries are an AnalysedFile's, whose Ids
// are unique: the step and the table always agree.
#ifndef ORV_TOOLS_COMPARE_ENTRYINDEX_H_
#define ORV_TOOLS_COMPARE_ENTRYINDEX_H_

#include "common/FileAnalysis.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::tools {

class EntryIndex {
 public:
  explicit EntryIndex(const std::vector<AnalysedEntry>& entries) : entries_(&entries) {}

  /// The position of the entry with Id `id`; the next search starts after it.
  std::optional<std::size_t> find(std::string_view id) {
    const std::optional<std::size_t> found = lookUp(id);
    if (found) next_ = *found + 1;
    return found;
  }

  /// Whether an entry has Id `id`; the next search starts where it did.
  bool contains(std::string_view id) const { return lookUp(id).has_value(); }

 private:
  std::optional<std::size_t> lookUp(std::string_view id) const {
    const std::vector<AnalysedEntry>& entries = *entries_;
    if (next_ < entries.size() && entries[next_].id == id) return next_;
    if (table_.empty()) {
      table_.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) table_.emplace(entries[i].id, i);
    }
    const auto found = table_.find(id);
    if (found == table_.end()) return std::nullopt;
    return found->second;
  }

  const std::vector<AnalysedEntry>* entries_;
  std::size_t next_ = 0;
  mutable std::unordered_map<std::string_view, std::size_t> table_;  // built on the first miss
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMPARE_ENTRYINDEX_H_
