// Feeds several XML documents, one after another, into one XmlDocument, and
// then hands one of them to the tool's `check` and `dump`.
//
// Input: parts separated by kSeparator (at most kMaxParts; the rest joins
// the last part). Each part starts with a control byte; bit 0 switches
// duplicate reporting on for that part's read, and bits 1-4 of the first
// part's control byte pick the part the tool sees. The rest of a part is
// the XML.
//
// After each read the document is checked against a model of the entry
// rules kept in a std::map. The model walks the tree through the XML layer
// itself (sibling by sibling, with its own search for `Entries`), not
// through the library's entry walker, so that the two are independent:
// every Id of the model answers its first occurrence's text, Ids around
// them answer exactly what the model holds, the table is the model in
// order, and a read with reporting on reports every repeat, earlier reads'
// Ids included, in document order and nothing else.
//
// The tool's check: the chosen part is written to a file once per input;
// `analyseFile` must list exactly the entries of a fresh document read from
// those bytes (first occurrences, in document order) with one duplicate-id
// problem per repeat, and `runDump`'s TSV, unescaped, must be that table.
#include "check/FileCheck.h"
#include "common/Escaping.h"
#include "common/FileAnalysis.h"
#include "common/Report.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orv::format::localization::XmlDocument;

constexpr std::string_view kSeparator = "<//>";
constexpr std::size_t kMaxParts = 8;
constexpr std::string_view kFileName = "reads";

void check(bool condition) {
  if (!condition) std::abort();
}

// Every report the library made since the last clear, as messages.
std::vector<std::string> reports;

struct Part {
  bool reporting;
  std::string_view xml;
  unsigned char control;
};

std::vector<Part> splitInput(std::string_view input) {
  std::vector<Part> parts;
  while (true) {
    std::size_t end = input.find(kSeparator);
    if (parts.size() + 1 == kMaxParts) end = std::string_view::npos;
    std::string_view part = input.substr(0, end);
    const unsigned char control = part.empty() ? 0 : static_cast<unsigned char>(part[0]);
    if (!part.empty()) part.remove_prefix(1);
    parts.push_back({(control & 1) != 0, part, control});
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kSeparator.size());
  }
  return parts;
}

// The first element below `root` in document order named "Entries", found
// by walking the tree without the XML layer's own search.
std::optional<orv::xml::const_Element> modelEntries(const orv::xml::const_Element& root) {
  std::optional<orv::xml::const_Node> node = root.FirstChildGet();
  while (node) {
    if (const auto element = orv::xml::const_Element::toWrapper(*node)) {
      if (element->getTagName() == "Entries") return element;
    }
    if (auto child = node->FirstChildGet()) {
      node = child;
      continue;
    }
    // Up until a node with a next sibling, stopping at the root.
    while (node && *node != root) {
      if (auto next = node->NextSiblingGet()) {
        node = next;
        break;
      }
      node = node->ParentGet();
    }
    if (node && *node == root) break;
  }
  return std::nullopt;
}

// The accepted entry occurrences of one document, in document order, each
// as (Id, text), by the entry rules; nothing when it has no Entries.
std::optional<std::vector<std::pair<std::string, std::string>>> modelOccurrences(
    std::string_view xml) {
  orv::xml::File file;
  std::istringstream stream{std::string(xml)};
  const std::optional<orv::xml::Element> root = file.parse(stream, "model", nullptr);
  if (!root) return std::nullopt;
  const std::optional<orv::xml::const_Element> entries = modelEntries(*root);
  const auto found = root->ElementByTagNameGet("Entries");
  check(entries.has_value() == found.has_value() && (!entries || *entries == *found));
  if (!entries) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> occurrences;
  for (auto node = entries->FirstChildGet(); node; node = node->NextSiblingGet()) {
    if (node->getNodeType() != orv::xml::NodeType::Element) continue;
    const auto element = orv::xml::const_Element::toWrapper(*node);
    check(element.has_value());
    const auto id = element->AttributeNodeGet("Id");
    if (!id || id->getValue().empty()) continue;
    const auto first = element->FirstChildGet();
    if (!first) continue;
    occurrences.emplace_back(id->getValue(), first->getNodeValue());
  }
  return occurrences;
}

using Model = std::map<std::string, std::string>;

// Keys next to `id` in bytewise order, or sharing a prefix with it.
std::vector<std::string> neighbours(const std::string& id) {
  std::vector<std::string> keys{id + '\0', id + '\xff', id + ' ', id.substr(0, id.size() - 1)};
  std::string up = id;
  std::string down = id;
  up.back() = static_cast<char>(static_cast<unsigned char>(up.back()) + 1);
  down.back() = static_cast<char>(static_cast<unsigned char>(down.back()) - 1);
  keys.push_back(std::move(up));
  keys.push_back(std::move(down));
  return keys;
}

void checkTable(const XmlDocument& document, const Model& model) {
  check(document.size() == model.size());
  const auto entries = document.entries();
  check(entries.size() == model.size());
  auto want = model.begin();
  for (const auto& [id, text] : entries) {
    check(id == want->first && text == want->second);
    ++want;
  }
  for (const auto& [id, text] : model) {
    const auto answer = document.getString(id);
    check(answer && *answer == text);
    for (const std::string& key : neighbours(id)) {
      const auto near = document.getString(key);
      const auto held = model.find(key);
      check(near.has_value() == (held != model.end()));
      check(!near || *near == held->second);
    }
  }
  check(!document.getString(""));
}

// A folder of our own for the tool's file, in memory where the system has a
// tmpfs; removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, error)) base = fs::temp_directory_path();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = base / ("orv-fuzz-reads-" + std::to_string(random()));
      if (fs::create_directory(candidate, error)) {
        path_ = std::move(candidate);
        return;
      }
    }
    std::abort();
  }
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const ScratchFolder& scratch() {
  static const ScratchFolder folder;
  return folder;
}

fs::path writeFile(std::string_view bytes) {
  fs::path path = scratch().path() / (std::string(kFileName) + ".localize");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  check(!out.fail());
  return path;
}

void checkTool(std::string_view xml) {
  const fs::path path = writeFile(xml);
  Model model;
  std::vector<std::string> order;    // first occurrences, document order
  std::vector<std::string> repeats;  // later occurrences, document order
  if (const auto occurrences = modelOccurrences(xml)) {
    for (const auto& [id, text] : *occurrences) {
      if (model.emplace(id, text).second) {
        order.push_back(id);
      } else {
        repeats.push_back(id);
      }
    }
  }
  XmlDocument document;
  {
    std::istringstream stream{std::string(xml)};
    orv::assert::Assert::setEnabled(false);
    document.read(stream);
  }
  checkTable(document, model);

  const orv::tools::AnalysedFile analysed = orv::tools::analyseFile(std::string(kFileName), path);
  check(analysed.readable);
  check(analysed.report.entries == analysed.entries.size());
  check(analysed.entries.size() == document.size());
  check(analysed.entries.size() == order.size());
  std::map<std::string, long> lines;
  for (std::size_t i = 0; i < analysed.entries.size(); ++i) {
    const orv::tools::AnalysedEntry& entry = analysed.entries[i];
    check(entry.id == order[i]);
    const auto answer = document.getString(entry.id);
    check(answer && *answer == entry.text);
    lines.emplace(entry.id, entry.line);
  }
  std::size_t duplicates = 0;
  for (const orv::tools::Problem& problem : analysed.report.problems) {
    if (problem.kind != orv::tools::ProblemKind::DuplicateId) continue;
    check(duplicates < repeats.size());
    check(problem.id && *problem.id == repeats[duplicates]);
    check(problem.firstLine == lines.at(*problem.id));
    ++duplicates;
  }
  check(duplicates == repeats.size());

  std::ostringstream out;
  std::ostringstream err;
  check(orv::tools::runDump(scratch().path(), std::string(kFileName), orv::tools::DumpFormat::Tsv,
                            out, err) == 0);
  const std::string dump = out.str();
  const auto entries = document.entries();
  std::size_t row = 0;
  for (std::size_t start = 0; start < dump.size();) {
    const std::size_t end = dump.find('\n', start);
    check(end != std::string::npos);
    const std::string_view line(dump.data() + start, end - start);
    const std::size_t tab = line.find('\t');
    check(tab != std::string_view::npos);
    const auto id = orv::tools::unescapeField(line.substr(0, tab));
    const auto text = orv::tools::unescapeField(line.substr(tab + 1));
    check(id && text && row < entries.size());
    check(*id == entries[row].first && *text == entries[row].second);
    ++row;
    start = end + 1;
  }
  check(row == entries.size());
  check(reports.empty());  // neither command reports while it reads
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orv::assert::Assert::setHandler([](const orv::assert::AssertInfo& info) {
    check(info.kind == 0);
    reports.emplace_back(info.message);
  });
  scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<Part> parts = splitInput(input);

  XmlDocument document;
  Model model;
  for (const Part& part : parts) {
    std::vector<std::string> expected;
    const auto occurrences = modelOccurrences(part.xml);
    if (occurrences) {
      for (const auto& [id, text] : *occurrences) {
        if (!model.emplace(id, text).second && part.reporting) {
          expected.push_back("Id \"" + id + "\" is duplicated in localize file");
        }
      }
    }
    reports.clear();
    orv::assert::Assert::setEnabled(part.reporting);
    std::istringstream stream{std::string(part.xml)};
    const bool found = document.read(stream);
    check(found == occurrences.has_value());
    check(reports == expected);
    checkTable(document, model);
  }
  reports.clear();

  const std::size_t chosen = ((parts.front().control >> 1) & 0xf) % parts.size();
  checkTool(parts[chosen].xml);
  return 0;
}
