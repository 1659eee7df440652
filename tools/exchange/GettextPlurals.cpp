/*
 * Turns CLDR plural conditions into the C expression of a PO header. gettextPlurals asks
 * integerCondition for the condition of each category but "other" and chains the answers into one
 * nested ?: choice. integerCondition hands the text to Relations, which splits it with wordsOf and
 * parses it by recursive descent, "or" over "and" over single relations, with at_ as the shared
 * cursor. Constant parts are folded during the parse, so the result is a bare "0" or "1" or an
 * expression in n.
 */
#include "exchange/GettextPlurals.h"

#include "exchange/Exchange.h"

#include <cctype>
#include <cstdint>

namespace orv::tools {
namespace {

// A condition's words: operands, numbers, "and", "or", "=", "!=", "%",
// "mod", "..", ",".
std::vector<std::string> wordsOf(const std::string& condition) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < condition.size();) {
    const char c = condition[i];
    if (c == ' ') {
      ++i;
    } else if (condition.compare(i, 2, "..") == 0 || condition.compare(i, 2, "!=") == 0) {
      words.push_back(condition.substr(i, 2));
      i += 2;
    } else if (c == '=' || c == '%' || c == ',') {
      words.emplace_back(1, c);
      ++i;
    } else {
      std::size_t end = i;
      while (end < condition.size() && std::isalnum(static_cast<unsigned char>(condition[end])))
        ++end;
      // Reached when c starts no known word, such as a "!" without "=" or a single "."; otherwise
      // an empty word would be stored and i would never advance.
      if (end == i) throw ExchangeError("a plural condition this tool cannot read: " + condition);
      words.push_back(condition.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// One relation "operand [% m] (=|!=) ranges", as C; constant for integers
// when its operand is one of the fraction or exponent operands.
class Relations {
 public:
  explicit Relations(const std::string& condition)
      : condition_(condition), words_(wordsOf(condition)) {}

  std::string orCondition() {
    std::string result = andCondition();
    while (accept("or")) result = combine(result, andCondition(), "||");
    // Words left over mean the grammar stopped early, as in "n = 1 n"; they are refused, not
    // dropped.
    if (at_ != words_.size()) fail();
    return result;
  }

 private:
  std::string andCondition() {
    std::string result = relation();
    while (accept("and")) result = combine(result, relation(), "&&");
    return result;
  }

  // The operator's absorbing constant wins and its neutral one vanishes: "v = 0 and n = 1" folds
  // "1" and "n == 1" to "n == 1". What remains is parenthesized, so it can be nested in either
  // operator.
  static std::string combine(const std::string& a, const std::string& b, const char* op) {
    std::string absorbing = std::string(op) == "&&" ? "0" : "1";
    if (a == absorbing || b == absorbing) return absorbing;
    if (a == (absorbing == "0" ? "1" : "0")) return b;
    if (b == (absorbing == "0" ? "1" : "0")) return a;
    return "(" + a + " " + op + " " + b + ")";
  }

  std::string relation() {
    const std::string operand = next();
    const bool integer = operand == "n" || operand == "i";
    // An empty operand, when the words have run out, passes this test and fails at the missing "="
    // or "!=" below.
    if (!integer && operand.find_first_not_of("vwftce") != std::string::npos) fail();
    std::string expression = "n";
    std::uint64_t modulus = 0;
    if (accept("%") || accept("mod")) {
      modulus = number();
      expression = "n % " + std::to_string(modulus);
    }
    const bool equal = accept("=");
    if (!equal && !accept("!=")) fail();
    std::string any = "0";
    bool constantHolds = false;
    do {
      const std::uint64_t low = number();
      const std::uint64_t high = accept("..") ? number() : low;
      constantHolds = constantHolds || low == 0;  // a fraction operand is 0
      // gettext's n is unsigned: "0..1" is "<= 1".
      const std::string range = low == high ? expression + " == " + std::to_string(low)
                                : low == 0
                                    ? expression + " <= " + std::to_string(high)
                                    : "(" + expression + " >= " + std::to_string(low) + " && " +
                                          expression + " <= " + std::to_string(high) + ")";
      any = combine(any, range, "||");
    } while (accept(","));
    // The ranges were parsed even for a constant operand, which moves the cursor past them. "v !=
    // 0" has constantHolds true and equal false, so it gives "0".
    if (!integer) return (constantHolds == equal) ? "1" : "0";
    // "!" binds tighter than "==", so a lone comparison is wrapped first: "n != 1" becomes "!(n ==
    // 1)".
    return equal ? any : "!" + (any.front() == '(' ? any : "(" + any + ")");
  }

  std::uint64_t number() {
    const std::string word = next();
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos) fail();
    return std::stoull(word);
  }
  std::string next() { return at_ < words_.size() ? words_[at_++] : std::string(); }
  bool accept(const char* word) {
    if (at_ < words_.size() && words_[at_] == word) {
      ++at_;
      return true;
    }
    return false;
  }
  [[noreturn]] void fail() const {
    throw ExchangeError("a plural condition this tool cannot read: " + condition_);
  }

  std::string condition_;
  std::vector<std::string> words_;
  std::size_t at_ = 0;
};

}  // namespace

std::string integerCondition(const std::string& condition) {
  if (condition.empty()) return "0";
  return Relations(condition).orCondition();
}

GettextPlurals gettextPlurals(const PluralRules& rules) {
  GettextPlurals plurals;
  plurals.categories = rules.categories();
  const std::size_t other = kPluralCategories.size() - 1;
  std::string expression;
  std::size_t open = 0;
  for (std::size_t index = 0; index < plurals.categories.size(); ++index) {
    const std::size_t category = plurals.categories[index];
    if (category == other) continue;
    const std::string condition = integerCondition(rules.condition(category));
    // The form keeps its msgstr number and still counts in nplurals.
    if (condition == "0") continue;  // never an integer's form
    // With the categories one and other, and "i = 1 and v = 0" for one, the header ends up as
    // "nplurals=2; plural=(n == 1 ? 0 : 1);". ?: groups to the right, so the chain needs no inner
    // parentheses.
    expression += condition + " ? " + std::to_string(index) + " : ";
    ++open;
  }
  std::size_t otherIndex = plurals.categories.size() - 1;
  for (std::size_t index = 0; index < plurals.categories.size(); ++index) {
    if (plurals.categories[index] == other) otherIndex = index;
  }
  expression += std::to_string(otherIndex);
  plurals.header = "nplurals=" + std::to_string(plurals.categories.size()) +
                   "; plural=" + (open == 0 ? expression : "(" + expression + ")") + ";";
  return plurals;
}

}  // namespace orv::tools
