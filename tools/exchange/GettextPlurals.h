// A PO file's Plural-Forms header, made from CLDR's rules for a language.
//
// gettext numbers a message's translations msgstr[0] ... msgstr[N-1] and
// picks one with a C expression of the count n. The forms here are the
// language's CLDR categories in CLDR's order (zero, one, two, few, many,
// other, those the language has), and the expression is CLDR's conditions
// for integers: the operands n and i are the count, v, w, f, t, c and e are 0
// (an integer has no visible fraction digits and no exponent), so that a
// condition such as "v = 0 and i % 10 = 2..4" becomes "n % 10 >= 2 && n % 10
// <= 4". The first condition that holds gives the form, "other" the rest,
// as ICU's PluralRules::select chooses for the same integer.
#ifndef ORV_TOOLS_EXCHANGE_GETTEXTPLURALS_H_
#define ORV_TOOLS_EXCHANGE_GETTEXTPLURALS_H_

#include "common/PluralRules.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orv::tools {

struct GettextPlurals {
  std::vector<std::size_t> categories;  // msgstr[i] is the form kPluralCategories[categories[i]]
  std::string header;                   // "nplurals=2; plural=(n != 1);"
};

/// The forms and header for the language of `rules`. Throws ExchangeError
/// for a condition written in a way this translation does not know.
GettextPlurals gettextPlurals(const PluralRules& rules);

/// The C expression for one CLDR condition, with integer operands; "1"
/// or "0" where the condition is constant for integers.
std::string integerCondition(const std::string& condition);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_GETTEXTPLURALS_H_
