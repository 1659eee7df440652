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

// Found by a string_view as well as by a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

/// Texts by Id, for finding one by its Id (no order: a file's Ids come in
/// the file's order, and a tree of 100k Ids costs more than a hash).
using TextsById = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

/// The units of the localization file `file` for the target language of
/// `rules`: one per entry of `reference`, in its order, but a plural
/// message's forms as the target language has them, where its first form
/// is. `targets` are the language's texts.
std::vector<TranslationUnit> exportUnits(const std::string& file,
                                         const std::vector<AnalysedEntry>& reference,
                                         const TextsById& targets, const PluralRules& rules);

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
