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
    var cell = el("td", {"colspan": "11"});
    var files = el("table"), head = el("tr");
    ["File", "", "Needed", "Translated", "Missing", "Faulty", "Extra", "Outdated", "Complete", "Errors",
     "Warnings"]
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
