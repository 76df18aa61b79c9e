#include "host/report/html_page.h"

#include "host/report/html_text.h"

namespace host {

namespace {

// No default source at all: no script, frame, font, image or connection; the
// one style element of the page is allowed inline.
constexpr const char* content_security_policy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// A long code breaks inside itself rather than widen the page, and the chart
// shrinks with it.  On a narrow screen each row of a table is a block of
// lines, each cell after its column's name, so that no table is wider than
// the screen.
constexpr const char* page_style =
    "body{font-family:sans-serif;margin:24px;color:#1d2733;max-width:1100px}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #c9d3dd}"
    "h1,h2,p{overflow-wrap:anywhere}"
    "table{border-collapse:collapse;margin:8px 0}"
    "th,td{padding:3px 10px;border-bottom:1px solid #e3e8ee;text-align:left;overflow-wrap:anywhere}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "svg{max-width:100%;height:auto}"
    "p.note{color:#55606c}"
    "@media (max-width:760px){body{margin:12px}"
    "table,tbody,tr,td{display:block}thead{display:none}tr{border-bottom:1px solid #c9d3dd;padding:4px 0}"
    "td,td.number{border:0;padding:1px 4px;text-align:left;white-space:normal}"
    "td::before{content:attr(data-label) \": \";color:#55606c}}";

}  // namespace

HtmlPage::HtmlPage(std::string_view title) {
  html_ = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  html_ += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  html_ += content_security_policy;
  html_ += "\"><title>" + html_escaped(title) + "</title><style>" + page_style + "</style></head><body>\n";
  html_ += "<h1>" + html_escaped(title) + "</h1>\n";
}

void HtmlPage::heading(std::string_view text) { html_ += "<h2>" + html_escaped(text) + "</h2>\n"; }

void HtmlPage::paragraph(std::string_view text) { html_ += "<p class=\"note\">" + html_escaped(text) + "</p>\n"; }

void HtmlPage::table(std::string_view id, const std::vector<std::string>& header,
                     const std::vector<std::vector<HtmlCell>>& rows) {
  html_ += "<table id=\"" + html_escaped(id) + "\"><thead><tr>";
  for (const std::string& name : header) html_ += "<th>" + html_escaped(name) + "</th>";
  html_ += "</tr></thead><tbody>\n";
  for (const std::vector<HtmlCell>& row : rows) {
    html_ += "<tr>";
    for (std::size_t c = 0; c < row.size(); ++c) {
      const HtmlCell& cell = row[c];
      html_ += std::string(cell.number ? "<td class=\"number\"" : "<td") + " data-label=\"" +
               (c < header.size() ? html_escaped(header[c]) : std::string()) + "\">" + html_escaped(cell.text) +
               "</td>";
    }
    html_ += "</tr>\n";
  }
  html_ += "</tbody></table>\n";
}

void HtmlPage::drawing(std::string_view markup) { html_ += std::string(markup) + "\n"; }

std::string HtmlPage::finished() { return html_ + "</body></html>\n"; }

}  // namespace host
