// The Ids of plural forms: entries whose Id ends in "#zero", "#one", "#two",
// "#few", "#many" or "#other" are the forms of one message. The convention
// is the files' own, so compare (which holds the forms against a language's
// rules) and the exchange formats (which tell translators which form a unit
// is) share it here.
#ifndef ORV_TOOLS_COMMON_PLURALFORMS_H_
#define ORV_TOOLS_COMMON_PLURALFORMS_H_

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orv::tools {

/// The six categories, in CLDR's order.
inline constexpr std::array<std::string_view, 6> kPluralCategories = {"zero", "one",  "two",
                                                                      "few",  "many", "other"};

/// The index in kPluralCategories of `name`, if it is one.
std::optional<std::size_t> pluralCategoryIndex(std::string_view name);

/// "K#one" -> {"K", 1}; nothing for an Id that is not a plural form.
struct PluralForm {
  std::string_view message;
  std::size_t category;
};
std::optional<PluralForm> pluralFormOf(std::string_view id);
/// "Plural form "one" of the message "Files"": the form, for translators.
std::string pluralNote(const PluralForm& form);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_PLURALFORMS_H_
