#include "PluralSelector.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orv::resource::localization::detail {
namespace {

// The languages ICU has plural rules for ("de", "pt", "sr", ...): a tag of
// another language gets the root rules from ICU without a word.
const std::set<std::string, std::less<>>& languagesWithRules() {
  static const std::set<std::string, std::less<>> languages = [] {
    std::set<std::string, std::less<>> found;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::StringEnumeration> ids(
        icu::PluralRules::getAvailableLocales(status));
    while (ids && U_SUCCESS(status)) {
      const char* id = ids->next(nullptr, status);
      if (id == nullptr || U_FAILURE(status)) break;
      const icu::Locale locale(id);
      const std::string_view language = locale.getLanguage();
      if (!language.empty() && language != "root") found.emplace(language);
    }
    return found;
  }();
  return languages;
}

// Formatters that keep exactly the given digits after the point, so that
// "1.50" reaches the rules with its visible zero (operands v = 2, f = 50):
// one per count of digits, made once for the process. They format for the
// root locale: the operands are the number's digits, whatever the script.
const icu::number::LocalizedNumberFormatter& digitsKept(int fractionDigits) {
  static const std::vector<icu::number::LocalizedNumberFormatter> formatters = [] {
    std::vector<icu::number::LocalizedNumberFormatter> made;
    for (int digits = 0; digits <= PluralNumber::kMaxFractionDigits; ++digits) {
      made.push_back(icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
                         .precision(icu::number::Precision::fixedFraction(digits))
                         .grouping(UNUM_GROUPING_OFF));
    }
    return made;
  }();
  return formatters[static_cast<std::size_t>(fractionDigits)];
}

std::size_t categoryIndex(const icu::UnicodeString& keyword) {
  for (std::size_t index = 0; index < kPluralCategories.size(); ++index) {
    const std::string_view name = kPluralCategories[index];
    if (static_cast<std::size_t>(keyword.length()) != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < name.size(); ++i) {
      same = keyword.charAt(static_cast<int32_t>(i)) == static_cast<char16_t>(name[i]);
    }
    if (same) return index;
  }
  return kOther;  // CLDR has no seventh category; a rule naming one is not ours
}

// The category of the decimal text `digits` ("1.50", "3000000000").
std::size_t selectText(const icu::PluralRules& rules, std::string_view digits, int fractionDigits) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::number::FormattedNumber formatted =
      digitsKept(fractionDigits)
          .formatDecimal(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())),
                         status);
  const icu::UnicodeString keyword = rules.select(formatted, status);
  return U_SUCCESS(status) ? categoryIndex(keyword) : kOther;
}

}  // namespace

PluralSelector::PluralSelector(std::string_view tag) {
  std::string wellFormed(tag);
  std::replace(wellFormed.begin(), wellFormed.end(), '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(wellFormed, status);
  known_ = U_SUCCESS(status) && !locale.isBogus() &&
           languagesWithRules().count(std::string_view(locale.getLanguage())) > 0;
  if (!known_) locale = icu::Locale::getRoot();
  status = U_ZERO_ERROR;
  rules_.reset(icu::PluralRules::forLocale(locale, status));
  if (U_FAILURE(status)) {
    rules_.reset();
    known_ = false;
  }
  for (Slots& slot : integers_) slot.store(kUnknown, std::memory_order_relaxed);
  for (std::array<Slots, kDecimalSlots>& byDigits : decimals_) {
    for (Slots& slot : byDigits) slot.store(kUnknown, std::memory_order_relaxed);
  }
}

PluralSelector::~PluralSelector() = default;

std::size_t PluralSelector::selectInteger(std::uint64_t magnitude) const {
  if (magnitude >= kIntegerSlots) return integerByRules(magnitude);
  const auto category = static_cast<std::uint8_t>(integerByRules(magnitude));
  integers_[magnitude].store(category, std::memory_order_relaxed);
  return category;
}

std::size_t PluralSelector::selectDecimal(const PluralNumber& n) const {
  if (!std::isfinite(n.decimal())) return kOther;
  const double magnitude = std::fabs(n.decimal());  // only the absolute value counts
  const int digits = n.fractionDigits();
  if (digits <= kTabulatedDigits) {
    if (const std::optional<std::uint64_t> slot = shownDigits(magnitude, digits)) {
      if (digits == 0) return select(*slot);  // "2" is the integer 2
      if (*slot < kDecimalSlots) {
        Slots& filed = decimals_[static_cast<std::size_t>(digits - 1)][*slot];
        std::uint8_t category = filed.load(std::memory_order_relaxed);
        if (category == kUnknown) {
          category = static_cast<std::uint8_t>(decimalByRules(magnitude, digits));
          filed.store(category, std::memory_order_relaxed);
        }
        return category;
      }
    }
  }
  return decimalByRules(magnitude, digits);
}

std::size_t PluralSelector::integerByRules(std::uint64_t magnitude) const {
  if (!rules_) return kOther;
  if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<int32_t>::max())) {
    return categoryIndex(rules_->select(static_cast<int32_t>(magnitude)));
  }
  char text[std::numeric_limits<std::uint64_t>::digits10 + 2];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, magnitude);
  return selectText(*rules_, std::string_view(text, static_cast<std::size_t>(end.ptr - text)), 0);
}

std::size_t PluralSelector::decimalByRules(double magnitude, int digits) const {
  if (!rules_) return kOther;
  // Room for every double in fixed notation with the most digits allowed.
  char text[std::numeric_limits<double>::max_exponent10 + PluralNumber::kMaxFractionDigits + 8];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed, digits);
  if (end.ec != std::errc()) return kOther;
  return selectText(*rules_, std::string_view(text, static_cast<std::size_t>(end.ptr - text)),
                    digits);
}

std::optional<std::uint64_t> PluralSelector::shownDigits(double magnitude, int digits) {
  static constexpr std::array<double, kTabulatedDigits + 1> kScale = {1, 10, 100, 1000};
  const double scale = kScale[static_cast<std::size_t>(digits)];
  const double product = magnitude * scale;
  if (!(product < static_cast<double>(kIntegerSlots))) return std::nullopt;
  // product + error is the exact product: scale is exact, and so is the
  // error of one rounded multiplication.
  const double error = std::fma(magnitude, scale, -product);
  const double whole = std::floor(product);
  const double fraction = product - whole;  // exact below 2^52
  // Away from a half, the error (below half a unit in product's last place)
  // cannot carry the exact product across it; at a half it decides, and an
  // exact half goes to the even neighbour, as printf rounds.
  bool up = fraction > 0.5;
  if (fraction == 0.5) {
    up = error > 0 || (error == 0 && std::fmod(whole, 2) != 0);
  }
  return static_cast<std::uint64_t>(whole) + (up ? 1 : 0);
}

}  // namespace orv::resource::localization::detail
