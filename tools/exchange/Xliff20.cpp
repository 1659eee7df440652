// XLIFF 2.0 (OASIS, urn:oasis:names:tc:xliff:document:2.0): one <file> per
// localization file, one <unit> with one <segment> per entry. Ids are
// NMTOKENs there, so a unit's id is the Id made into one (kept unique) and
// its name the real Id. A character XML 1.0 cannot hold is written as
// <cp hex="..."/>, the format's own escape.
#include "common/Escaping.h"
#include "common/Parallel.h"
#include "common/PluralForms.h"
#include "common/Report.h"
#include "common/XmlText.h"
#include "exchange/Chunks.h"
#include "exchange/Exchange.h"
#include "exchange/PluralUnits.h"
#include "exchange/XliffCommon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <unordered_map>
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

  // The units are written in chunks, on several threads for a large
  // catalog (exchange/Chunks.h); the first error in unit order is thrown.
  // Each id is first taken to be its name's NMTOKEN; the files where two
  // of them are alike are then written again with the ids numbered.
  std::vector<ExchangeDocument> write(const Catalog& catalog) const override {
    std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff xmlns=\"";
    head += kNamespace;
    head += "\" version=\"2.0\"";
    xliff::appendAttribute(head, "srcLang", catalog.sourceLanguage);
    xliff::appendAttribute(head, "trgLang", catalog.targetLanguage);
    head += ">\n";
    const PluralRules rules(catalog.targetLanguage);
    std::vector<UnitChunk> chunks = chunksOf(catalog.units);
    // Many more shards than threads: a shard's sort then stays in the cache.
    const std::size_t shards = chunks.size() > 1 ? 8 * threadCount(0) : 1;
    std::vector<ChunkTokens> tokens(chunks.size(), ChunkTokens(shards));
    forEachIndex(chunks.size(), [&](std::size_t i) {
      writeChunk(chunks[i], catalog, rules, {nullptr, &tokens[i]});
    });
    const NumberedIds numbered = numberedIds(catalog.units, filesWithTwinIds(tokens));
    if (!numbered.files.empty()) {
      forEachIndex(chunks.size(), [&](std::size_t i) {
        if (!holdsNumbered(chunks, i, numbered)) return;
        chunks[i].text.clear();
        writeChunk(chunks[i], catalog, rules, {&numbered, nullptr});
      });
    }
    return singleDocument(std::move(head), chunks, "</xliff>\n");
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
  // A group's or a unit's id as its name's NMTOKEN, told apart by its
  // file, for the check that no two ids of a file are alike.
  struct IdToken {
    std::uint64_t hash = 0;  // of the id and the file
    std::size_t file = 0;
    auto operator<=>(const IdToken&) const = default;
  };

  // The ids of the files where two names give one NMTOKEN: the later ones
  // numbered ("a", "a-2") in the order the units come.
  struct NumberedIds {
    std::vector<bool> files;                              // by file number
    std::unordered_map<std::size_t, std::string> units;   // by unit
    std::unordered_map<std::size_t, std::string> groups;  // by a group's first unit
    bool has(std::size_t file) const { return file < files.size() && files[file]; }
  };

  // A chunk's ids as tokens, kept apart by the shard of the check that
  // takes them.
  class ChunkTokens {
   public:
    explicit ChunkTokens(std::size_t shards) : shards_(shards) {}
    void add(const IdToken& token) {
      shards_[(token.hash >> 32) % shards_.size()].push_back(token);
    }
    const std::vector<IdToken>& shard(std::size_t shard) const { return shards_[shard]; }
    std::size_t shards() const { return shards_.size(); }

   private:
    std::vector<std::vector<IdToken>> shards_;
  };

  // How a chunk's ids are given: the names' NMTOKENs, each kept in
  // `tokens` when set; in the files `numbered` holds, the numbered ids.
  struct ChunkIds {
    const NumberedIds* numbered = nullptr;
    ChunkTokens* tokens = nullptr;
  };

  // A unique NMTOKEN made from `name`.
  static std::string uniqueId(const std::string& name, std::unordered_set<std::string>& ids) {
    std::string id = xmltext::nmtoken(name);
    for (int n = 2; !ids.insert(id).second; ++n)
      id = xmltext::nmtoken(name) + "-" + std::to_string(n);
    return id;
  }

  // The numbers of the files of which two ids in `tokens` are alike (or,
  // seldom, only have one hash), in order. Each shard of the tokens is
  // sorted on a thread of its own.
  static std::vector<std::size_t> filesWithTwinIds(const std::vector<ChunkTokens>& tokens) {
    const std::size_t shards = tokens.empty() ? 0 : tokens.front().shards();
    std::vector<std::vector<std::size_t>> found(shards);
    forEachIndex(shards, [&](std::size_t shard) {
      std::size_t size = 0;
      for (const ChunkTokens& chunk : tokens) size += chunk.shard(shard).size();
      std::vector<IdToken> mine;
      mine.reserve(size);
      for (const ChunkTokens& chunk : tokens)
        mine.insert(mine.end(), chunk.shard(shard).begin(), chunk.shard(shard).end());
      std::sort(mine.begin(), mine.end());
      for (std::size_t i = 1; i < mine.size(); ++i)
        if (mine[i] == mine[i - 1]) found[shard].push_back(mine[i].file);
    });
    std::vector<std::size_t> files;
    for (const std::vector<std::size_t>& shard : found)
      files.insert(files.end(), shard.begin(), shard.end());
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
  }

  // The numbered ids of the units of `files` (file numbers), one after the
  // other in unit order.
  static NumberedIds numberedIds(const std::vector<TranslationUnit>& units,
                                 const std::vector<std::size_t>& files) {
    NumberedIds numbered;
    if (files.empty()) return numbered;
    numbered.files.assign(files.back() + 1, false);
    for (const std::size_t file : files) numbered.files[file] = true;
    std::size_t file = 0;
    std::unordered_set<std::string> ids;  // only asked whether it holds one
    for (std::size_t i = 0; i < units.size();) {
      if (startsFile(units, i)) {
        ++file;
        ids.clear();
      }
      const std::size_t end = pluralMessageEnd(units, i);
      if (!numbered.has(file)) {
        i = end;
        continue;
      }
      if (const auto form = pluralFormOf(units[i].id))
        numbered.groups[i] = uniqueId(std::string(form->message), ids);
      for (; i < end; ++i) numbered.units[i] = uniqueId(units[i].id, ids);
    }
    return numbered;
  }

  // Whether chunk `i` holds a unit of a file with numbered ids.
  static bool holdsNumbered(const std::vector<UnitChunk>& chunks, std::size_t i,
                            const NumberedIds& numbered) {
    const std::size_t last = i + 1 < chunks.size() ? chunks[i + 1].file : numbered.files.size();
    for (std::size_t file = chunks[i].file; file <= last; ++file)
      if (numbered.has(file)) return true;
    return false;
  }

  // The chunk's units, and the start and end of each localization file
  // whose first or last unit is among them.
  static void writeChunk(UnitChunk& chunk, const Catalog& catalog, const PluralRules& rules,
                         const ChunkIds& ids) {
    const std::vector<TranslationUnit>& units = catalog.units;
    std::string& out = chunk.text;
    out.reserve(xliff::expectedSize(units, chunk.begin, chunk.end));
    xliff::OriginalText original;
    std::size_t file = chunk.file - (startsFile(units, chunk.begin) ? 1 : 0);
    for (std::size_t i = chunk.begin; i < chunk.end;) {
      if (startsFile(units, i)) writeFileStart(out, ++file, units[i].file);
      const std::size_t end = pluralMessageEnd(units, i);
      const auto form = pluralFormOf(units[i].id);
      if (form)
        writeGroupStart(out, units[i], std::string(form->message), idOf(i, file, ids, true));
      for (; i < end; ++i) writeUnit(out, units[i], idOf(i, file, ids, false), rules, original);
      if (form) out += "    </group>\n";
      if (endsFile(units, i - 1)) out += "  </file>\n";
    }
  }

  static void writeFileStart(std::string& out, std::size_t number, const std::string& file) {
    out += "  <file id=\"f";
    xliff::appendNumber(out, static_cast<long>(number));
    out += '"';
    xliff::appendAttribute(out, "original", originalOf(file));
    out += ">\n";
  }

  // Where the id of unit `i` (of the group it starts) comes from.
  struct IdSource {
    const std::string* numbered;  // the id; else the name's NMTOKEN
    ChunkTokens* tokens;          // where that is kept, when set
    std::size_t file;
  };
  static IdSource idOf(std::size_t i, std::size_t file, const ChunkIds& ids, bool group) {
    if (ids.numbered == nullptr || !ids.numbered->has(file)) return {nullptr, ids.tokens, file};
    return {&(group ? ids.numbered->groups : ids.numbered->units).at(i), nullptr, file};
  }

  // Appends ` id="..."`: an NMTOKEN, which needs no escaping.
  static void appendId(std::string& out, std::string_view name, const IdSource& source) {
    out += " id=\"";
    if (source.numbered != nullptr) {
      out += *source.numbered;
    } else {
      const std::size_t at = out.size();
      xmltext::appendNmtoken(out, name);
      if (source.tokens != nullptr) {
        const std::uint64_t hash = std::hash<std::string_view>{}(std::string_view(out).substr(at));
        source.tokens->add({hash ^ (source.file * 0x9E3779B97F4A7C15ull), source.file});
      }
    }
    out += '"';
  }

  // The forms of a plural message are the units of one <group>, named
  // after the message.
  static void writeGroupStart(std::string& out, const TranslationUnit& first,
                              const std::string& message, const IdSource& id) {
    out += "    <group";
    appendId(out, message, id);
    xliff::appendAttribute(out, "name", message, &first);
    out += " type=\"orv:plural\">\n";
  }

  static void writeUnit(std::string& out, const TranslationUnit& unit, const IdSource& id,
                        const PluralRules& rules, xliff::OriginalText& original) {
    out += "    <unit";
    appendId(out, unit.id, id);
    xliff::appendAttribute(out, "name", unit.id, &unit);
    out += ">\n      <notes>\n        <note category=\"location\">";
    original.append(out, unit);
    out += ':';
    xliff::appendNumber(out, unit.line);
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
