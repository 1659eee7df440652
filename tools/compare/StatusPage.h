// The parts of compare's status page, embedded at build time from
// compare/page/ (status.html, status.css, status.js): the page needs no
// file at run time, and each part is edited as what it is.
#ifndef ORV_TOOLS_COMPARE_STATUSPAGE_H_
#define ORV_TOOLS_COMPARE_STATUSPAGE_H_

#include <string_view>

namespace orv::tools::page {

/// The page, with {{title}} (twice), {{style}}, {{data}} and {{script}}
/// where the escaped title, the style sheet, the JSON document and the
/// script go.
std::string_view statusHtml();
/// The style sheet: light and dark, as the system prefers.
std::string_view statusCss();
/// The script that renders the data: bars, sorting, details on a click.
std::string_view statusScript();

}  // namespace orv::tools::page

#endif  // ORV_TOOLS_COMPARE_STATUSPAGE_H_
