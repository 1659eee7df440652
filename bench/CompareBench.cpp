// compare against check over the shared corpus's Wikipedia folder (39
// languages, 78 files): compare reads every file once, as check does, and
// should cost at most about twice as much.
//
// The corpus is found through $ORV_CORPUS_DIR, else the folder configured
// at build time; without it the benchmarks say so and skip.
#include "check/FileCheck.h"
#include "compare/CompareCommand.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> wikipedia() {
  const char* fromEnvironment = std::getenv("ORV_CORPUS_DIR");
  const fs::path corpus = fromEnvironment != nullptr && *fromEnvironment != '\0'
                              ? fs::path(fromEnvironment)
                              : fs::path(ORV_DEFAULT_CORPUS_DIR);
  std::error_code error;
  if (!fs::is_directory(corpus / "real/wikipedia/en", error)) return std::nullopt;
  return corpus / "real/wikipedia";
}

// Output that goes nowhere but still passes through the formatting.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

void BM_CheckWikipedia(benchmark::State& state) {
  const auto root = wikipedia();
  if (!root) return state.SkipWithError("the shared corpus is absent; set ORV_CORPUS_DIR");
  orv::tools::CheckOptions options;
  options.directory = *root;
  NullBuffer nothing;
  std::ostream out(&nothing);
  std::ostringstream err;
  for (auto _ : state) benchmark::DoNotOptimize(orv::tools::runCheck(options, out, err));
}

void BM_CompareWikipedia(benchmark::State& state) {
  const auto root = wikipedia();
  if (!root) return state.SkipWithError("the shared corpus is absent; set ORV_CORPUS_DIR");
  orv::tools::CompareOptions options;
  options.reference = "en";
  const bool json = state.range(0) != 0;
  options.format = json ? orv::tools::CompareFormat::Json : orv::tools::CompareFormat::Text;
  NullBuffer nothing;
  std::ostream out(&nothing);
  std::ostringstream err;
  for (auto _ : state) benchmark::DoNotOptimize(orv::tools::runCompare(options, *root, out, err));
  state.SetLabel(json ? "json" : "text");
}

// Every project of the corpus, each with its reference language, as a
// team would run check and compare on its tree.
struct Project {
  const char* name;
  const char* reference;
};
constexpr Project kProjects[] = {
    {"calculator", "en-US"}, {"deskclock", "en"},    {"files", "en-US"}, {"keepassxc", "en"},
    {"nextcloud", "en"},     {"symfony-demo", "en"}, {"wikipedia", "en"}};

void BM_CheckAndCompareCorpus(benchmark::State& state) {
  const auto root = wikipedia();
  if (!root) return state.SkipWithError("the shared corpus is absent; set ORV_CORPUS_DIR");
  const fs::path real = root->parent_path();
  NullBuffer nothing;
  std::ostream out(&nothing);
  std::ostringstream err;
  for (auto _ : state) {
    for (const Project& project : kProjects) {
      orv::tools::CheckOptions check;
      check.directory = real / project.name;
      benchmark::DoNotOptimize(orv::tools::runCheck(check, out, err));
      orv::tools::CompareOptions compare;
      compare.reference = project.reference;
      benchmark::DoNotOptimize(orv::tools::runCompare(compare, real / project.name, out, err));
    }
    err.str("");
  }
}

BENCHMARK(BM_CheckWikipedia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAndCompareCorpus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareWikipedia)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
