// Lookup, load and memory figures of the library beside what a program
// would otherwise use for its texts: glibc gettext, a hash map, and a raw
// pugixml parse of the same bytes. Catalogs are generated at start,
// deterministically, as a .localize file and as a compiled gettext catalog.
#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/resource/localization/Admin.h"
#include "orv/resource/localization/Localization.h"
#include "orv/resource/localization/LocalizationXml.h"
#include "orv/utilities/CacheFilesOfType.h"

#include <benchmark/benchmark.h>
#include <libintl.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

// Bytes the allocator has handed out and not taken back, mapped blocks
// included: glibc's own count, read before and after a load, so that the
// lookups measured elsewhere pay nothing for it.
namespace {
std::int64_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}
}  // namespace

namespace {

namespace fs = std::filesystem;
namespace l10n = orv::resource::localization;
using orv::format::localization::XmlDocument;

constexpr std::size_t kSizes[] = {1000, 10000, 100000};

// Two states of the allocator for loads (glibc's switches, set for each
// benchmark, so that the order they run in does not matter). Fresh: every large block is new pages
// from the system, which the first write to each page costs a fault, as on a process's first load
// of a file. Reused: freed memory stays with the allocator for the next load, as in a process that
// has loaded and dropped large files before.
enum class Memory : std::int64_t { kFresh = 0, kReused = 1 };

void setMemory(Memory memory) {
  if (memory == Memory::kFresh) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
  } else {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
  }
}

struct Catalog {
  std::vector<std::string> ids;
  std::vector<std::string> texts;
  std::vector<std::string> shuffled;  // lookup order
  std::string name;                   // file name, e.g. "catalog_10000"
  fs::path localize;                  // <dir>/<name>.localize
  std::size_t payload = 0;            // Id and text bytes
};

struct World {
  fs::path directory;
  std::vector<Catalog> catalogs;
  bool gettextTranslates = false;
};

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

std::string poEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Catalog makeCatalog(std::size_t entries, const fs::path& directory) {
  std::mt19937_64 random(entries);
  static const char* const kAreas[] = {"dialog", "menu",    "settings", "error",
                                       "status", "toolbar", "wizard"};
  static const char* const kParts[] = {"open",  "save",    "close",  "title",
                                       "label", "tooltip", "message"};
  static const char* const kWords[] = {"Open", "file", "\xC3\xA9t\xC3\xA9", "save",
                                       // Two literals: a hex escape would take the e in.
                                       ("Stra\xC3\x9F"
                                        "e"),
                                       "close", "\xE6\x97\xA5\xE6\x9C\xAC", "window", "&",
                                       "changes", "<b>", "settings"};
  Catalog catalog;
  catalog.name = "catalog_" + std::to_string(entries);
  catalog.localize = directory / (catalog.name + ".localize");
  std::ofstream xml(catalog.localize, std::ios::binary);
  std::ofstream po(directory / (catalog.name + ".po"), std::ios::binary);
  xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n";
  po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (std::size_t i = 0; i < entries; ++i) {
    std::string id =
        std::string(kAreas[random() % 7]) + "." + kParts[random() % 7] + "." + std::to_string(i);
    std::string text;
    const std::size_t length = 5 + random() % 196;
    while (text.size() < length) {
      text += kWords[random() % 12];
      text += ' ';
    }
    text.resize(length);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
      text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
    xml << "    <String Id=\"" << id << "\">" << xmlEscape(text) << "</String>\n";
    po << "msgid \"" << poEscape(id) << "\"\nmsgstr \"" << poEscape(text) << "\"\n\n";
    catalog.payload += id.size() + text.size();
    catalog.ids.push_back(std::move(id));
    catalog.texts.push_back(std::move(text));
  }
  xml << "  </Entries>\n</Localization>\n";
  catalog.shuffled = catalog.ids;
  std::shuffle(catalog.shuffled.begin(), catalog.shuffled.end(), std::mt19937_64(42));
  return catalog;
}

World& world() {
  static World* instance = [] {
    auto* w = new World;
    w->directory =
        fs::temp_directory_path() / ("orv-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(w->directory);
    // gettext translates in any locale but C and POSIX; C.UTF-8 is on every
    // machine, so the catalogs go where it looks for that locale.
    std::setlocale(LC_ALL, "C.UTF-8");
    const char* localeName = std::setlocale(LC_MESSAGES, nullptr);
    for (const std::size_t size : kSizes) {
      w->catalogs.push_back(makeCatalog(size, w->directory));
      for (const std::string& folder :
           {std::string(localeName), std::string("C.UTF-8"), std::string("C.utf8")}) {
        const fs::path messages = w->directory / "locale" / folder / "LC_MESSAGES";
        fs::create_directories(messages);
        const std::string command =
            "msgfmt -o '" + (messages / (w->catalogs.back().name + ".mo")).string() + "' '" +
            (w->directory / (w->catalogs.back().name + ".po")).string() + "'";
        if (std::system(command.c_str()) != 0) {
          std::fprintf(stderr, "msgfmt failed: gettext figures will be missing\n");
        }
      }
      bindtextdomain(w->catalogs.back().name.c_str(), (w->directory / "locale").c_str());
      bind_textdomain_codeset(w->catalogs.back().name.c_str(), "UTF-8");
    }
    const Catalog& small = w->catalogs.front();
    w->gettextTranslates = dgettext(small.name.c_str(), small.ids[0].c_str()) == small.texts[0];
    if (!w->gettextTranslates)
      std::fprintf(stderr, "dgettext does not translate here; its figures are skipped\n");

    orv::assert::Assert::setEnabled(false);
    setMemory(Memory::kReused);  // for every benchmark; loads set their own
    l10n::details::localizationPathCallbackSet(
        [directory = w->directory]() -> fs::path { return directory; });
    return w;
  }();
  return *instance;
}

const Catalog& catalog(const benchmark::State& state) {
  for (const Catalog& c : world().catalogs) {
    if (c.ids.size() == static_cast<std::size_t>(state.range(0))) return c;
  }
  std::abort();
}

void setItems(benchmark::State& state) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// Warm lookups, keys in shuffled order, each thread from its own offset.

void BM_AdminGetString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  const std::shared_ptr<l10n::AdminInterface> admin = l10n::instance();
  (void)admin->getString(c.name, c.ids[0]);  // load before timing
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7919 % c.ids.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(admin->getString(c.name, c.shuffled[next]));
    if (++next == c.shuffled.size()) next = 0;
  }
  setItems(state);
}

// The same lookups through the framework's client call, which finds the
// installed provider on every call instead of holding it.
void BM_FrameworkGetString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  (void)l10n::getString(c.name, c.ids[0]);  // build the provider and load before timing
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7919 % c.ids.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(l10n::getString(c.name, c.shuffled[next]));
    if (++next == c.shuffled.size()) next = 0;
  }
  setItems(state);
}

// What every provider lookup does under the cache's one mutex, and nothing
// else: lock, search the file table for a filed name, unlock. Its
// throughput across threads is the ceiling for lookups through the provider.
void BM_CacheGet(benchmark::State& state) {
  const Catalog& c = catalog(state);
  static orv::utilities::CacheFilesOfType<XmlDocument> cache(world().directory);
  (void)cache.get(c.name);  // filed before timing
  for (auto _ : state) {
    benchmark::DoNotOptimize(&cache.get(c.name));
  }
  setItems(state);
}

void BM_XmlDocumentGetString(benchmark::State& state) {
  const Catalog& c = catalog(state);
  static std::map<std::size_t, std::unique_ptr<XmlDocument>> documents;
  static std::mutex mutex;
  const XmlDocument* document;
  {
    const std::lock_guard lock(mutex);
    auto& slot = documents[c.ids.size()];
    if (!slot) {
      slot = std::make_unique<XmlDocument>();
      std::ifstream stream(c.localize, std::ios::binary);
      slot->read(stream);
    }
    document = slot.get();
  }
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7919 % c.ids.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(document->getString(c.shuffled[next]));
    if (++next == c.shuffled.size()) next = 0;
  }
  setItems(state);
}

void BM_Dgettext(benchmark::State& state) {
  const Catalog& c = catalog(state);
  if (!world().gettextTranslates) {
    state.SkipWithError("dgettext does not translate on this machine");
    return;
  }
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7919 % c.ids.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(dgettext(c.name.c_str(), c.shuffled[next].c_str()));
    if (++next == c.shuffled.size()) next = 0;
  }
  setItems(state);
}

void BM_UnorderedMapFindCopy(benchmark::State& state) {
  const Catalog& c = catalog(state);
  static std::map<std::size_t, std::unordered_map<std::string, std::string>> maps;
  static std::mutex mutex;
  const std::unordered_map<std::string, std::string>* table;
  {
    const std::lock_guard lock(mutex);
    auto& slot = maps[c.ids.size()];
    if (slot.empty()) {
      for (std::size_t i = 0; i < c.ids.size(); ++i) slot.emplace(c.ids[i], c.texts[i]);
    }
    table = &slot;
  }
  std::size_t next = static_cast<std::size_t>(state.thread_index()) * 7919 % c.ids.size();
  for (auto _ : state) {
    const auto found = table->find(c.shuffled[next]);
    std::string copy = found->second;
    benchmark::DoNotOptimize(copy);
    if (++next == c.shuffled.size()) next = 0;
  }
  setItems(state);
}

// Cold loads to the first answer (see setMemory for the two states of the
// allocator they run in).

Memory memory(const benchmark::State& state) {
  return static_cast<Memory>(state.range(1));
}

// Runs `load` once untimed, which leaves memory to reuse when the state asks
// for that, then times it; lookups after it find the allocator keeping
// memory, as they always do.
template <typename Load>
void timeLoads(benchmark::State& state, Load&& load) {
  setMemory(memory(state));
  load();
  for (auto _ : state) load();
  setMemory(Memory::kReused);
  setItems(state);
}

void BM_XmlDocumentReadFile(benchmark::State& state) {
  const Catalog& c = catalog(state);
  timeLoads(state, [&] {
    XmlDocument document;
    std::ifstream stream(c.localize, std::ios::binary);
    benchmark::DoNotOptimize(document.read(stream));
  });
}

// The same read with duplicate reporting on, as in builds without NDEBUG:
// what finding repeated Ids costs when the file has none.
void BM_XmlDocumentReadFileReporting(benchmark::State& state) {
  const Catalog& c = catalog(state);
  orv::assert::Assert::setEnabled(true);
  timeLoads(state, [&] {
    XmlDocument document;
    std::ifstream stream(c.localize, std::ios::binary);
    benchmark::DoNotOptimize(document.read(stream));
  });
  orv::assert::Assert::setEnabled(false);
}

void BM_RawPugixmlParseFile(benchmark::State& state) {
  const Catalog& c = catalog(state);
  timeLoads(state, [&] {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_file(c.localize.c_str()));
  });
}

void BM_AdminFirstLookup(benchmark::State& state) {
  const Catalog& c = catalog(state);
  timeLoads(state, [&] {
    const l10n::Admin admin(world().directory);
    benchmark::DoNotOptimize(admin.getString(c.name, c.ids[0]));
  });
}

// Bytes held per entry once a file is loaded, beside its Id and text bytes.
void BM_MemoryPerEntry(benchmark::State& state) {
  const Catalog& c = catalog(state);
  std::int64_t held = 0;
  for (auto _ : state) {
    const std::int64_t before = heapInUse();
    auto document = std::make_unique<XmlDocument>();
    {
      std::ifstream stream(c.localize, std::ios::binary);
      document->read(stream);
    }
    held = heapInUse() - before;
    benchmark::DoNotOptimize(document);
  }
  const auto entries = static_cast<double>(c.ids.size());
  state.counters["bytes_per_entry"] = static_cast<double>(held) / entries;
  state.counters["payload_per_entry"] = static_cast<double>(c.payload) / entries;
  state.counters["overhead_per_entry"] =
      (static_cast<double>(held) - static_cast<double>(c.payload)) / entries;
}

// Peak memory of one read of a file of 5 million tiny entries, over the
// file's size: the highest resident size during the read (the kernel's peak,
// reset just before) less the resident size before it. Linux only.
std::int64_t statusField(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return -1;
}

const fs::path& tinyEntriesFile() {
  static const fs::path path = [] {
    fs::path file = world().directory / "tiny_5000000.localize";
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n";
    for (std::size_t i = 0; i < 5000000; ++i) out << "    <S Id=\"t." << i << "\">x</S>\n";
    out << "  </Entries>\n</Localization>\n";
    out.close();
    if (!out) std::abort();
    return file;
  }();
  return path;
}

void BM_ReadPeakMemory(benchmark::State& state) {
  const fs::path& file = tinyEntriesFile();
  std::int64_t peak = 0;
  for (auto _ : state) {
    setMemory(Memory::kFresh);
    {
      std::ofstream reset("/proc/self/clear_refs");
      reset << "5";  // the peak resident size starts again from the current one
    }
    const std::int64_t before = statusField("VmRSS");
    {
      XmlDocument document;
      std::ifstream stream(file, std::ios::binary);
      benchmark::DoNotOptimize(document.read(stream));
      peak = statusField("VmHWM") - before;
    }
    setMemory(Memory::kReused);
  }
  const auto bytes = static_cast<double>(fs::file_size(file));
  state.counters["file_bytes"] = bytes;
  state.counters["peak_bytes"] = static_cast<double>(peak);
  state.counters["peak_ratio"] = static_cast<double>(peak) / bytes;
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("entries");
  for (const std::size_t size : kSizes) b->Arg(static_cast<std::int64_t>(size));
}

void sizesAndMemory(benchmark::internal::Benchmark* b) {
  b->ArgNames({"entries", "memory_reused"});
  for (const std::size_t size : kSizes) {
    for (const Memory m : {Memory::kFresh, Memory::kReused})
      b->Args({static_cast<std::int64_t>(size), static_cast<std::int64_t>(m)});
  }
}

void sizesAndThreads(benchmark::internal::Benchmark* b) {
  sizes(b);
  b->ThreadRange(1, 8)->UseRealTime();
}

BENCHMARK(BM_AdminGetString)->Apply(sizesAndThreads);
BENCHMARK(BM_FrameworkGetString)->Apply(sizesAndThreads);
BENCHMARK(BM_XmlDocumentGetString)->Apply(sizesAndThreads);
BENCHMARK(BM_CacheGet)->Apply(sizesAndThreads);
BENCHMARK(BM_Dgettext)->Apply(sizesAndThreads);
BENCHMARK(BM_UnorderedMapFindCopy)->Apply(sizesAndThreads);
BENCHMARK(BM_XmlDocumentReadFile)->Apply(sizesAndMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlDocumentReadFileReporting)->Apply(sizesAndMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPugixmlParseFile)->Apply(sizesAndMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdminFirstLookup)->Apply(sizesAndMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryPerEntry)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  (void)world();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  l10n::details::localizationPathCallbackSet({});
  l10n::details::getInstance(false).reset();
  std::error_code ignored;
  fs::remove_all(world().directory, ignored);
  return 0;
}
