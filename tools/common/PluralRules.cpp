#include "common/PluralRules.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <algorithm>
#include <memory>
#include <set>

namespace orv::tools {
namespace {

// The highest integer tried when telling whether a category stands for one
// number or several: every CLDR rule that gives a category to a second
// integer does so below it (the "one" of Russian at 21, of Latvian at 21, ...).
constexpr int kLargestTried = 200;

// The languages ICU has plural rules for ("de", "pt", "sr", ...).
const std::set<std::string>& languagesWithRules() {
  static const std::set<std::string> languages = [] {
    std::set<std::string> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(icu::PluralRules::getAvailableLocales(status));
    if (U_FAILURE(status) || !ids) return result;
    while (const char* id = ids->next(nullptr, status)) {
      if (U_FAILURE(status)) break;
      const icu::Locale locale(id);
      if (*locale.getLanguage() != '\0' && std::string(locale.getLanguage()) != "root") {
        result.insert(locale.getLanguage());
      }
    }
    return result;
  }();
  return languages;
}

}  // namespace

PluralRules::PluralRules(std::string_view language) {
  std::string tag(language);
  std::replace(tag.begin(), tag.end(), '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  known_ = U_SUCCESS(status) && !locale.isBogus() && *locale.getLanguage() != '\0' &&
           languagesWithRules().count(locale.getLanguage()) > 0;
  if (!known_) locale = icu::Locale::getRoot();
  locale_ = locale.getName();

  status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
  if (U_FAILURE(status) || !rules) {
    categories_[kPluralCategories.size() - 1].present = true;  // everything is "other"
    categories_[kPluralCategories.size() - 1].several = true;
    known_ = false;
    return;
  }
  std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
  while (keywords && U_SUCCESS(status)) {
    const icu::UnicodeString* keyword = keywords->snext(status);
    if (keyword == nullptr || U_FAILURE(status)) break;
    std::string name;
    keyword->toUTF8String(name);
    if (const auto index = pluralCategoryIndex(name)) categories_[*index].present = true;
  }

  readConditions();
  std::array<int, 6> counts{};
  for (int n = 0; n <= kLargestTried; ++n) {
    std::string name;
    rules->select(static_cast<int32_t>(n)).toUTF8String(name);
    const auto index = pluralCategoryIndex(name);
    if (!index) continue;
    Category& category = categories_[*index];
    if (++counts[*index] <= 4) {
      category.examples += (category.examples.empty() ? "" : ", ") + std::to_string(n);
    } else if (counts[*index] == 5) {
      category.examples += ", ...";
    }
  }
  for (std::size_t i = 0; i < categories_.size(); ++i) {
    Category& category = categories_[i];
    // A category no small integer falls into (French "many": 1000000, ...,
    // or decimals only) still stands for many numbers.
    category.several = counts[i] != 1;
    if (category.present && counts[i] == 0) {
      double samples[4];
      status = U_ZERO_ERROR;
      const icu::UnicodeString keyword = icu::UnicodeString::fromUTF8(kPluralCategories[i]);
      const int32_t found = rules->getSamples(keyword, samples, 4, status);
      for (int32_t s = 0; U_SUCCESS(status) && s < found; ++s) {
        std::string sample = std::to_string(samples[s]);
        sample.erase(sample.find_last_not_of('0') + 1);
        if (sample.ends_with('.')) sample.pop_back();
        // ICU gives 1000000 twice (as 1e6 and 1c6): say each number once.
        if (s > 0 && samples[s] == samples[s - 1]) continue;
        category.examples += (category.examples.empty() ? "" : ", ") + sample;
      }
      if (found > 0) category.examples += ", ...";
    }
  }
}

std::string PluralRules::categoryList() const {
  std::string list;
  for (std::size_t i = 0; i < categories_.size(); ++i) {
    if (!categories_[i].present) continue;
    if (!list.empty()) list += ", ";
    list += kPluralCategories[i];
  }
  return list;
}

}  // namespace orv::tools

namespace orv::tools {
namespace {

struct BundleClose {
  void operator()(UResourceBundle* bundle) const { ures_close(bundle); }
};
using Bundle = std::unique_ptr<UResourceBundle, BundleClose>;

}  // namespace

std::vector<std::size_t> PluralRules::categories() const {
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < categories_.size(); ++i) {
    if (categories_[i].present) present.push_back(i);
  }
  return present;
}

// ICU's "plurals" data: "locales" names the rule set of each locale
// ("pl" -> "set28"), "rules" holds each set's conditions by category, with
// CLDR's samples after an '@'. A locale without an entry of its own has its
// parent's ("pt_BR" -> "pt"), as ICU's PluralRules::forLocale resolves it.
void PluralRules::readConditions() {
  UErrorCode status = U_ZERO_ERROR;
  const Bundle data(ures_openDirect(nullptr, "plurals", &status));
  const Bundle locales(ures_getByKey(data.get(), "locales", nullptr, &status));
  std::string locale = known_ ? locale_ : "root";
  std::string set;
  while (U_SUCCESS(status) && set.empty() && !locale.empty()) {
    UErrorCode found = U_ZERO_ERROR;
    int32_t length = 0;
    const UChar* name = ures_getStringByKey(locales.get(), locale.c_str(), &length, &found);
    if (U_SUCCESS(found)) {
      icu::UnicodeString(name, length).toUTF8String(set);
    } else {
      const std::size_t cut = locale.rfind('_');
      locale = cut == std::string::npos ? std::string() : locale.substr(0, cut);
    }
  }
  if (set.empty()) return;
  const Bundle rules(ures_getByKey(data.get(), "rules", nullptr, &status));
  const Bundle conditions(ures_getByKey(rules.get(), set.c_str(), nullptr, &status));
  while (U_SUCCESS(status) && ures_hasNext(conditions.get())) {
    const char* key = nullptr;
    int32_t length = 0;
    const UChar* text = ures_getNextString(conditions.get(), &length, &key, &status);
    const auto index = key != nullptr ? pluralCategoryIndex(key) : std::nullopt;
    if (U_FAILURE(status) || !index) continue;
    std::string condition;
    icu::UnicodeString(text, length).toUTF8String(condition);
    condition = condition.substr(0, condition.find('@'));
    while (!condition.empty() && condition.back() == ' ') condition.pop_back();
    while (!condition.empty() && condition.front() == ' ') condition.erase(0, 1);
    categories_[*index].condition = std::move(condition);
  }
}

}  // namespace orv::tools
