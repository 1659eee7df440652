// A language's plural categories, from CLDR's rules as ICU ships them.
//
// Entries whose Id ends in "#zero", "#one", "#two", "#few", "#many" or
// "#other" are the forms of one message; which of them a language needs,
// and whether a form stands for one number only (English "one" is 1 alone,
// Russian "one" is also 21, 31, ...), is what this unit answers.
#ifndef ORV_TOOLS_COMMON_PLURALRULES_H_
#define ORV_TOOLS_COMMON_PLURALRULES_H_

#include "common/PluralForms.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::tools {

class PluralRules {
 public:
  /// The rules for a language folder's name ("de", "pt-BR", "zh_Hans",
  /// "sr-Latn"). A tag ICU has no plural rules for gets the root locale's
  /// rules (every number is "other"), and known() says so.
  explicit PluralRules(std::string_view language);

  const std::string& locale() const noexcept { return locale_; }  // ICU's id: "pt_BR"
  bool known() const noexcept { return known_; }
  /// Whether the language has the category (by kPluralCategories index).
  bool has(std::size_t category) const noexcept { return categories_[category].present; }
  /// Whether the category stands for more than one number.
  bool coversSeveral(std::size_t category) const noexcept { return categories_[category].several; }
  /// "1, 21, 31, ...": the first integers of a category, for messages.
  const std::string& examples(std::size_t category) const noexcept {
    return categories_[category].examples;
  }
  /// "one, few, many, other".
  std::string categoryList() const;
  /// The categories the language has, by kPluralCategories index, in CLDR's order.
  std::vector<std::size_t> categories() const;
  /// CLDR's condition for the category, as ICU's data states it
  /// ("v = 0 and i % 10 = 2..4"); empty for "other" and a category the
  /// language does not have.
  const std::string& condition(std::size_t category) const noexcept {
    return categories_[category].condition;
  }

 private:
  struct Category {
    bool present = false;
    bool several = false;
    std::string examples;
    std::string condition;
  };
  void readConditions();
  std::string locale_;
  bool known_ = false;
  std::array<Category, 6> categories_;
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_PLURALRULES_H_
