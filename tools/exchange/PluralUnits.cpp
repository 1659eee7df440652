/*
 * Builds the translation units for one target language and pairs them with its existing texts.
 * `exportUnits` first groups the reference's plural entries by message, then walks the entries in
 * order and expands a message where its first form stands. `takeTargets` fills in the translations
 * afterwards by Id, through the lookup of `TextsById`. The remaining functions work on Ids and
 * finished units: they find where a message's forms end, word notes and refusals, and list
 * acceptable sources.
 */
#include "exchange/PluralUnits.h"

#include <set>
#include <utility>

namespace orv::tools {
namespace {

// Right only while "other" is the last of `kPluralCategories`; both source fallbacks below look it
// up by this index.
constexpr std::size_t kOther = kPluralCategories.size() - 1;

std::string formId(std::string_view message, std::size_t category) {
  return std::string(message) + "#" + std::string(kPluralCategories[category]);
}

// The reference's forms of each plural message, by category.
std::map<std::string, std::map<std::size_t, const AnalysedEntry*>, std::less<>> messagesOf(
    const std::vector<AnalysedEntry>& reference) {
  // The values point into `reference`, so that vector must not grow or be reordered while the map
  // is in use. Of two entries with the same form, `emplace` keeps the first.
  std::map<std::string, std::map<std::size_t, const AnalysedEntry*>, std::less<>> messages;
  for (const AnalysedEntry& entry : reference) {
    if (const auto form = pluralFormOf(entry.id)) {
      messages[std::string(form->message)].emplace(form->category, &entry);
    }
  }
  return messages;
}

}  // namespace

void TextsById::add(std::string id, std::string text) {
  items_.emplace_back(std::move(id), std::move(text));
  // The table's views are of Ids the vector may just have moved.
  if (!table_.empty()) table_.clear();
}

std::size_t TextsById::indexOf(std::string_view id) const {
  // With items a, b, c, finding a moves `next_` to 1. A search for an absent x leaves it there, so
  // b is still found by a single comparison.
  if (next_ < items_.size() && items_[next_].first == id) return next_++;
  if (table_.empty()) {
    table_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) table_.emplace(items_[i].first, i);
  }
  const auto found = table_.find(id);
  if (found == table_.end()) return kNone;
  next_ = found->second + 1;
  return found->second;
}

const std::string* TextsById::find(std::string_view id) const {
  const std::size_t at = indexOf(id);
  return at == kNone ? nullptr : &items_[at].second;
}

std::optional<std::string> TextsById::take(std::string_view id) {
  const std::size_t at = indexOf(id);
  if (at == kNone) return std::nullopt;
  // The item keeps its Id, so taking it a second time yields a moved-from text, not nothing.
  return std::move(items_[at].second);
}

std::vector<TranslationUnit> exportUnits(const std::string& file,
                                         std::vector<AnalysedEntry>&& reference,
                                         const PluralRules& rules) {
  const auto messages = messagesOf(reference);
  std::set<std::string, std::less<>> written;
  std::vector<TranslationUnit> units;
  units.reserve(reference.size());  // a unit an entry but for plural forms the language adds
  // A plural message's source may serve several of its forms and is copied.
  const auto unitFor = [&](std::string id, std::string source, long line) {
    units.push_back({file, std::move(id), std::move(source), std::nullopt, line});
  };
  for (AnalysedEntry& entry : reference) {
    const auto form = pluralFormOf(entry.id);
    if (!form || !rules.known()) {
      unitFor(std::move(entry.id), std::move(entry.text), entry.line);
      continue;
    }
    if (!written.emplace(form->message).second) continue;
    // Always found, since `messagesOf` grouped these same entries. With known rules only entries
    // that are no plural form are moved from, so the texts the map points to are still whole.
    const auto& forms = messages.find(form->message)->second;
    // From "one" and "other", Polish gets four units: "one" from its own form, "few", "many" and
    // "other" from "other". A reference form outside the language's categories gets no unit.
    for (const std::size_t category : rules.categories()) {
      auto source = forms.find(category);
      if (source == forms.end()) source = forms.find(kOther);
      // A message without "other" is translated from its first form.
      const AnalysedEntry& from = source != forms.end() ? *source->second : entry;
      unitFor(formId(form->message, category), from.text, from.line);
    }
  }
  return units;
}

void takeTargets(std::vector<TranslationUnit>& units, TextsById&& targets) {
  // No two units share an Id, so each target is taken once.
  for (TranslationUnit& unit : units) unit.target = targets.take(unit.id);
}

// `begin` must be a valid index. For Files#one, Files#few, Title in one file, 0 gives 2; the same
// message in another file starts a new group.
std::size_t pluralMessageEnd(const std::vector<TranslationUnit>& units, std::size_t begin) {
  const auto first = pluralFormOf(units[begin].id);
  std::size_t end = begin + 1;
  if (!first) return end;
  while (end < units.size() && units[end].file == units[begin].file) {
    const auto form = pluralFormOf(units[end].id);
    if (!form || form->message != first->message) break;
    ++end;
  }
  return end;
}

std::string pluralNote(const PluralForm& form, const PluralRules& rules) {
  std::string note = pluralNote(form);
  if (!rules.known() || !rules.has(form.category)) return note;
  const std::string& examples = rules.examples(form.category);
  if (examples.empty()) return note;
  return note + "; in " + rules.locale() + " for " + examples;
}

std::optional<std::string> foreignForm(const std::string& id, const PluralRules& rules) {
  const auto form = pluralFormOf(id);
  if (!form || !rules.known() || rules.has(form->category)) return std::nullopt;
  return "the language " + rules.locale() + " has no plural form \"" +
         std::string(kPluralCategories[form->category]) + "\"; its forms are " +
         rules.categoryList();
}

std::vector<std::string> acceptedSources(
    const std::string& id,
    const std::function<std::optional<std::string>(const std::string&)>& text) {
  std::vector<std::string> sources;
  if (auto own = text(id)) sources.push_back(std::move(*own));
  // "other" itself is left out here, or its text would be listed twice. For an Id the reference
  // lacks, such as Files#few in English, the message's "other" is the only source; with neither
  // text the list is empty.
  if (const auto form = pluralFormOf(id); form && form->category != kOther) {
    if (auto other = text(formId(form->message, kOther))) sources.push_back(std::move(*other));
  }
  return sources;
}

}  // namespace orv::tools
