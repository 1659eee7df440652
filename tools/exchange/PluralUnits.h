// A plural message as translators get it: one unit per plural category of
// the TARGET language (CLDR's rules through ICU), whatever forms the
// reference has. Polish gets "one", "few", "many" and "other" for a message
// English writes with "one" and "other"; Japanese gets "other" alone.
//
// A form's source is the reference's form of the same category, else the
// reference's "other" (English has no "few": a Polish "few" is translated
// from "%d files"). A language ICU has no rules for keeps the reference's
// forms, since nobody can say which it needs.
#ifndef ORV_TOOLS_EXCHANGE_PLURALUNITS_H_
#define ORV_TOOLS_EXCHANGE_PLURALUNITS_H_

#include "common/FileAnalysis.h"
#include "common/PluralForms.h"
#include "common/PluralRules.h"
#include "exchange/Exchange.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::tools {

/// Texts by Id, in the order they were added (a file's order), each Id
/// once, as a file's entries have them.
///
/// Two files of one folder mostly list their Ids in the same order, so a
/// search first tries the text after the one found last: one comparison of
/// Ids, where a hash table costs a hash and a few cache misses. The hash
/// table is built on the first miss. A search moves that starting point, so
/// one TextsById is searched by one thread at a time.
class TextsById {
 public:
  using Item = std::pair<std::string, std::string>;  // Id, text

  void reserve(std::size_t count) { items_.reserve(count); }
  /// Adds `text` for `id`, which must not be there yet.
  void add(std::string id, std::string text);
  /// The text of `id`, or null.
  const std::string* find(std::string_view id) const;
  /// The text of `id` moved out, or nothing: for a reader that asks for
  /// each Id once, which then needs no copy of it.
  std::optional<std::string> take(std::string_view id);

  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t indexOf(std::string_view id) const;  // kNone when absent

  std::vector<Item> items_;
  mutable std::size_t next_ = 0;                                     // where a search starts
  mutable std::unordered_map<std::string_view, std::size_t> table_;  // built on the first miss
};

/// The units of the localization file `file` for the target language of
/// `rules`: one per entry of `reference`, in its order, but a plural
/// message's forms as the target language has them, where its first form
/// is; none has a target yet (takeTargets). The entries are used up: their
/// texts move into the units, which each have an Id of their own.
std::vector<TranslationUnit> exportUnits(const std::string& file,
                                         std::vector<AnalysedEntry>&& reference,
                                         const PluralRules& rules);

/// Gives each of `units` the language's text of its Id from `targets`,
/// where there is one; the texts move into the units.
void takeTargets(std::vector<TranslationUnit>& units, TextsById&& targets);

/// The end of the forms of one plural message that start at `begin` (the
/// units that follow it with the same file and message); begin + 1 for a
/// unit that is no plural form.
std::size_t pluralMessageEnd(const std::vector<TranslationUnit>& units, std::size_t begin);

/// The note for a form: "Plural form "few" of the message "Files"; in pl
/// for 2, 3, 4, 22, ...".
std::string pluralNote(const PluralForm& form, const PluralRules& rules);

/// Why the language of `rules` takes no form of `id`, or nothing (not a
/// plural form, a form the language has, a language without known rules).
std::optional<std::string> foreignForm(const std::string& id, const PluralRules& rules);

/// The sources a unit for `id` may have and not be stale, given the
/// reference's text of an Id (nothing when it lacks it): its text, and for
/// a plural form also the message's "other" (an exchange format with one
/// source for several forms, like PO's msgid_plural, gives that).
std::vector<std::string> acceptedSources(
    const std::string& id,
    const std::function<std::optional<std::string>(const std::string&)>& text);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_PLURALUNITS_H_
