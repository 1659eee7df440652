#include "compare/CompareReport.h"

#include "common/Parallel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace orv::tools {
namespace {

using nlohmann::ordered_json;

const char* presenceName(FilePresence presence) {
  switch (presence) {
    case FilePresence::Both:
      return "compared";
    case FilePresence::OnlyReference:
      return "missing";
    case FilePresence::OnlyLanguage:
      return "extra";
  }
  return "compared";
}

// Completeness to one decimal, halves rounded up, as the page's script
// rounds it too.
double rounded(double completeness) {
  return std::round(completeness * 10) / 10;
}

std::string percent(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", rounded(value));
  return text;
}

std::string fileLabel(const FileComparison& file) {
  if (file.presence == FilePresence::Both) return file.name;
  return file.name + " (" + presenceName(file.presence) + ")";
}

// JSON text, written piece by piece so that each language's part can be
// made on its own thread; each problem keeps the shared record's form.
std::string jsonValue(const ordered_json& value) {
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}
std::string jsonString(std::string_view text) {
  return jsonValue(std::string(text));
}

void appendCounts(std::string& out, const CompareCounts& counts) {
  out += "{\"reference\": " + std::to_string(counts.reference);
  out += ", \"needed\": " + std::to_string(counts.needed);
  out += ", \"translated\": " + std::to_string(counts.translated);
  out += ", \"missing\": " + std::to_string(counts.missing);
  out += ", \"extra\": " + std::to_string(counts.extra);
  out += ", \"faulty\": " + std::to_string(counts.faulty);
  out += ", \"outdated\": " + std::to_string(counts.outdated);
  out += ", \"unknown\": " + std::to_string(counts.unknown);
  out += ", \"completeness\": " + jsonValue(rounded(counts.completeness()));
  out += ", \"errors\": " + std::to_string(counts.errors);
  out += ", \"warnings\": " + std::to_string(counts.warnings) + "}";
}

void appendProblems(std::string& out, const std::vector<ComparedProblem>& problems,
                    std::string_view indent) {
  if (problems.empty()) {
    out += "[]";
    return;
  }
  out += "[";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    ordered_json item = toJson(problems[i].problem);
    item["path"] = utf8Path(problems[i].path);
    out += i == 0 ? "\n" : ",\n";
    out += indent;
    out += "  ";
    out += jsonValue(item);
  }
  out += "\n";
  out += indent;
  out += "]";
}

std::string languageJson(const LanguageComparison& language) {
  std::string out = "    {\n";
  out += "      \"language\": " + jsonString(language.language) + ",\n";
  out += "      \"path\": " + jsonString(utf8Path(language.directory)) + ",\n";
  out += "      \"locale\": " + jsonString(language.locale) + ",\n";
  out += std::string("      \"knownLocale\": ") + (language.knownLocale ? "true" : "false") + ",\n";
  out += "      \"pluralForms\": " + jsonValue(language.pluralForms) + ",\n";
  out += "      \"summary\": ";
  appendCounts(out, language.counts);
  out += ",\n      \"problems\": ";
  appendProblems(out, language.problems, "      ");
  out += ",\n      \"files\": [";
  for (std::size_t i = 0; i < language.files.size(); ++i) {
    const FileComparison& file = language.files[i];
    out += i == 0 ? "\n" : ",\n";
    out += "        {\n";
    out += "          \"name\": " + jsonString(file.name) + ",\n";
    out += std::string("          \"status\": \"") + presenceName(file.presence) + "\",\n";
    out += "          \"path\": " + jsonString(utf8Path(file.path)) + ",\n";
    out += "          \"referencePath\": " + jsonString(utf8Path(file.referencePath)) + ",\n";
    out += "          \"summary\": ";
    appendCounts(out, file.counts);
    out += ",\n          \"problems\": ";
    appendProblems(out, file.problems, "          ");
    out += "\n        }";
  }
  out += language.files.empty() ? "]\n    }" : "\n      ]\n    }";
  return out;
}

// The columns a terminal gives `text`: wide and full-width characters two,
// combining marks none, anything else (a byte that is not UTF-8 too) one.
std::size_t columns(std::string_view text) {
  std::size_t count = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) {
      ++count;
      continue;
    }
    const auto category = static_cast<UCharCategory>(u_charType(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK ||
        category == U_FORMAT_CHAR) {
      continue;
    }
    const auto width =
        static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    count += width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
  }
  return count;
}

void pad(std::ostream& out, std::string_view text, std::size_t width) {
  out << text;
  for (std::size_t i = columns(text); i < width; ++i) out << ' ';
}

// "; 1 outdated, 3 with no record" where the languages keep records of
// what their translations came from (none is said where none does).
void writeRecordFigures(const Comparison& comparison, std::ostream& out) {
  CompareCounts all;
  for (const LanguageComparison& language : comparison.languages) all.add(language.counts);
  if (all.outdated == 0 && all.unknown >= all.translated) return;
  out << "; " << all.outdated << " outdated, " << all.unknown << " with no record";
}

void writeRow(std::ostream& out, std::string_view language, std::string_view file,
              std::size_t languageWidth, std::size_t fileWidth, const CompareCounts& counts) {
  char figures[128];
  std::snprintf(figures, sizeof figures, " %8zu %10zu %8zu %6zu %6zu %9s", counts.needed,
                counts.translated, counts.missing, counts.extra, counts.faulty,
                percent(counts.completeness()).c_str());
  pad(out, language, languageWidth);
  out << ' ';
  pad(out, file, fileWidth);
  out << figures << '\n';
}

std::string escapeHtml(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// JSON that may stand inside a <script> element: no "</script>", no "<!--".
std::string scriptSafeJson(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;  // only inside strings: JSON has no '<' of its own
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr std::string_view kPageHead = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>)html";

constexpr std::string_view kPageStyle = R"html(</title>
<style>
:root { color-scheme: light dark; --bg: #ffffff; --fg: #1b1f24; --muted: #57606a; --line: #d0d7de;
  --ok: #2da44e; --faulty: #d4a72c; --missing: #cf222e; --row: #f6f8fa; --link: #0969da; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #0d1117; --fg: #e6edf3; --muted: #8d96a0; --line: #30363d;
    --ok: #3fb950; --faulty: #d29922; --missing: #f85149; --row: #161b22; --link: #4493f8; }
}
body { background: var(--bg); color: var(--fg); margin: 2rem;
  font: 14px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; }
h1 { font-size: 1.4rem; margin: 0 0 .25rem; }
p.summary { color: var(--muted); margin: 0 0 1rem; }
table { border-collapse: collapse; width: 100%; }
th, td { padding: .35rem .5rem; border-bottom: 1px solid var(--line); text-align: right;
  white-space: nowrap; }
th:first-child, td:first-child, th.bar, td.bar { text-align: left; }
th button { font: inherit; font-weight: 600; color: var(--fg); background: none; border: 0;
  cursor: pointer; padding: 0; }
th[aria-sort="ascending"] button::after { content: " \25B2"; }
th[aria-sort="descending"] button::after { content: " \25BC"; }
td.bar { width: 40%; }
.bar div { display: flex; height: 14px; border-radius: 3px; overflow: hidden; background: var(--line); }
.bar span { display: block; height: 100%; }
.bar .ok { background: var(--ok); } .bar .faulty { background: var(--faulty); }
.bar .missing { background: var(--missing); }
.legend span { display: inline-block; width: .8em; height: .8em; margin: 0 .3em 0 1em;
  border-radius: 2px; vertical-align: -1px; }
td.language button { font: inherit; color: var(--link); background: none; border: 0; cursor: pointer;
  padding: 0; }
td.language button::before { content: "\25B8\00A0"; }
td.language button[aria-expanded="true"]::before { content: "\25BE\00A0"; }
tr.details > td { background: var(--row); text-align: left; white-space: normal; }
tr.details table { margin-bottom: .5rem; }
ul.problems { margin: .25rem 0; padding-left: 1.2rem; font: 12px/1.4 ui-monospace, monospace; }
ul.problems li.error { color: var(--missing); } ul.problems li.warning { color: var(--faulty); }
.note { color: var(--muted); }
#errors { color: var(--missing); white-space: pre-wrap; }
</style>
</head>
<body>
<h1>)html";

constexpr std::string_view kPageBody = R"html(</h1>
<p class="summary" id="summary"></p>
<p class="legend"><span class="ok" style="background:var(--ok)"></span>translated
<span style="background:var(--faulty)"></span>faulty (placeholders)
<span style="background:var(--missing)"></span>missing</p>
<noscript><p>This page needs JavaScript to show its figures.</p></noscript>
<pre id="errors" hidden></pre>
<table id="languages">
<thead><tr>
<th data-key="language" aria-sort="ascending"><button type="button">Language</button></th>
<th class="bar">Progress</th>
<th data-key="needed"><button type="button">Needed</button></th>
<th data-key="translated"><button type="button">Translated</button></th>
<th data-key="missing"><button type="button">Missing</button></th>
<th data-key="faulty"><button type="button">Faulty</button></th>
<th data-key="extra"><button type="button">Extra</button></th>
<th data-key="outdated"><button type="button">Outdated</button></th>
<th data-key="completeness"><button type="button">Complete</button></th>
<th data-key="errors"><button type="button">Errors</button></th>
<th data-key="warnings"><button type="button">Warnings</button></th>
</tr></thead>
</table>
<p id="status" class="note"></p>
<script id="data" type="application/json">)html";

constexpr std::string_view kPageScript = R"html(</script>
<script>
"use strict";
window.onerror = function (message, source, line) {
  var box = document.getElementById("errors");
  box.hidden = false;
  box.textContent += "script error: " + message + " (line " + line + ")\n";
};
(function () {
  var data = JSON.parse(document.getElementById("data").textContent);
  var table = document.getElementById("languages");
  var PAGE = 500;

  function el(tag, attributes, text) {
    var node = document.createElement(tag);
    for (var name in attributes) node.setAttribute(name, attributes[name]);
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function share(part, whole) { return whole === 0 ? 0 : 100 * part / whole; }
  function complete(s) { return s.needed === 0 ? 100 : 100 * s.translated / s.needed; }
  function percent(value) { return (Math.round(value * 10) / 10).toFixed(1) + "%"; }
  function bar(s) {
    var cell = el("td", {"class": "bar"}), box = el("div");
    var ok = s.translated - s.faulty;
    box.title = ok + " translated, " + s.faulty + " faulty, " + s.missing + " missing";
    [["ok", ok], ["faulty", s.faulty], ["missing", s.missing]].forEach(function (part) {
      var span = el("span", {"class": part[0]});
      span.style.width = share(part[1], s.needed) + "%";
      box.appendChild(span);
    });
    cell.appendChild(box);
    return cell;
  }
  function figures(row, s) {
    ["needed", "translated", "missing", "faulty", "extra", "outdated"].forEach(function (key) {
      row.appendChild(el("td", {"class": key}, String(s[key])));
    });
    row.appendChild(el("td", {"class": "completeness"}, percent(complete(s))));
    row.appendChild(el("td", {"class": "errors"}, String(s.errors)));
    row.appendChild(el("td", {"class": "warnings"}, String(s.warnings)));
  }
  var rootPrefix = data.root.replace(/\/*$/, "/");
  function shortPath(path) { return path.indexOf(rootPrefix) === 0 ? path.slice(rootPrefix.length) : path; }
  function problemLine(p) {
    return shortPath(p.path) + (p.line > 0 ? ":" + p.line : "") + ": " + p.severity + ": " + p.message;
  }
  function showProblems(container, problems) {
    var list = el("ul", {"class": "problems"}), shown = 0;
    container.appendChild(list);
    function more() {
      var end = Math.min(problems.length, shown + PAGE);
      for (; shown < end; ++shown) {
        list.appendChild(el("li", {"class": problems[shown].severity}, problemLine(problems[shown])));
      }
      if (shown < problems.length) {
        var button = el("button", {"type": "button"}, "show " + Math.min(PAGE, problems.length - shown) +
            " more of " + (problems.length - shown));
        button.addEventListener("click", function () { button.remove(); more(); });
        list.appendChild(el("li")).appendChild(button);
      }
    }
    more();
  }
  function details(language) {
    var cell = el("td", {"colspan": "10"});
    var files = el("table"), head = el("tr");
    ["File", "", "Needed", "Translated", "Missing", "Faulty", "Extra", "Complete", "Errors", "Warnings"]
        .forEach(function (name) { head.appendChild(el("th", {}, name)); });
    files.appendChild(el("thead")).appendChild(head);
    var body = el("tbody");
    language.files.forEach(function (file) {
      var row = el("tr", {"data-file": file.name});
      row.appendChild(el("td", {}, file.name + (file.status === "compared" ? "" : " (" + file.status + ")")));
      row.appendChild(bar(file.summary));
      figures(row, file.summary);
      body.appendChild(row);
    });
    files.appendChild(body);
    cell.appendChild(files);
    var problems = language.problems.slice();
    language.files.forEach(function (file) { problems = problems.concat(file.problems); });
    if (problems.length === 0) cell.appendChild(el("p", {"class": "note"}, "No problems."));
    else showProblems(cell, problems);
    return cell;
  }

  data.languages.forEach(function (language) {
    var s = language.summary;
    var body = el("tbody", {"data-lang": language.language});
    var row = el("tr", {"class": "language"});
    var name = el("td", {"class": "language"});
    var toggle = el("button", {"type": "button", "aria-expanded": "false"}, language.language);
    toggle.title = "locale " + language.locale + (language.knownLocale ? "" : " (no plural rules known)") +
        "; plural forms: " + language.pluralForms.join(", ");
    name.appendChild(toggle);
    row.appendChild(name);
    row.appendChild(bar(s));
    figures(row, s);
    body.appendChild(row);
    var more = el("tr", {"class": "details"});
    more.hidden = true;
    body.appendChild(more);
    toggle.addEventListener("click", function () {
      if (!more.firstChild) more.appendChild(details(language));
      more.hidden = !more.hidden;
      toggle.setAttribute("aria-expanded", String(!more.hidden));
    });
    body.sortValues = {language: language.language, completeness: complete(s)};
    ["needed", "translated", "missing", "faulty", "extra", "outdated", "errors", "warnings"].forEach(function (key) {
      body.sortValues[key] = s[key];
    });
    table.appendChild(body);
  });

  var headers = table.querySelectorAll("th[data-key]");
  headers.forEach(function (header) {
    header.querySelector("button").addEventListener("click", function () {
      var key = header.getAttribute("data-key");
      var descending = header.getAttribute("aria-sort") === "ascending";
      headers.forEach(function (other) { other.removeAttribute("aria-sort"); });
      header.setAttribute("aria-sort", descending ? "descending" : "ascending");
      var bodies = Array.prototype.slice.call(table.tBodies);
      bodies.sort(function (a, b) {
        var x = a.sortValues[key], y = b.sortValues[key];
        var order = typeof x === "string" ? (x < y ? -1 : x > y ? 1 : 0) : x - y;
        return descending ? -order : order;
      });
      bodies.forEach(function (body) { table.appendChild(body); });
    });
  });

  var total = {needed: 0, translated: 0};
  data.languages.forEach(function (l) {
    total.needed += l.summary.needed;
    total.translated += l.summary.translated;
  });
  document.getElementById("summary").textContent = data.languages.length + " languages against " +
      data.reference.language + " (" + data.reference.files + " files, " + data.reference.entries +
      " entries); " + percent(complete(total)) + " translated; " + data.summary.errors + " errors, " +
      data.summary.warnings + " warnings";
  var status = document.getElementById("status");
  status.textContent = "Rendered " + data.languages.length + " languages.";
  status.setAttribute("data-rendered", "yes");
})();
</script>
</body>
</html>
)html";

}  // namespace

void writeCompareText(const Comparison& comparison, std::ostream& out) {
  for (const ComparedProblem& problem : comparison.referenceProblems) {
    writeProblemLine(out, problem.path, problem.problem);
  }
  std::size_t languageWidth = 10;
  std::size_t fileWidth = 11;
  for (const LanguageComparison& language : comparison.languages) {
    languageWidth = std::max(languageWidth, columns(displayName(language.language)));
    for (const ComparedProblem& problem : language.problems)
      writeProblemLine(out, problem.path, problem.problem);
    for (const FileComparison& file : language.files) {
      fileWidth = std::max(fileWidth, columns(displayName(fileLabel(file))));
      for (const ComparedProblem& problem : file.problems)
        writeProblemLine(out, problem.path, problem.problem);
    }
  }
  out << "reference " << displayName(comparison.reference) << ": " << comparison.referenceFiles
      << (comparison.referenceFiles == 1 ? " file, " : " files, ") << comparison.referenceEntries
      << (comparison.referenceEntries == 1 ? " entry\n" : " entries\n");
  pad(out, "language", languageWidth);
  out << ' ';
  pad(out, "file", fileWidth);
  out << "   needed translated  missing  extra faulty  complete\n";
  for (const LanguageComparison& language : comparison.languages) {
    writeRow(out, displayName(language.language), "(all)", languageWidth, fileWidth,
             language.counts);
    for (const FileComparison& file : language.files) {
      writeRow(out, "", displayName(fileLabel(file)), languageWidth, fileWidth, file.counts);
    }
  }
  out << "compared " << comparison.languages.size()
      << (comparison.languages.size() == 1 ? " language" : " languages") << " with "
      << displayName(comparison.reference) << ": " << comparison.errors
      << (comparison.errors == 1 ? " error, " : " errors, ") << comparison.warnings
      << (comparison.warnings == 1 ? " warning" : " warnings");
  writeRecordFigures(comparison, out);
  out << '\n';
}

std::string compareJson(const Comparison& comparison) {
  std::vector<std::string> languages(comparison.languages.size());
  forEachIndex(languages.size(),
               [&](std::size_t i) { languages[i] = languageJson(comparison.languages[i]); });
  std::string out = "{\n";
  out += "  \"root\": " + jsonString(utf8Path(comparison.root)) + ",\n";
  out += "  \"reference\": {\n";
  out += "    \"language\": " + jsonString(comparison.reference) + ",\n";
  out += "    \"path\": " + jsonString(utf8Path(comparison.referenceDirectory)) + ",\n";
  out += "    \"files\": " + std::to_string(comparison.referenceFiles) + ",\n";
  out += "    \"entries\": " + std::to_string(comparison.referenceEntries) + ",\n";
  out += "    \"problems\": ";
  appendProblems(out, comparison.referenceProblems, "    ");
  out += "\n  },\n  \"languages\": [";
  for (std::size_t i = 0; i < languages.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += languages[i];
  }
  out += languages.empty() ? "],\n" : "\n  ],\n";
  out += "  \"summary\": {\"languages\": " + std::to_string(comparison.languages.size()) +
         ", \"errors\": " + std::to_string(comparison.errors) +
         ", \"warnings\": " + std::to_string(comparison.warnings) + "}\n}\n";
  return out;
}

std::string compareHtml(const Comparison& comparison) {
  const std::string title =
      "Translation status: " + utf8Path(comparison.root) + " against " + comparison.reference;
  std::string page;
  page += kPageHead;
  page += escapeHtml(title);
  page += kPageStyle;
  page += escapeHtml(title);
  page += kPageBody;
  page += scriptSafeJson(compareJson(comparison));
  page += kPageScript;
  return page;
}

}  // namespace orv::tools
