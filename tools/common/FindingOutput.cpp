/*
 * Turns a run's findings into SARIF, GitHub annotations or a baseline file, and drops those that
 * the rules or an earlier baseline cover. A problem first passes FindingFilter::keep; a kept one
 * becomes a Finding through finding(), and finishRun writes the collected list. Baseline::read,
 * baselineKey and writeBaseline must agree on the same five fields, so a change to one is a change
 * to the others. Acceptances are used up as keep runs, so baselineNote is meaningful after the
 * last call to it.
 */
#include "common/FindingOutput.h"

#include "common/Failure.h"
#include "common/OutputFile.h"
#include "common/Rules.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace orv::tools {
namespace {

using Json = nlohmann::ordered_json;

// What differs, without the numbers that change when lines move: the
// placeholders where the finding lists them, else its message less digits.
std::string digest(const Problem& problem) {
  std::string basis;
  if (!problem.missing.empty() || !problem.extra.empty()) {
    for (const std::string& p : problem.missing) basis += "-" + p + '\n';
    for (const std::string& p : problem.extra) basis += "+" + p + '\n';
  } else {
    for (const char c : problem.message) {
      if (c < '0' || c > '9') basis += c;
    }
  }
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : basis) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Fills from the right, four bits a step, so leading zeros stay: a hash of 0x2F gives fourteen
  // zeros and then "2f".
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kHex[hash & 15];
  return text;
}

// A relative path as a URI reference: bytes other than unreserved ones and
// '/' percent-encoded.
std::string uriPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Where char is signed, a byte such as 0xC3 would be negative and index kHex out of range;
    // unsigned, it gives "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// SARIF's levels have our severities' names.
const char* sarifLevel(Severity severity) { return severityName(severity); }

// GitHub's workflow commands end a value at a line end or, in properties,
// at ',' and ':'.
std::string githubEscape(std::string_view text, bool property) {
  std::string out;
  for (const char c : text) {
    // The percent sign needs escaping too: a message holding the text "%0A" goes out as "%250A"
    // and is not decoded to a line end.
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string baselineKey(const Finding& finding) {
  const Problem& problem = *finding.problem;
  // An absent Id and an empty one give the same key. Severity is no part of it, so a rule that
  // changes the severity does not lose the match.
  return std::string(kindName(problem.kind)) + '\t' + finding.language + '\t' + finding.file +
         '\t' + problem.id.value_or("") + '\t' + digest(problem);
}

Baseline Baseline::read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the baseline " + path.string());
  Baseline baseline;
  // Bad JSON, an absent field and a field of the wrong type all throw below Json::exception, and
  // leave here as one std::runtime_error.
  try {
    const Json document = Json::parse(in);
    for (const Json& item : document.at("findings")) {
      const std::string key =
          item.at("kind").get<std::string>() + '\t' + item.at("language").get<std::string>() +
          '\t' + item.at("file").get<std::string>() + '\t' + item.at("id").get<std::string>() +
          '\t' + item.at("digest").get<std::string>();
      // A new key starts at zero, so an item listed three times is accepted three times.
      ++baseline.left_[key];
    }
  } catch (const Json::exception& error) {
    throw std::runtime_error("the baseline " + path.string() + " cannot be read: " + error.what());
  }
  return baseline;
}

bool Baseline::accepts(const Finding& finding) {
  const auto found = left_.find(baselineKey(finding));
  if (found == left_.end() || found->second == 0) return false;
  // Uses up one acceptance: with a count of 2, two equal findings pass and the third is reported.
  // Asking twice about the same finding would spend two.
  --found->second;
  return true;
}

std::size_t Baseline::unused() const {
  std::size_t count = 0;
  for (const auto& [key, left] : left_) count += left;
  return count;
}

FindingFilter::FindingFilter(RuleSettings settings, const RuleOptions& options,
                             std::filesystem::path root)
    : settings_(std::move(settings)), root_(std::move(root)) {
  // Without a path the optional stays empty. A baseline file that lists no findings still counts
  // as applied.
  if (!options.baseline.empty()) baseline_ = Baseline::read(options.baseline);
}

bool FindingFilter::keep(Problem& problem, const std::filesystem::path& path,
                         const std::string& language) {
  // Most runs have neither overrides nor a baseline: no path to work out.
  const bool needsPath = !settings_.overrides.empty() || baseline_;
  // When no path is needed this is whatever was cached last, and it goes unread: the rules get an
  // empty view and there is no baseline to ask.
  const std::string& file = needsPath ? relative(path) : lastRelative_;
  // The rules come first, so a problem they turn off uses up no acceptance and its baseline entry
  // counts as unused.
  if (!settings_.apply(problem, needsPath ? std::string_view(file) : std::string_view()))
    return false;
  return !baseline_ || !baseline_->accepts(Finding{&problem, path, language, file});
}

Finding FindingFilter::finding(const Problem& problem, const std::filesystem::path& path,
                               const std::string& language) {
  // The finding points at the problem, which must stay where it is until the outputs are written.
  return Finding{&problem, path, language, relative(path)};
}

const std::string& FindingFilter::relative(const std::filesystem::path& path) {
  // Problems come file by file: work the path out once per file.
  if (path != lastPath_) {
    lastPath_ = path;
    lastRelative_ = relativePath(path, root_);
  }
  return lastRelative_;
}

std::string FindingFilter::baselineNote() const {
  if (!baseline_ || baseline_->unused() == 0) return {};
  const std::size_t unused = baseline_->unused();
  return "baseline: " + std::to_string(unused) +
         (unused == 1 ? " accepted finding no longer occurs"
                      : " accepted findings no longer occur") +
         "; write it again to shrink it";
}

void writeBaseline(const std::filesystem::path& path, const std::vector<Finding>& findings) {
  Json document;
  document["version"] = 1;
  // Set even when there are no findings, or the key would be absent and Baseline::read would
  // throw.
  document["findings"] = Json::array();
  for (const Finding& finding : findings) {
    const Problem& problem = *finding.problem;
    // Equal findings each get an item, which is where the counts in Baseline come from. The
    // message is not read back.
    document["findings"].push_back({{"kind", kindName(problem.kind)},
                                    {"language", finding.language},
                                    {"file", finding.file},
                                    {"id", problem.id.value_or("")},
                                    {"digest", digest(problem)},
                                    {"message", problem.message}});
  }
  writeFileAtomically(path, document.dump(1, ' ', false, Json::error_handler_t::replace) + '\n');
}

void writeSarif(std::ostream& out, const std::vector<Finding>& findings,
                const std::filesystem::path& root, bool baselineApplied) {
  Json rules = Json::array();
  for (const RuleInfo& rule : knownRules()) {
    rules.push_back(
        {{"id", kindName(rule.kind)}, {"shortDescription", {{"text", rule.description}}}});
  }
  Json results = Json::array();
  for (const Finding& finding : findings) {
    const Problem& problem = *finding.problem;
    // A finding about a whole file points at its first line.
    Json region = {{"startLine", problem.line > 0 ? problem.line : 1}};
    if (problem.line > 0 && problem.column > 0) region["startColumn"] = problem.column;
    Json physical = {{"artifactLocation", {{"uri", uriPath(relativePath(finding.path, root))}}}};
    physical["region"] = region;
    Json result = {{"ruleId", kindName(problem.kind)},
                   {"level", sarifLevel(problem.severity)},
                   {"message", {{"text", problem.message}}},
                   {"locations", Json::array({{{"physicalLocation", physical}}})}};
    if (baselineApplied) result["baselineState"] = "new";
    results.push_back(std::move(result));
  }
  // The JSON library takes a brace list of pairs that start with a string as an object, so arrays
  // are spelled out with Json::array.
  const Json document = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs",
       Json::array(
           {{{"tool",
              {{"driver",
                {{"name", "orv-localize"}, {"semanticVersion", ORV_VERSION}, {"rules", rules}}}}},
             {"results", results}}})}};
  out << document.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

void writeGithub(std::ostream& out, const std::vector<Finding>& findings) {
  for (const Finding& finding : findings) {
    const Problem& problem = *finding.problem;
    const char* command = problem.severity == Severity::Error     ? "error"
                          : problem.severity == Severity::Warning ? "warning"
                                                                  : "notice";
    out << "::" << command
        << " file=" << githubEscape(utf8Path(finding.path), true);
    if (problem.line > 0) out << ",line=" << problem.line;
    if (problem.line > 0 && problem.column > 0) out << ",col=" << problem.column;
    out << ",title=" << githubEscape(kindName(problem.kind), true)
        << "::" << githubEscape(problem.message, false) << '\n';
  }
}

bool finishRun(std::string_view /*command*/, MachineFormat format,
               const std::filesystem::path& output, const RuleOptions& rules,
               const FindingFilter& filter, const std::vector<Finding>& findings, std::ostream& out,
               std::ostream& err, const std::function<void(std::ostream&)>& writeOwn) {
  // The output is built in memory first, so a writer that throws leaves neither half an output nor
  // a new baseline behind.
  std::ostringstream buffer;
  if (format == MachineFormat::Sarif) {
    writeSarif(buffer, findings, filter.root(), filter.baselineApplied());
  } else if (format == MachineFormat::Github) {
    writeGithub(buffer, findings);
  } else {
    writeOwn(buffer);
  }
  const std::string bytes = std::move(buffer).str();
  try {
    // The baseline goes first: if it cannot be written, there is no output either. If the output
    // fails afterwards, the new baseline stays.
    if (!rules.writeBaseline.empty()) writeBaseline(rules.writeBaseline, findings);
    if (output.empty()) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));  // main checks it
    } else {
      writeFileAtomically(output, bytes);
    }
  } catch (const std::system_error& error) {
    printError(err, error.what());
    return false;
  }
  // Said after the writes, and without effect on the result: leftover acceptances do not fail a
  // run.
  if (const std::string note = filter.baselineNote(); !note.empty()) printError(err, note);
  return true;
}

}  // namespace orv::tools
