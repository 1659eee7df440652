// Which CLDR plural category a language gives a number, from ICU's rules.
//
// A selector loads the language's rules once, when it is made, and answers
// from them for the rest of its life, so any number of threads may call
// `select` at once. ICU's own evaluation of the rules costs up to 200 ns a
// call (Polish), more than a lookup in a loaded file, and for a decimal
// about 700 ns more, since ICU sees its visible digits only in a formatted
// number. So the answers for the integers below kIntegerSlots, and for
// decimals of one to three shown digits that are below kDecimalSlots with
// the point left out ("2.5", "10.23", "0.125"), are kept in tables that
// fill as they are asked for. A decimal's slot comes from the exact product
// of the number and a power of ten, rounded as printf rounds it: printing
// the digits to find it would cost 60 ns.
#ifndef ORV_RESOURCE_LOCALIZATION_RUNTIME_PLURALSELECTOR_H_
#define ORV_RESOURCE_LOCALIZATION_RUNTIME_PLURALSELECTOR_H_

#include "orv/resource/localization/Plural.h"

#include <unicode/plurrule.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orv::resource::localization::detail {

/// The six categories, in CLDR's order; "other" is every language's last.
inline constexpr std::array<std::string_view, 6> kPluralCategories = {"zero", "one",  "two",
                                                                      "few",  "many", "other"};
inline constexpr std::size_t kOther = 5;

class PluralSelector {
 public:
  /// The rules for the BCP 47 tag `tag` ("pt-BR"; "pt_BR" reads the same).
  /// A tag that is not well-formed, or one ICU has no plural rules for, gets
  /// the root rules, where every number is "other", and known() says so.
  explicit PluralSelector(std::string_view tag);
  ~PluralSelector();

  PluralSelector(const PluralSelector&) = delete;
  PluralSelector& operator=(const PluralSelector&) = delete;

  /// The index in kPluralCategories of the category of `n`.
  std::size_t select(const PluralNumber& n) const {
    if (n.isInteger() && n.magnitude() < kIntegerSlots) {
      const std::uint8_t filed = integers_[n.magnitude()].load(std::memory_order_relaxed);
      if (filed != kUnknown) return filed;
    }
    return n.isInteger() ? selectInteger(n.magnitude()) : selectDecimal(n);
  }

  /// Whether ICU has plural rules of the tag's language.
  bool known() const noexcept { return known_; }

 private:
  static constexpr std::uint64_t kIntegerSlots = 16384;
  static constexpr std::uint64_t kDecimalSlots = 1024;
  static constexpr int kTabulatedDigits = 3;
  // A slot not yet filled.
  static constexpr std::uint8_t kUnknown = 0xff;

  // A slot goes from kUnknown to ICU's answer once; threads that fill one
  // slot at once store the same answer.
  using Slots = std::atomic<std::uint8_t>;

  std::size_t selectInteger(std::uint64_t magnitude) const;
  std::size_t selectDecimal(const PluralNumber& n) const;
  // Through ICU, without the tables.
  std::size_t integerByRules(std::uint64_t magnitude) const;
  std::size_t decimalByRules(double magnitude, int digits) const;
  // The digits printf shows of `magnitude` with `digits` (at most
  // kTabulatedDigits) after the point, as one integer, the point left out;
  // nothing when that is kIntegerSlots or more.
  static std::optional<std::uint64_t> shownDigits(double magnitude, int digits);

  std::unique_ptr<icu::PluralRules> rules_;
  bool known_ = false;
  mutable std::array<Slots, kIntegerSlots> integers_;
  // By digits shown (1 to kTabulatedDigits), then by the digits as one
  // integer.
  mutable std::array<std::array<Slots, kDecimalSlots>, kTabulatedDigits> decimals_;
};

}  // namespace orv::resource::localization::detail

#endif  // ORV_RESOURCE_LOCALIZATION_RUNTIME_PLURALSELECTOR_H_
