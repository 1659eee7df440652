// Reading and lookup speed of the localization document, beside a raw
// pugixml parse of the same bytes.
#include "orv/format/localization/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A deterministic catalog: dotted Ids, texts of 5 to 200 bytes, some non-ASCII.
struct Catalog {
  std::vector<std::string> ids;
  std::string xml;
};

Catalog makeCatalog(std::size_t entries) {
  std::mt19937_64 random(entries);
  static const char* const kAreas[] = {"dialog", "menu", "settings", "error", "status", "toolbar"};
  static const char* const kWords[] = {"Open", "file", "\xC3\xA9t\xC3\xA9", "save", "Stra\xC3\x9F" "e",
                                       "close", "\xE6\x97\xA5\xE6\x9C\xAC", "window", "&amp;", "changes"};
  Catalog catalog;
  catalog.xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n";
  for (std::size_t i = 0; i < entries; ++i) {
    std::string id = std::string(kAreas[random() % 6]) + "." + std::to_string(i) + ".label";
    std::string text;
    const std::size_t length = 5 + random() % 196;
    while (text.size() < length) {
      text += kWords[random() % 10];
      text += ' ';
    }
    catalog.xml += "    <String Id=\"" + id + "\">" + text + "</String>\n";
    catalog.ids.push_back(std::move(id));
  }
  catalog.xml += "  </Entries>\n</Localization>\n";
  return catalog;
}

const Catalog& catalog(std::size_t entries) {
  static std::vector<std::pair<std::size_t, Catalog>> made;
  for (const auto& [size, c] : made) {
    if (size == entries) return c;
  }
  made.emplace_back(entries, makeCatalog(entries));
  return made.back().second;
}

void BM_XmlDocumentRead(benchmark::State& state) {
  const Catalog& c = catalog(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::istringstream stream(c.xml);
    orv::format::localization::XmlDocument document;
    benchmark::DoNotOptimize(document.read(stream));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.xml.size()));
}
BENCHMARK(BM_XmlDocumentRead)->ArgName("entries")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawPugixmlParse(benchmark::State& state) {
  const Catalog& c = catalog(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::istringstream stream(c.xml);
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load(stream));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.xml.size()));
}
BENCHMARK(BM_RawPugixmlParse)->ArgName("entries")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlDocumentGetString(benchmark::State& state) {
  const Catalog& c = catalog(static_cast<std::size_t>(state.range(0)));
  static orv::format::localization::XmlDocument* document = nullptr;
  static std::size_t loaded = 0;
  if (loaded != c.ids.size()) {
    delete document;
    document = new orv::format::localization::XmlDocument;
    std::istringstream stream(c.xml);
    document->read(stream);
    loaded = c.ids.size();
  }
  std::vector<std::string> keys = c.ids;
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(document->getString(keys[next]));
    if (++next == keys.size()) next = 0;
  }
}
BENCHMARK(BM_XmlDocumentGetString)->ArgName("entries")->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
