// The forms of a comparison: gcc-style lines and a table, one JSON
// document, and a self-contained status page.
#ifndef ORV_TOOLS_COMPARE_COMPAREREPORT_H_
#define ORV_TOOLS_COMPARE_COMPAREREPORT_H_

#include "compare/Compare.h"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace orv::tools {

/// The problem lines, then a table per language and file; the lines are
/// formatted on threadCount(jobs) threads.
void writeCompareText(const Comparison& comparison, std::ostream& out, std::size_t jobs = 0);

/// The document README.md describes under `compare --format json`, as
/// text (invalid UTF-8 shown as U+FFFD); languages are written on
/// threadCount(jobs) threads.
std::string compareJson(const Comparison& comparison, std::size_t jobs = 0);

/// One HTML page with everything inline (no network, no other files): a bar
/// per language, sortable, with each language's problems under it.
std::string compareHtml(const Comparison& comparison, std::size_t jobs = 0);

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMPARE_COMPAREREPORT_H_
