/*
 * Recognises plural-form Ids by matching the text after the last '#' exactly against the category
 * table, and words the note from the resulting index.
 */
#include "common/PluralForms.h"

#include <algorithm>

namespace orv::tools {

std::optional<std::size_t> pluralCategoryIndex(std::string_view name) {
  const auto found = std::find(kPluralCategories.begin(), kPluralCategories.end(), name);
  if (found == kPluralCategories.end()) return std::nullopt;
  return static_cast<std::size_t>(found - kPluralCategories.begin());
}

std::optional<PluralForm> pluralFormOf(std::string_view id) {
  const std::size_t hash = id.rfind('#');
  // "#one" names no message, so it is refused; "a#b#few" gives {"a#b", 3}.
  if (hash == std::string_view::npos || hash == 0) return std::nullopt;
  const std::optional<std::size_t> category = pluralCategoryIndex(id.substr(hash + 1));
  if (!category) return std::nullopt;
  // `message` views the caller's `id`, which must outlive the result.
  return PluralForm{id.substr(0, hash), *category};
}

std::string pluralNote(const PluralForm& form) {
  return "Plural form \"" + std::string(kPluralCategories[form.category]) + "\" of the message \"" +
         std::string(form.message) + "\"";
}

}  // namespace orv::tools
