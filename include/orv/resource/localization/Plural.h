// A number as a plural lookup sees it: its value and the decimals it shows.
//
// CLDR's plural rules look at the number as it is written, not only at its
// value: in English "1 file" but "1.0 files", in French "1,5 fichier" and
// "2 fichiers". A PluralNumber is therefore either an integer (any integer
// type, no decimals shown) or a decimal together with the count of digits
// shown after its point, as printf's "%.*f" and std::format's "{:.{}f}"
// round and show it: {1.5, 1} is "1.5", {1.0, 1} is "1.0", {1.5, 2} is
// "1.50". Only the absolute value counts (CLDR's operand n), so -1 is 1.
//
// A floating-point value alone does not convert: how many decimals it shows
// decides its plural form, and only the caller knows that.
#ifndef ORV_RESOURCE_LOCALIZATION_PLURAL_H_
#define ORV_RESOURCE_LOCALIZATION_PLURAL_H_

#include <concepts>
#include <cstdint>
#include <stdexcept>

namespace orv::resource::localization {

class PluralNumber {
 public:
  /// The most digits a decimal may show after its point.
  static constexpr int kMaxFractionDigits = 20;

  /// An integer, shown without decimals; every value of every integer type,
  /// the lowest signed ones included.
  template <std::integral T>
  constexpr PluralNumber(T integer) noexcept  // NOLINT: implicit, so that plural(..., n) reads
      : magnitude_(integer < 0 ? 0 - static_cast<std::uint64_t>(integer)
                               : static_cast<std::uint64_t>(integer)) {}

  /// A truth value is no count.
  PluralNumber(bool) = delete;

  /// A decimal shown with `fractionDigits` digits after its point (0 shows
  /// none: {1.7, 0} is "2"). Throws std::out_of_range when `fractionDigits`
  /// is below 0 or above kMaxFractionDigits. A value that is not finite
  /// takes the form "other".
  PluralNumber(double value, int fractionDigits)
      : decimal_(value), fractionDigits_(checkedDigits(fractionDigits)) {}

  /// A floating-point value needs the count of decimals it shows.
  template <std::floating_point T>
  PluralNumber(T value) = delete;

  /// Whether this is an integer (as opposed to a decimal with its digits).
  constexpr bool isInteger() const noexcept { return fractionDigits_ < 0; }
  /// An integer's absolute value; 0 for a decimal.
  constexpr std::uint64_t magnitude() const noexcept { return magnitude_; }
  /// A decimal's value; 0 for an integer.
  constexpr double decimal() const noexcept { return decimal_; }
  /// The digits a decimal shows after its point; -1 for an integer.
  constexpr int fractionDigits() const noexcept { return fractionDigits_; }

 private:
  static int checkedDigits(int digits) {
    if (digits < 0 || digits > kMaxFractionDigits) {
      throw std::out_of_range("a plural number shows from 0 to 20 digits after its point");
    }
    return digits;
  }

  std::uint64_t magnitude_ = 0;
  double decimal_ = 0;
  int fractionDigits_ = -1;
};

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_PLURAL_H_
