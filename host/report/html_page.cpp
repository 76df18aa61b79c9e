#include "host/report/html_page.h"

#include "host/report/html_text.h"

namespace host {

namespace {

// No default source at all: no script, frame, font, image or connection; the
// one style element of the page is allowed inline.
constexpr const char* content_security_policy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

constexpr const char* page_style =
    "body{font-family:sans-serif;margin:24px;color:#1d2733;max-width:1100px}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #c9d3dd}"
    "table{border-collapse:collapse;margin:8px 0}"
    "th,td{padding:3px 10px;border-bottom:1px solid #e3e8ee;text-align:left}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums}"
    "p.note{color:#55606c}";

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
    for (const HtmlCell& cell : row)
      html_ += (cell.number ? "<td class=\"number\">" : "<td>") + html_escaped(cell.text) + "</td>";
    html_ += "</tr>\n";
  }
  html_ += "</tbody></table>\n";
}

void HtmlPage::drawing(std::string_view markup) { html_ += std::string(markup) + "\n"; }

std::string HtmlPage::finished() { return html_ + "</body></html>\n"; }

}  // namespace host
