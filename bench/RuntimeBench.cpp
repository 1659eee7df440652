// Lookup figures of the runtime beside the single-folder provider: a chain
// of three languages (pl, pt, en) answering from its first, second or third
// language, and plural lookups beside the plain lookups of the keys they
// end up asking for. Catalogs are generated at start, deterministically.
//
// What the runtime promises, read off the figures: a chain lookup answered
// by its first language costs what a single-folder lookup costs
// (ChainGetString beside AdminGetString); a plural lookup costs at most one
// lookup plus 100 ns over the lookup of the form it answers with
// (ChainGetPluralString beside ChainGetString, FrameworkGetPluralString
// beside FrameworkGetString; ChainGetPluralStringOther, whose form is
// absent, beside ChainGetString too).
#include "orv/assert/Assert.h"
#include "orv/resource/localization/LanguageChain.h"
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"
#include "orv/resource/localization/Runtime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace l10n = orv::resource::localization;

constexpr std::size_t kSizes[] = {1000, 100000};

// Polish forms of the counts asked for: 1 one, 2-4 few, 5-21 many, 22-24
// few, ... (CLDR).
const char* polishForm(std::int64_t n) {
  if (n == 1) return "one";
  const std::int64_t last = n % 10;
  const std::int64_t lastTwo = n % 100;
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return "few";
  return "many";
}

// One plural lookup: the message, the count, and the key it answers from.
struct Ask {
  std::string base;
  std::int64_t n;
  std::string key;
};

struct Catalog {
  std::string name;  // file name, e.g. "catalog_1000"
  // Polish messages with every form, asked with counts 0..99 (no "other":
  // integers in Polish never take it).
  std::vector<Ask> full;
  // Polish messages with "one" and "other" alone, asked with a "many" count:
  // the form is absent, #other answers.
  std::vector<Ask> partial;
  // Keys only the chain's third language (English) has.
  std::vector<std::string> englishOnly;
};

struct World {
  fs::path root;
  std::vector<Catalog> catalogs;
  std::shared_ptr<l10n::AdminInterface> single;  // the Polish folder alone
  std::shared_ptr<l10n::AdminInterface> chain;   // pl, pt, en; the framework's instance
};

void writeFile(const fs::path& path, const std::string& entries) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n"
      << entries << "  </Entries>\n</Localization>\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
    std::exit(1);
  }
}

std::string entry(const std::string& id, const std::string& text) {
  return "    <String Id=\"" + id + "\">" + text + "</String>\n";
}

Catalog makeCatalog(std::size_t messages, const fs::path& root) {
  std::mt19937_64 random(messages);
  Catalog catalog;
  catalog.name = "catalog_" + std::to_string(messages);
  std::string polish;
  std::string portuguese;
  std::string english;
  for (std::size_t i = 0; i < messages; ++i) {
    const std::string base = "dialog.files." + std::to_string(i);
    const bool full = i % 2 == 0;
    for (const char* form : {"one", "few", "many", "other"}) {
      if (full || form[0] == 'o') polish += entry(base + "#" + form, "%d plik\xC3\xB3w " + base);
    }
    for (const char* form : {"one", "other"}) {
      portuguese += entry(base + "#" + form, "%d arquivos " + base);
      english += entry(base + "#" + form, "%d files " + base);
    }
    const std::string only = "status.english." + std::to_string(i);
    english += entry(only, "English only " + only);
    catalog.englishOnly.push_back(only);
    if (full) {
      const auto n = static_cast<std::int64_t>(random() % 100);
      catalog.full.push_back(Ask{base, n, base + "#" + polishForm(n)});
    } else {
      catalog.partial.push_back(
          Ask{base, 5 + static_cast<std::int64_t>(random() % 15), base + "#other"});
    }
  }
  writeFile(root / "pl" / (catalog.name + ".localize"), polish);
  writeFile(root / "pt" / (catalog.name + ".localize"), portuguese);
  writeFile(root / "en" / (catalog.name + ".localize"), english);
  std::shuffle(catalog.full.begin(), catalog.full.end(), std::mt19937_64(42));
  std::shuffle(catalog.partial.begin(), catalog.partial.end(), std::mt19937_64(43));
  std::shuffle(catalog.englishOnly.begin(), catalog.englishOnly.end(), std::mt19937_64(44));
  return catalog;
}

World& world() {
  static World* instance = [] {
    auto* w = new World;
    w->root =
        fs::temp_directory_path() / ("orv-runtime-bench-" + std::to_string(std::random_device()()));
    for (const std::size_t size : kSizes) w->catalogs.push_back(makeCatalog(size, w->root));
    orv::assert::Assert::setEnabled(false);
    const fs::path root = w->root;
    l10n::details::localizationPathCallbackSet([root] { return root / "pl"; });
    w->single = l10n::reinitialise();
    l10n::details::localizationLanguagesCallbackSet([root] {
      return std::vector<l10n::Language>{root / "pl", root / "pt", root / "en"};
    });
    w->chain = l10n::reinitialise();
    return w;
  }();
  return *instance;
}

const Catalog& catalog(const benchmark::State& state) {
  for (const Catalog& c : world().catalogs) {
    if (c.full.size() * 2 == static_cast<std::size_t>(state.range(0))) return c;
  }
  std::abort();
}

const l10n::LanguageChain& chain() {
  return dynamic_cast<const l10n::LanguageChain&>(*world().chain);
}

void setItems(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Runs `lookup` over `items` in their shuffled order, each thread from its
// own offset, after one untimed call that loads the files.
template <typename Items, typename Lookup>
void timeLookups(benchmark::State& state, const Items& items, Lookup&& lookup) {
  lookup(items[0]);
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7919 % items.size();
  for (auto _ : state) {
    lookup(items[next]);
    if (++next == items.size()) next = 0;
  }
  setItems(state);
}

// The keys plural lookups answer from, looked up directly: the baseline.

void BM_AdminGetString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::AdminInterface& single = *world().single;
  timeLookups(state, c.full,
              [&](const Ask& ask) { benchmark::DoNotOptimize(single.getString(c.name, ask.key)); });
}

void BM_ChainGetString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::LanguageChain& languages = chain();
  timeLookups(state, c.full, [&](const Ask& ask) {
    benchmark::DoNotOptimize(languages.getString(c.name, ask.key));
  });
}

// Answered by the third language, after two misses.
void BM_ChainGetStringThird(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::LanguageChain& languages = chain();
  timeLookups(state, c.englishOnly, [&](const std::string& key) {
    benchmark::DoNotOptimize(languages.getString(c.name, key));
  });
}

// The same answers as ChainGetString, asked by message and count.
void BM_ChainGetPluralString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::LanguageChain& languages = chain();
  timeLookups(state, c.full, [&](const Ask& ask) {
    benchmark::DoNotOptimize(languages.getPluralString(c.name, ask.base, ask.n));
  });
}

// The form is absent: a second search answers with #other.
void BM_ChainGetPluralStringOther(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::LanguageChain& languages = chain();
  timeLookups(state, c.partial, [&](const Ask& ask) {
    benchmark::DoNotOptimize(languages.getPluralString(c.name, ask.base, ask.n));
  });
}

// Counts beyond the table of small integers, which ICU's rules answer.
void BM_ChainGetPluralStringLarge(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::LanguageChain& languages = chain();
  timeLookups(state, c.full, [&](const Ask& ask) {
    benchmark::DoNotOptimize(languages.getPluralString(c.name, ask.base, 1000000 + ask.n));
  });
}

// Decimals ("2.5"), formatted for ICU with their visible digits.
void BM_ChainGetPluralStringDecimal(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const l10n::LanguageChain& languages = chain();
  timeLookups(state, c.partial, [&](const Ask& ask) {
    const double n = static_cast<double>(ask.n) + 0.5;
    benchmark::DoNotOptimize(languages.getPluralString(c.name, ask.base, l10n::PluralNumber(n, 1)));
  });
}

// Through the framework's client calls, which find the provider each time.

void BM_FrameworkGetString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  timeLookups(state, c.full,
              [&](const Ask& ask) { benchmark::DoNotOptimize(l10n::getString(c.name, ask.key)); });
}

void BM_FrameworkGetPluralString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  timeLookups(state, c.full, [&](const Ask& ask) {
    benchmark::DoNotOptimize(l10n::getPluralString(c.name, ask.base, ask.n));
  });
}

// "messages" counts a file's plural messages; the Polish file holds three
// forms a message on average, and English one text more.
void sizesAndThreads(benchmark::internal::Benchmark* b) {
  b->ArgName("messages");
  for (const std::size_t size : kSizes) b->Arg(static_cast<std::int64_t>(size));
  b->ThreadRange(1, 8)->UseRealTime();
}

BENCHMARK(BM_AdminGetString)->Apply(sizesAndThreads);
BENCHMARK(BM_ChainGetString)->Apply(sizesAndThreads);
BENCHMARK(BM_ChainGetStringThird)->Apply(sizesAndThreads);
BENCHMARK(BM_ChainGetPluralString)->Apply(sizesAndThreads);
BENCHMARK(BM_ChainGetPluralStringOther)->Apply(sizesAndThreads);
BENCHMARK(BM_ChainGetPluralStringLarge)->Apply(sizesAndThreads);
BENCHMARK(BM_ChainGetPluralStringDecimal)->Apply(sizesAndThreads);
BENCHMARK(BM_FrameworkGetString)->Apply(sizesAndThreads);
BENCHMARK(BM_FrameworkGetPluralString)->Apply(sizesAndThreads);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  (void)world();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  world().single.reset();
  world().chain.reset();
  l10n::details::localizationLanguagesCallbackSet({});
  l10n::details::getInstance(false).reset();
  std::error_code ignored;
  fs::remove_all(world().root, ignored);
  return 0;
}
