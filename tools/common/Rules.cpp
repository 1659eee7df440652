/*
 * Works out which problems a run reports, how severe they are and which placeholder families apply
 * to a path. resolveRules comes first: it finds or takes a TOML file, has ConfigReader turn it
 * into RuleSettings, and lays the command line's options on top. The settings are then asked about
 * each problem or path through apply, ignoresPath and familiesFor, which match globs against paths
 * such as relativePath produces. Wrong input ends in a RuleError naming the file and line or the
 * option. Kind names are checked against the table in knownRules.
 */
#include "common/Rules.h"

#include <toml++/toml.h>

#include <algorithm>
#include <system_error>

namespace orv::tools {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfigName = ".orv-localize.toml";
// The error message in families() spells out the same names by hand, so a new family has to be
// added in both places.
constexpr std::string_view kFamilyNames[] = {"printf",  "qt",       "brace", "icu",
                                             "percent", "mustache", "markup"};

// Matching is exact, so "Error" gives nullopt. So does an empty string, which severities() relies
// on to refuse values that are not strings.
std::optional<Level> levelNamed(std::string_view name) {
  if (name == "error") return Level::Error;
  if (name == "warning") return Level::Warning;
  if (name == "note") return Level::Note;
  if (name == "off") return Level::Off;
  return std::nullopt;
}

// Reads one configuration file, saying where a value is wrong.
class ConfigReader {
 public:
  explicit ConfigReader(fs::path path) : path_(std::move(path)) {}

  // A syntax error is rethrown as a RuleError, so callers have one exception type to handle for
  // bad syntax and bad values alike. Settings are filled only after the whole file has parsed.
  RuleSettings read() {
    toml::table table;
    try {
      table = toml::parse_file(path_.string());
    } catch (const toml::parse_error& error) {
      throw RuleError(path_.string() + ":" + std::to_string(error.source().begin.line) + ": " +
                      std::string(error.description()));
    }
    RuleSettings settings;
    settings.configFile = path_;
    for (auto&& [key, node] : table) readTopLevel(key, node, settings);
    return settings;
  }

 private:
  // Always throws. Being noreturn, it lets callers use a pointer or optional right after the check
  // that would have failed.
  [[noreturn]] void fail(const toml::node& node, std::string_view key,
                         std::string_view what) const {
    throw RuleError(path_.string() + ":" + std::to_string(node.source().begin.line) + ": " +
                    std::string(key) + ": " + std::string(what));
  }

  // An unknown key is an error, so a misspelt setting cannot pass unnoticed.
  void readTopLevel(const toml::key& key, const toml::node& node, RuleSettings& settings) {
    const std::string_view name = key.str();
    if (name == "reference") {
      settings.reference = text(node, name);
    } else if (name == "families") {
      settings.families = families(node, name);
    } else if (name == "severity") {
      settings.severities = severities(node, name);
    } else if (name == "ignore-paths") {
      settings.ignoredPaths = strings(node, name);
    } else if (name == "fail-under") {
      // An integer is converted, so 80 is read as 80.0; both ends, 0 and 100, are accepted.
      const std::optional<double> value = node.value<double>();
      if (!value || *value < 0 || *value > 100) fail(node, name, "a number from 0 to 100");
      settings.failUnder = value;
    } else if (name == "override") {
      const toml::array* array = node.as_array();
      // This check must come before the loop: pathOverride dereferences as_table() without testing
      // it. The tables are stored in file order, which matters because a later matching override
      // wins.
      if (array == nullptr || !array->is_array_of_tables()) fail(node, name, "[[override]] tables");
      for (const toml::node& item : *array) settings.overrides.push_back(pathOverride(item));
    } else {
      fail(node, name, "unknown key");
    }
  }

  PathOverride pathOverride(const toml::node& node) {
    PathOverride result;
    for (auto&& [key, value] : *node.as_table()) {
      const std::string_view name = key.str();
      if (name == "paths") {
        result.paths = strings(value, name);
      } else if (name == "severity") {
        result.severities = severities(value, name);
      } else if (name == "families") {
        result.families = families(value, name);
      } else {
        fail(value, "override." + std::string(name), "unknown key");
      }
    }
    // Catches both a missing "paths" and an empty list; such an override could never match a path.
    if (result.paths.empty()) fail(node, "override", "needs paths");
    return result;
  }

  // A value of another type gives no string here, so it gets the same message as an empty one.
  std::string text(const toml::node& node, std::string_view key) const {
    const std::optional<std::string> value = node.value<std::string>();
    if (!value || value->empty()) fail(node, key, "a non-empty string");
    return *value;
  }

  std::vector<std::string> strings(const toml::node& node, std::string_view key) const {
    const toml::array* array = node.as_array();
    if (array == nullptr) fail(node, key, "a list of strings");
    std::vector<std::string> values;
    // Each item goes through text(), so one number or empty string refuses the whole list, with
    // the line of that item. An empty list is accepted.
    for (const toml::node& item : *array) values.push_back(text(item, key));
    return values;
  }

  std::vector<std::string> families(const toml::node& node, std::string_view key) const {
    std::vector<std::string> values = strings(node, key);
    for (const std::string& value : values) {
      if (std::find(std::begin(kFamilyNames), std::end(kFamilyNames), value) ==
          std::end(kFamilyNames)) {
        fail(node, key,
             "unknown placeholder family \"" + value +
                 "\" (printf, qt, brace, icu, percent, mustache, markup)");
      }
    }
    return values;
  }

  std::map<std::string, Level, std::less<>> severities(const toml::node& node,
                                                       std::string_view key) const {
    const toml::table* table = node.as_table();
    if (table == nullptr) fail(node, key, "a table of kind = \"error\" | \"warning\" | \"off\"");
    std::map<std::string, Level, std::less<>> result;
    for (auto&& [kind, value] : *table) {
      // The message names the full key, such as "severity.parse", and fail() adds the line of the
      // value itself rather than of the table.
      const std::string name = std::string(key) + "." + std::string(kind.str());
      if (!isKnownKind(kind.str())) fail(value, name, "unknown kind");
      // A value that is not a string becomes "", which levelNamed does not know, so it fails like
      // a misspelt level.
      const std::optional<Level> level = levelNamed(value.value<std::string>().value_or(""));
      if (!level) fail(value, name, "\"error\", \"warning\" or \"off\"");
      result.emplace(std::string(kind.str()), *level);
    }
    return result;
  }

  fs::path path_;
};

// "a,b" and "a" "b" alike, each a known kind.
std::vector<std::string> kindList(const std::vector<std::string>& arguments,
                                  std::string_view option) {
  std::vector<std::string> kinds;
  for (const std::string& argument : arguments) {
    std::string_view rest = argument;
    while (!rest.empty()) {
      // Without a comma find() gives npos, and min() turns that into the rest's length. For
      // "parse,markup" the first cut is at 5 and 6 characters are dropped; for "markup" the cut is
      // at 6 and the second min() keeps remove_prefix within the text.
      const std::size_t comma = std::min(rest.find(','), rest.size());
      const std::string kind(rest.substr(0, comma));
      // Nothing is trimmed: "parse, markup" fails on " markup", and "parse,,markup" on the empty
      // name. A comma at the very end is accepted, as nothing is left to read.
      if (!isKnownKind(kind)) {
        throw RuleError(std::string(option) + ": unknown kind \"" + kind + "\"");
      }
      kinds.push_back(kind);
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  }
  return kinds;
}

}  // namespace

// A kind is known by its entry in knownRules(), not by the enum. One added to the enum alone would
// be refused in the configuration file and by --only, --ignore and --severity.
bool isKnownKind(std::string_view kind) {
  const std::vector<RuleInfo>& rules = knownRules();
  return std::any_of(rules.begin(), rules.end(),
                     [&](const RuleInfo& rule) { return kindName(rule.kind) == kind; });
}

// Matches the whole path, never just a part: once the pattern is used up, the path must be too.
// Each call handles the front of the pattern and recurses on what remains.
bool globMatches(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    if (rest.starts_with('/')) rest.remove_prefix(1);
    if (rest.empty()) return true;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if ((i == 0 || path[i - 1] == '/') && globMatches(rest, path.substr(i))) return true;
    }
    return false;
  }
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (globMatches(pattern.substr(1), path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') break;
    }
    return false;
  }
  // Any other pattern character needs one character of the path, and front() must not be called on
  // an empty view. '?' takes any character except '/'.
  if (path.empty()) return false;
  if (pattern.front() == '?' ? path.front() == '/' : pattern.front() != path.front()) return false;
  return globMatches(pattern.substr(1), path.substr(1));
}

// Returns false when the problem is to be dropped; otherwise it may rewrite the problem's severity
// in place. It has to run before the problem is counted in Totals, which goes by that severity.
bool RuleSettings::apply(Problem& problem, std::string_view path) const {
  const std::string_view kind = kindName(problem.kind);
  // An empty "only" means no restriction. A kind named in both "only" and "ignore" is dropped.
  if (!only.empty() && !only.contains(kind)) return false;
  if (ignore.contains(kind)) return false;
  std::optional<Level> level;
  if (const auto found = severities.find(kind); found != severities.end()) level = found->second;
  for (const PathOverride& override : overrides) {
    if (!std::any_of(override.paths.begin(), override.paths.end(),
                     [&](const std::string& glob) { return globMatches(glob, path); }))
      continue;
    if (const auto found = override.severities.find(kind); found != override.severities.end())
      level = found->second;
  }
  // Off is tested only after all overrides, so an override can bring back a kind that is off in
  // general. With no level set, the comparison is false and the problem keeps its own severity.
  if (level == Level::Off) return false;
  if (level) {
    problem.severity = *level == Level::Error     ? Severity::Error
                       : *level == Level::Warning ? Severity::Warning
                                                  : Severity::Note;
  }
  return true;
}

bool RuleSettings::ignoresPath(std::string_view path) const {
  return std::any_of(ignoredPaths.begin(), ignoredPaths.end(),
                     [&](const std::string& glob) { return globMatches(glob, path); });
}

// The last matching override replaces the general list; the two are not merged. An override with
// an empty list counts as having none. The reference points into these settings and lasts only as
// long as they are unchanged.
const std::vector<std::string>& RuleSettings::familiesFor(std::string_view path) const {
  const std::vector<std::string>* chosen = &families;
  for (const PathOverride& override : overrides) {
    if (!override.families.empty() &&
        std::any_of(override.paths.begin(), override.paths.end(),
                    [&](const std::string& glob) { return globMatches(glob, path); }))
      chosen = &override.families;
  }
  return *chosen;
}

std::optional<fs::path> findConfigFile(const fs::path& root) {
  std::error_code error;
  // A relative root such as "l10n" has no parents beyond itself in its text, so it is made
  // absolute before climbing.
  fs::path folder = fs::absolute(root, error);
  if (error) return std::nullopt;
  while (true) {
    const fs::path candidate = folder / kConfigName;
    // The nearest file wins: for "/w/l10n" the folders tried are "/w/l10n", "/w" and "/". An error
    // while looking counts as no file there, and the climb goes on.
    if (fs::is_regular_file(candidate, error)) return candidate;
    // The filesystem root is its own parent, so without this test the loop would never end.
    if (!folder.has_relative_path()) return std::nullopt;
    folder = folder.parent_path();
  }
}

RuleSettings readConfigFile(const fs::path& path) {
  std::error_code error;
  // A folder given as the configuration is refused here too, before the parser sees it.
  if (!fs::is_regular_file(path, error)) throw RuleError(path.string() + ": no such file");
  return ConfigReader(path).read();
}

RuleSettings resolveRules(const RuleOptions& options, const fs::path& root) {
  RuleSettings settings;
  // A file named in the options is used alone, without any search. If neither way gives a file,
  // the settings keep their defaults.
  if (!options.config.empty()) {
    settings = readConfigFile(options.config);
  } else if (const std::optional<fs::path> found = findConfigFile(root)) {
    settings = readConfigFile(*found);
  }
  for (const std::string& kind : kindList(options.only, "--only")) settings.only.insert(kind);
  for (const std::string& kind : kindList(options.ignore, "--ignore")) settings.ignore.insert(kind);
  for (const std::string& argument : options.severities) {
    const std::size_t equals = argument.find('=');
    // An argument without '=' and one with an unknown level both end up as nullopt and share one
    // message.
    const std::optional<Level> level =
        equals == std::string::npos ? std::nullopt : levelNamed(argument.substr(equals + 1));
    if (!level) throw RuleError("--severity: \"" + argument + "\" is not KIND=error|warning|note|off");
    // Several kinds may share a level: "parse,markup=off" splits at '=' first and then at the
    // comma. When a kind is named twice, the later argument wins.
    for (const std::string& kind : kindList({argument.substr(0, equals)}, "--severity")) {
      settings.severities[kind] = *level;
      // The command line applies on top of the file, its overrides too.
      for (PathOverride& override : settings.overrides) override.severities.erase(kind);
    }
  }
  if (options.failUnder) settings.failUnder = options.failUnder;
  return settings;
}

// Gives the form the globs are matched against: "l10n/de/A.localize" under "l10n" becomes
// "de/A.localize". lexically_relative compares text only, without looking at the disk, and is
// empty when just one of the two paths is absolute.
std::string relativePath(const fs::path& path, const fs::path& root) {
  fs::path relative = path.lexically_relative(root);
  // One named from the working folder and the other absolute (check --dir
  // /abs/l10n l10n/de/A.localize): both are taken from the working folder.
  if (relative.empty() && path.is_absolute() != root.is_absolute()) {
    std::error_code pathError, rootError;
    // Normalizing removes "." and resolves ".." in the text, so that two spellings of one folder
    // compare equal.
    const fs::path absolutePath = fs::absolute(path, pathError).lexically_normal();
    const fs::path absoluteRoot = fs::absolute(root, rootError).lexically_normal();
    if (!pathError && !rootError) relative = absolutePath.lexically_relative(absoluteRoot);
  }
  // A path outside the root, whose relative form begins with "..", is returned as it was given.
  // Testing the first component rather than the first characters keeps a folder named "..x"
  // inside. The generic form has '/' as separator, which globMatches expects.
  const std::u8string text =
      (relative.empty() || *relative.begin() == ".." ? path : relative).generic_u8string();
  return std::string(text.begin(), text.end());
}

// Built on the first call and kept until the program ends, so the reference may be held. The words
// come from kindName and are not repeated here; a new ProblemKind needs an entry to be
// configurable.
const std::vector<RuleInfo>& knownRules() {
  static const std::vector<RuleInfo> rules = {
      {ProblemKind::Unreadable,
       "No regular file can be read; the library answers as for an empty file."},
      {ProblemKind::Parse, "The file does not parse; the library answers as for an empty file."},
      {ProblemKind::NoEntries, "The file has no Entries element below its root."},
      {ProblemKind::DuplicateId, "An Id repeats an earlier entry, which wins."},
      {ProblemKind::MissingId, "Elements without an Id inside Entries are skipped."},
      {ProblemKind::EmptyId, "An entry with an empty Id is skipped."},
      {ProblemKind::NoChild, "An entry without content is skipped."},
      {ProblemKind::NotText, "An entry starts with something other than text."},
      {ProblemKind::MixedContent, "An entry holds more than one node; only the first is answered."},
      {ProblemKind::SecondEntries, "A further Entries element, whose entries are never read."},
      {ProblemKind::UnexpandedEntity, "An entity reference is left as it is."},
      {ProblemKind::NulReference, "A reference to character 0 ends the text."},
      {ProblemKind::InvalidUtf8, "An Id or text is not valid UTF-8."},
      {ProblemKind::ReplacedBytes, "Bytes not valid in the declared encoding read as U+FFFD."},
      {ProblemKind::NotWellFormed, "The file is not well-formed XML, which other tools refuse."},
      {ProblemKind::NotRegular, "A *.localize that is not a regular file."},
      {ProblemKind::BadName, "A file name that is not valid UTF-8."},
      {ProblemKind::UnreadableFolder, "A folder that cannot be listed; its files are not read."},
      {ProblemKind::MissingFile, "A reference file the language lacks."},
      {ProblemKind::ExtraFile, "A file only the language has."},
      {ProblemKind::MissingEntry, "A reference Id the language lacks."},
      {ProblemKind::ExtraEntry, "An Id only the language has."},
      {ProblemKind::Placeholder, "A text whose placeholders differ from the reference's."},
      {ProblemKind::Markup, "A text whose inline tags differ from the reference's."},
      {ProblemKind::Identical, "A text equal to the reference's."},
      {ProblemKind::MissingPluralForm, "A plural form the language's rules need and it lacks."},
      {ProblemKind::ExtraPluralForm, "A plural form the language's rules do not have."},
      {ProblemKind::PluralCount,
       "A plural form leaves out the count although it stands for several numbers."},
      {ProblemKind::UnknownLocale,
       "ICU has no plural rules for the language; no plural form is checked."},
      {ProblemKind::Outdated, "A translation made from a reference text that has changed since."},
      {ProblemKind::Untranslatable,
       "A translation of an entry the reference marks as not to be translated."},
      {ProblemKind::ReferenceCut, "The library answers only part of a reference text."},
  };
  return rules;
}

}  // namespace orv::tools
