// XLIFF 2.0 (OASIS, urn:oasis:names:tc:xliff:document:2.0): one <file> per
// localization file, one <unit> with one <segment> per entry. Ids are
// NMTOKENs there, so a unit's id is the Id made into one (kept unique) and
// its name the real Id. A character XML 1.0 cannot hold is written as
// <cp hex="..."/>, the format's own escape.
#include "common/Escaping.h"
#include "common/PluralForms.h"
#include "common/Report.h"
#include "common/XmlText.h"
#include "exchange/Exchange.h"
#include "exchange/PluralUnits.h"
#include "exchange/XliffCommon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <unordered_set>

namespace orv::tools {
namespace {

constexpr std::string_view kNamespace = "urn:oasis:names:tc:xliff:document:2.0";
constexpr std::string_view kNoState = "";  // before the first segment is read

// `text` as character data with <cp/> for what XML cannot carry.
void appendText(std::string& out, std::string_view text) {
  while (true) {
    std::size_t length = 0;
    const std::size_t at = xmltext::appendEscaped(out, text, false, &length);
    if (at == std::string_view::npos) return;
    out += "<cp hex=\"";
    appendHex(out, xmltext::codePointAt(text, at, length), 4, HexCase::Upper);
    out += "\"/>";
    text.remove_prefix(at + length);
  }
}

class Xliff20 final : public Format {
 public:
  std::string_view name() const override { return "xliff2"; }
  bool writesFilePerLocalizationFile() const override { return false; }

  bool recognises(std::string_view bytes) const override {
    return xliff::startsXliff(bytes, kNamespace, "2.0");
  }

  std::vector<ExchangeDocument> write(const Catalog& catalog) const override {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff xmlns=\"";
    out.reserve(xliff::expectedSize(catalog));
    out += kNamespace;
    out += "\" version=\"2.0\"";
    xliff::appendAttribute(out, "srcLang", catalog.sourceLanguage);
    xliff::appendAttribute(out, "trgLang", catalog.targetLanguage);
    out += ">\n";
    const PluralRules rules(catalog.targetLanguage);
    std::size_t fileNumber = 0;
    for (std::size_t i = 0; i < catalog.units.size();) {
      const std::string& file = catalog.units[i].file;
      out += "  <file id=\"f" + std::to_string(++fileNumber) + "\"";
      xliff::appendAttribute(out, "original", originalOf(file));
      out += ">\n";
      std::unordered_set<std::string> ids;  // only asked whether it holds one
      ids.reserve(catalog.units.size() - i);
      while (i < catalog.units.size() && catalog.units[i].file == file) {
        const std::size_t end = pluralMessageEnd(catalog.units, i);
        const auto form = pluralFormOf(catalog.units[i].id);
        if (form) writeGroupStart(out, catalog.units[i], std::string(form->message), ids);
        for (; i < end; ++i) writeUnit(out, catalog.units[i], ids, rules);
        if (form) out += "    </group>\n";
      }
      out += "  </file>\n";
    }
    out += "</xliff>\n";
    return {{"", std::move(out)}};
  }

  Catalog read(const std::filesystem::path& path, std::string_view bytes) const override {
    const xliff::Document document(path, bytes);
    const pugi::xml_node root = document.root();
    Catalog catalog;
    catalog.sourceLanguage = root.attribute("srcLang").value();
    catalog.targetLanguage = root.attribute("trgLang").value();
    if (catalog.targetLanguage.empty()) document.fail(root, "<xliff> has no trgLang");
    bool any = false;
    for (const pugi::xml_node file : root.children("file")) {
      any = true;
      const std::string name = document.fileNamed(file);
      for (const pugi::xpath_node found : file.select_nodes(".//*[local-name()='unit']")) {
        catalog.units.push_back(readUnit(document, found.node(), name));
      }
    }
    if (!any) document.fail(root, "<xliff> holds no <file>");
    return catalog;
  }

 private:
  // A unique NMTOKEN made from `name`.
  static std::string uniqueId(const std::string& name, std::unordered_set<std::string>& ids) {
    std::string id = xmltext::nmtoken(name);
    for (int n = 2; !ids.insert(id).second; ++n)
      id = xmltext::nmtoken(name) + "-" + std::to_string(n);
    return id;
  }

  // The forms of a plural message are the units of one <group>, named
  // after the message.
  static void writeGroupStart(std::string& out, const TranslationUnit& first,
                              const std::string& message, std::unordered_set<std::string>& ids) {
    out += "    <group";
    xliff::appendAttribute(out, "id", uniqueId(message, ids), &first);
    xliff::appendAttribute(out, "name", message, &first);
    out += " type=\"orv:plural\">\n";
  }

  static void writeUnit(std::string& out, const TranslationUnit& unit,
                        std::unordered_set<std::string>& ids, const PluralRules& rules) {
    const std::string id = uniqueId(unit.id, ids);
    out += "    <unit";
    xliff::appendAttribute(out, "id", id, &unit);
    xliff::appendAttribute(out, "name", unit.id, &unit);
    out += ">\n      <notes>\n        <note category=\"location\">";
    xliff::appendText(out, unit, originalOf(unit.file) + ":" + std::to_string(unit.line));
    out += "</note>\n";
    if (const auto plural = pluralFormOf(unit.id)) {
      out += "        <note category=\"plural-form\">";
      xliff::appendText(out, unit, pluralNote(*plural, rules));
      out += "</note>\n";
    }
    for (const std::string& note : unit.notes) {
      out += "        <note category=\"description\">";
      appendText(out, note);
      out += "</note>\n";
    }
    // A translation made from another reference text goes back to initial,
    // its previous source beside it.
    const bool outdated = unit.target && unit.previousSource;
    if (outdated) {
      out += "        <note category=\"previous-source\">";
      appendText(out, previousSourceNote(*unit.previousSource));
      out += "</note>\n";
    }
    out += "      </notes>\n";
    out += unit.target && !outdated ? "      <segment state=\"translated\">\n"
                                    : "      <segment state=\"initial\">\n";
    out += "        <source xml:space=\"preserve\">";
    appendText(out, unit.source);
    out += "</source>\n";
    if (unit.target) {
      out += "        <target xml:space=\"preserve\">";
      appendText(out, *unit.target);
      out += "</target>\n";
    }
    out += "      </segment>\n    </unit>\n";
  }

  // <cp hex="..."/> stands for its character; nothing else inline is ours.
  static bool codePoint(const xliff::Document& document, const pugi::xml_node& node,
                        std::string& text) {
    if (std::strcmp(node.name(), "cp") != 0) return false;
    if (node.first_child()) document.fail(node, "<cp> has content, which it may not have");
    const std::string_view hex = node.attribute("hex").value();
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (hex.empty() || error != std::errc() || end != hex.data() + hex.size() || value == 0 ||
        value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      document.fail(node, "<cp> has no valid hex code point: \"" + std::string(hex) + "\"");
    }
    xmltext::appendUtf8(text, static_cast<char32_t>(value));
    return true;
  }

  // Makes the unit's state the lowest of its segments' so far (initial,
  // translated, reviewed, final); its subState the first one given.
  static void lowerState(const xliff::Document& document, const pugi::xml_node& segment,
                         TranslationUnit& unit) {
    static constexpr std::array<std::string_view, 4> kOrder = {"initial", "translated", "reviewed",
                                                               "final"};
    std::string_view state = segment.attribute("state").value();
    if (state.empty()) state = "initial";
    const auto rank = [&](std::string_view name) {
      return static_cast<std::size_t>(std::find(kOrder.begin(), kOrder.end(), name) -
                                      kOrder.begin());
    };
    if (rank(state) == kOrder.size()) {
      document.fail(segment, "<segment> has the state \"" + std::string(state) +
                                 "\", which is not one of XLIFF 2.0's (initial, translated, "
                                 "reviewed, final)");
    }
    if (unit.state == kNoState || rank(state) < rank(unit.state)) unit.state = std::string(state);
    if (unit.subState.empty()) unit.subState = segment.attribute("subState").value();
  }

  static TranslationUnit readUnit(const xliff::Document& document, const pugi::xml_node& node,
                                  const std::string& file) {
    TranslationUnit unit;
    unit.file = file;
    unit.line = document.line(node);
    unit.state = kNoState;
    const pugi::xml_attribute name = node.attribute("name");
    unit.id = name ? name.value() : node.attribute("id").value();
    if (unit.id.empty()) document.fail(node, "<unit> has neither name nor id");
    const auto inline_ = [&](const pugi::xml_node& child, std::string& text) {
      return codePoint(document, child, text);
    };
    bool segments = false;
    bool translated = true;
    std::string target;
    for (const pugi::xml_node part : node.children()) {
      const bool segment = std::strcmp(part.name(), "segment") == 0;
      if (!segment && std::strcmp(part.name(), "ignorable") != 0) continue;
      segments = true;
      const pugi::xml_node source = part.child("source");
      if (!source)
        document.fail(part, "<" + std::string(part.name()) + "> of Id " + quotedId(unit.id) +
                                " has no <source>");
      xliff::requireOne(document, source, unit.id);
      const std::string sourceText = xliff::textOf(document, source, unit.id, inline_);
      unit.source += sourceText;
      // A segment's state defaults to initial; there an empty target is
      // one a tool laid out for a translation still to come.
      const std::string_view state = part.attribute("state").value();
      const bool initial = segment && (state.empty() || state == "initial");
      if (segment) lowerState(document, part, unit);
      const pugi::xml_node targetNode = part.child("target");
      std::string targetText;
      if (targetNode) {
        xliff::requireOne(document, targetNode, unit.id);
        targetText = xliff::textOf(document, targetNode, unit.id, inline_);
      }
      if (targetNode && !(initial && targetText.empty())) {
        target += targetText;
      } else if (segment) {
        translated = false;
      } else {
        target += sourceText;  // an ignorable without target stands as it is
      }
    }
    if (!segments) document.fail(node, "<unit> of Id " + quotedId(unit.id) + " has no <segment>");
    if (unit.state == kNoState) unit.state = "initial";
    if (translated) unit.target = std::move(target);
    return unit;
  }
};

}  // namespace

const Format& xliff20Format() {
  static const Xliff20 format;
  return format;
}

}  // namespace orv::tools
