// Every command of orv-localize on one large file, at 100k and 1M entries:
// each should take time in proportion to the file's entries, and check,
// compare and export at most about three times what dump takes on the same
// file (dump reads the file once, by the library's rules, and prints it).
//
// The tree is made once per size in the system's temporary folder: a
// reference `en/Big.localize` and a translation `de/Big.localize` with the
// same Ids, one entry a line, each text with a placeholder.
#include "check/FileCheck.h"
#include "common/MemoryReuse.h"
#include "compare/CompareCommand.h"
#include "exchange/Exchange.h"
#include "exchange/ExportImport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

namespace fs = std::filesystem;

// Output that goes nowhere but still passes through the formatting.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void writeLanguage(const fs::path& path, long entries, const char* text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Localization>\n  <Entries>\n";
  for (long i = 0; i < entries; ++i) {
    out << "    <String Id=\"key" << i << "\">" << text << " number " << i << " %d</String>\n";
  }
  out << "  </Entries>\n</Localization>\n";
}

// The tree for `entries`, made on first use and removed at exit.
const fs::path& tree(long entries) {
  static std::map<long, fs::path> trees;
  auto [it, inserted] = trees.try_emplace(entries);
  if (inserted) {
    it->second = fs::temp_directory_path() / ("orv-command-bench-" + std::to_string(entries) + "-" +
                                              std::to_string(std::random_device()()));
    writeLanguage(it->second / "en/Big.localize", entries, "Text");
    writeLanguage(it->second / "de/Big.localize", entries, "Text de");
    // Exchange files for import, written once by export itself.
    for (const orv::tools::Format* format :
         {&orv::tools::xliff12Format(), &orv::tools::xliff20Format()}) {
      std::ostringstream out, err;
      orv::tools::runExport(
          {it->second, "en", "de", format, it->second / ("de." + std::string(format->name()))}, out,
          err);
    }
    static const struct Cleanup {
      ~Cleanup() {
        std::error_code ignored;
        for (const auto& [size, path] : trees) fs::remove_all(path, ignored);
      }
    } cleanup;
  }
  return it->second;
}

template <typename Run>
void runCommand(benchmark::State& state, Run run) {
  const long entries = state.range(0);
  const fs::path& root = tree(entries);
  NullBuffer nothing;
  std::ostream out(&nothing);
  for (auto _ : state) {
    std::ostringstream err;
    benchmark::DoNotOptimize(run(root, out, err));
  }
  state.SetItemsProcessed(state.iterations() * entries);
}

void BM_Dump(benchmark::State& state) {
  runCommand(state, [](const fs::path& root, std::ostream& out, std::ostream& err) {
    return orv::tools::runDump(root / "en", "Big", orv::tools::DumpFormat::Tsv, out, err);
  });
}

void BM_Check(benchmark::State& state) {
  runCommand(state, [](const fs::path& root, std::ostream& out, std::ostream& err) {
    orv::tools::CheckOptions options;
    options.directory = root / "en";
    return orv::tools::runCheck(options, out, err);
  });
}

void BM_Compare(benchmark::State& state) {
  runCommand(state, [](const fs::path& root, std::ostream& out, std::ostream& err) {
    orv::tools::CompareOptions options;
    options.reference = "en";
    return orv::tools::runCompare(options, root, out, err);
  });
}

// export to standard output; range(1) picks the format.
void BM_Export(benchmark::State& state) {
  const orv::tools::Format* format =
      orv::tools::allFormats()[static_cast<std::size_t>(state.range(1))];
  state.SetLabel(std::string(format->name()));
  runCommand(state, [format](const fs::path& root, std::ostream& out, std::ostream& err) {
    return orv::tools::runExport({root, "en", "de", format, std::nullopt}, out, err);
  });
}

// import --dry-run of an unchanged export: reads, edits nothing, writes nothing.
void BM_ImportDryRun(benchmark::State& state) {
  const orv::tools::Format* format =
      orv::tools::allFormats()[static_cast<std::size_t>(state.range(1))];
  state.SetLabel(std::string(format->name()));
  runCommand(state, [format](const fs::path& root, std::ostream& out, std::ostream& err) {
    orv::tools::ImportOptions options;
    options.root = root;
    options.language = "de";
    options.files = {root / ("de." + std::string(format->name()))};
    options.dryRun = true;
    return orv::tools::runImport(options, out, err);
  });
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("entries")->Arg(100000)->Arg(1000000);
}

void sizesAndXmlFormats(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"entries", "format"});
  for (const long entries : {100000L, 1000000L}) {
    for (const long format : {0L, 1L, 2L}) benchmark->Args({entries, format});
  }
}

BENCHMARK(BM_Dump)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Check)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Compare)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Export)->Apply(sizesAndXmlFormats)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportDryRun)
    ->ArgNames({"entries", "format"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The commands run under the allocator settings the tool's own main sets,
// so that they are measured as the tool runs them: with the C library's
// defaults, every block of a large file's size (its bytes, its parse) is
// mapped and unmapped again each time, where the tool keeps and reuses it.
int main(int argc, char** argv) {
  orv::tools::keepFreedMemoryForReuse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
