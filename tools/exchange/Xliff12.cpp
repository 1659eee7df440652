// XLIFF 1.2 (OASIS, urn:oasis:names:tc:xliff:document:1.2): one <file> per
// localization file, one <trans-unit> per entry, texts kept whole with
// xml:space="preserve". XML 1.0 cannot carry most control characters and
// XLIFF 1.2 has no escape for them: such a text is an error, never a
// changed text.
#include "common/Parallel.h"
#include "common/PluralForms.h"
#include "common/Report.h"
#include "exchange/Chunks.h"
#include "exchange/Exchange.h"
#include "exchange/PluralUnits.h"
#include "exchange/ReviewStates.h"
#include "exchange/XliffCommon.h"

#include <algorithm>
#include <iterator>

namespace orv::tools {
namespace {

constexpr std::string_view kNamespace = "urn:oasis:names:tc:xliff:document:1.2";
// XLIFF 1.2's own states, those of its schema's state-valueList.
constexpr std::string_view kStates[] = {"new",
                                        "needs-translation",
                                        "needs-l10n",
                                        "needs-adaptation",
                                        "translated",
                                        "needs-review-translation",
                                        "needs-review-l10n",
                                        "needs-review-adaptation",
                                        "final",
                                        "signed-off"};

class Xliff12 final : public Format {
 public:
  std::string_view name() const override { return "xliff"; }
  bool writesFilePerLocalizationFile() const override { return false; }

  bool recognises(std::string_view bytes) const override {
    return xliff::startsXliff(bytes, kNamespace, "1.2");
  }

  // The units are written in chunks, on several threads for a large
  // catalog (exchange/Chunks.h); the first error in unit order is thrown.
  std::vector<ExchangeDocument> write(const Catalog& catalog) const override {
    std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\" xmlns=\"";
    head += kNamespace;
    head += "\">\n";
    const PluralRules rules(catalog.targetLanguage);
    std::vector<UnitChunk> chunks = chunksOf(catalog.units);
    forEachIndex(chunks.size(), [&](std::size_t i) { writeChunk(chunks[i], catalog, rules); });
    return singleDocument(std::move(head), chunks, "</xliff>\n");
  }

  Catalog read(const std::filesystem::path& path, std::string_view bytes) const override {
    const xliff::Document document(path, bytes);
    const pugi::xml_node root = document.root();
    Catalog catalog;
    bool first = true;
    for (const pugi::xml_node file : root.children("file")) {
      const std::string source = file.attribute("source-language").value();
      const std::string target = file.attribute("target-language").value();
      if (target.empty()) document.fail(file, "<file> has no target-language");
      if (first) {
        catalog.sourceLanguage = source;
        catalog.targetLanguage = target;
        first = false;
      } else if (!sameLanguage(source, catalog.sourceLanguage) ||
                 !sameLanguage(target, catalog.targetLanguage)) {
        document.fail(file, "<file> has other languages than the first <file>");
      }
      const std::string name = document.fileNamed(file);
      const pugi::xml_node body = file.child("body");
      // Units may sit in groups, at any depth.
      for (const pugi::xpath_node found : body.select_nodes(".//*[local-name()='trans-unit']")) {
        catalog.units.push_back(readUnit(document, found.node(), name));
      }
    }
    if (first) document.fail(root, "<xliff> holds no <file>");
    return catalog;
  }

 private:
  // The chunk's units, and the start and end of each localization file
  // whose first or last unit is among them.
  static void writeChunk(UnitChunk& chunk, const Catalog& catalog, const PluralRules& rules) {
    const std::vector<TranslationUnit>& units = catalog.units;
    std::string& out = chunk.text;
    out.reserve(xliff::expectedSize(units, chunk.begin, chunk.end));
    xliff::OriginalText original;
    for (std::size_t i = chunk.begin; i < chunk.end;) {
      if (startsFile(units, i)) writeFileStart(out, catalog, units[i].file);
      i = writeMessage(out, units, i, rules, original);
      if (endsFile(units, i - 1)) out += "    </body>\n  </file>\n";
    }
  }

  static void writeFileStart(std::string& out, const Catalog& catalog, const std::string& file) {
    out += "  <file";
    xliff::appendAttribute(out, "original", originalOf(file));
    xliff::appendAttribute(out, "source-language", catalog.sourceLanguage);
    xliff::appendAttribute(out, "target-language", catalog.targetLanguage);
    out += " datatype=\"plaintext\">\n    <body>\n";
  }

  // One unit, or the forms of a plural message as a gettext plural group,
  // as the translate-toolkit and PO-based tools expect: <group
  // restype="x-gettext-plurals" id="M"> of units "M[0]", "M[1]", ...
  // (resname keeps each form's Id); returns the end of what it wrote.
  static std::size_t writeMessage(std::string& out, const std::vector<TranslationUnit>& units,
                                  std::size_t begin, const PluralRules& rules,
                                  xliff::OriginalText& original) {
    const auto form = pluralFormOf(units[begin].id);
    if (!form) {
      writeUnit(out, units[begin], units[begin].id, rules, original);
      return begin + 1;
    }
    const std::size_t end = pluralMessageEnd(units, begin);
    const std::string message(form->message);
    out += "      <group";
    xliff::appendAttribute(out, "id", message, &units[begin]);
    xliff::appendAttribute(out, "resname", message, &units[begin]);
    out += " restype=\"x-gettext-plurals\">\n";
    for (std::size_t i = begin; i < end; ++i) {
      writeUnit(out, units[i], message + "[" + std::to_string(i - begin) + "]", rules, original);
    }
    out += "      </group>\n";
    return end;
  }

  static void writeUnit(std::string& out, const TranslationUnit& unit, const std::string& id,
                        const PluralRules& rules, xliff::OriginalText& original) {
    out += "      <trans-unit";
    xliff::appendAttribute(out, "id", id, &unit);
    xliff::appendAttribute(out, "resname", unit.id, &unit);
    // approved: the translation is the one the application ships, unless
    // it was made from another reference text and needs review.
    const bool outdated = unit.target && unit.previousSource;
    out += unit.target && !outdated ? " approved=\"yes\"" : "";
    out += " xml:space=\"preserve\">\n        <source>";
    xliff::appendText(out, unit, unit.source);
    out += "</source>\n";
    if (unit.target) {
      out += outdated ? "        <target state=\"needs-review-translation\">"
                      : "        <target state=\"translated\">";
      // The line is the reference's: say that the language's text is meant.
      xliff::appendText(out, unit, *unit.target, "the translation");
      out += "</target>\n";
    } else {
      out += "        <target state=\"needs-translation\"></target>\n";
    }
    out += "        <context-group purpose=\"location\">\n";
    out += "          <context context-type=\"sourcefile\">";
    original.append(out, unit);
    out += "</context>\n          <context context-type=\"linenumber\">";
    xliff::appendNumber(out, unit.line);
    out += "</context>\n        </context-group>\n";
    if (const auto plural = pluralFormOf(unit.id)) {
      out += "        <context-group purpose=\"information\">\n";
      out += "          <context context-type=\"x-message\">";
      xliff::appendText(out, unit, std::string(plural->message));
      out += "</context>\n          <context context-type=\"x-plural-form\">" +
             std::string(kPluralCategories[plural->category]) +
             "</context>\n        </context-group>\n";
      out += "        <note from=\"orv-localize\">";
      xliff::appendText(out, unit, pluralNote(*plural, rules));
      out += "</note>\n";
    }
    writeNotes(out, unit);
    out += "      </trans-unit>\n";
  }

  // The developers' notes, and the reference text an outdated translation
  // was made from.
  static void writeNotes(std::string& out, const TranslationUnit& unit) {
    for (const std::string& note : unit.notes) {
      out += "        <note from=\"developer\">";
      xliff::appendText(out, unit, note, "a developer note");
      out += "</note>\n";
    }
    if (unit.target && unit.previousSource) {
      out += "        <note from=\"orv-localize\">";
      xliff::appendText(out, unit, previousSourceNote(*unit.previousSource), "the previous source");
      out += "</note>\n";
    }
  }

  static bool isXliff12State(std::string_view state) {
    return std::find(std::begin(kStates), std::end(kStates), state) != std::end(kStates);
  }

  static std::string stateList() {
    std::string list;
    for (const std::string_view state : kStates)
      list += (list.empty() ? "" : ", ") + std::string(state);
    return list;
  }

  // The target's state; without one a target is "approved" under
  // approved="yes", else translated.
  static std::string reviewState(const xliff::Document& document, const pugi::xml_node& unit,
                                 const pugi::xml_node& target) {
    std::string state = target.attribute("state").value();
    if (!state.empty() && !isXliff12State(state)) {
      document.fail(target, "<target> has the state \"" + state +
                                "\", which is not one of XLIFF 1.2's (" + stateList() + ")");
    }
    if (!state.empty()) return state;
    return std::string_view(unit.attribute("approved").value()) == "yes" ? "approved"
                                                                         : "translated";
  }

  static TranslationUnit readUnit(const xliff::Document& document, const pugi::xml_node& node,
                                  const std::string& file) {
    TranslationUnit unit;
    unit.file = file;
    unit.line = document.line(node);
    const pugi::xml_attribute resname = node.attribute("resname");
    unit.id = resname ? resname.value() : node.attribute("id").value();
    if (unit.id.empty()) document.fail(node, "<trans-unit> has neither resname nor id");
    const pugi::xml_node source = node.child("source");
    if (!source)
      document.fail(node, "<trans-unit> of Id " + quotedId(unit.id) + " has no <source>");
    unit.source = xliff::textOf(document, source, unit.id);
    xliff::requireOne(document, source, unit.id);
    if (const pugi::xml_node target = node.child("target")) {
      xliff::requireOne(document, target, unit.id);
      std::string text = xliff::textOf(document, target, unit.id);
      // An empty target is a translation only where its state says so:
      // tools leave an empty <target/> in units nobody has translated yet.
      const std::string_view state = target.attribute("state").value();
      const bool untranslated = state.empty() || state == "needs-translation" || state == "new";
      if (!(untranslated && text.empty())) unit.target = std::move(text);
      unit.state = reviewState(document, node, target);
    }
    return unit;
  }
};

}  // namespace

const Format& xliff12Format() {
  static const Xliff12 format;
  return format;
}

}  // namespace orv::tools
