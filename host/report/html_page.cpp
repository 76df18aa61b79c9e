#include "host/report/html_page.h"

#include "host/report/html_text.h"

namespace host {

namespace {

// No default source at all: no script, frame, font, image or connection; the
// one style element of the page is allowed inline.
constexpr const char* content_security_policy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'";

// A value wraps only where html_wrapped allows it (class whole: nowhere
// inside), so that no word breaks inside its letters; only a stretch longer
// than any line (class long) may.
// The chart's bars are one grid: the ranges, the bars and the counts in
// columns.  On a narrow screen each row of a table is a block of lines,
// each cell after its column's name, and a bar's range stands above it, so
// that nothing is wider than the screen or smaller than the text.
constexpr const char* screen_style =
    "body{font-family:sans-serif;font-size:16px;margin:24px;color:#1d2733;max-width:1100px}"
    "h1{font-size:22px}h2{font-size:17px;margin-top:28px;border-bottom:1px solid #c9d3dd}"
    ".long{overflow-wrap:anywhere}.whole{white-space:nowrap}"
    "table{border-collapse:collapse;margin:8px 0}"
    "th,td{padding:3px 10px;border-bottom:1px solid #e3e8ee;text-align:left;vertical-align:top}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "p.note,dt,figcaption{color:#55606c}"
    "dl.facts{display:grid;grid-template-columns:max-content 1fr;gap:2px 14px;margin:8px 0}dd{margin:0}"
    "figure.spread{display:grid;grid-template-columns:max-content minmax(8em,1fr) max-content;"
    "align-items:center;gap:4px 12px;margin:8px 0;max-width:900px}"
    "figcaption{grid-column:1/-1}.bin{display:contents}"
    ".range,.count{font-variant-numeric:tabular-nums;white-space:nowrap}.count{text-align:right}"
    ".track{display:block;height:16px;background:#e8edf2}"
    ".bar{display:block;height:100%;min-width:3px;background:#2f6db5}.bar.empty{min-width:0}"
    ".track,.bar{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "@media screen and (max-width:760px){body{margin:12px}"
    "table,tbody,tr,td{display:block}thead{display:none}tr{border-bottom:1px solid #c9d3dd;padding:4px 0}"
    "td,td.number{border:0;padding:1px 4px;text-align:left;white-space:normal}"
    "td::before{content:attr(data-label) \": \";color:#55606c}"
    "dl.facts{grid-template-columns:1fr}dd{margin-bottom:6px}"
    "figure.spread{grid-template-columns:1fr max-content;gap:2px 10px}.range{grid-column:1/-1;margin-top:6px}}";

// A4 portrait: the title at the top of every page and its number at the
// foot; the header row of a table again on each page it runs over.
constexpr const char* print_style =
    "@media print{body{margin:0;max-width:none;font-size:10pt}h1{font-size:15pt}h2{font-size:12pt}"
    "h2{break-after:avoid}tr,dl.facts,figure.spread{break-inside:avoid}thead{display:table-header-group}}";

std::string page_box_style(std::string_view title) {
  return "@page{size:A4 portrait;margin:18mm 15mm 16mm 15mm;"
         "@top-left{content:" +
         css_string(title) +
         ";font:8pt sans-serif;color:#55606c}"
         "@bottom-right{content:counter(page) \" of \" counter(pages);font:8pt sans-serif;color:#55606c}}";
}

}  // namespace

HtmlPage::HtmlPage(std::string_view title) {
  html_ = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  html_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">";
  html_ += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  html_ += content_security_policy;
  html_ += "\"><title>" + html_escaped(title) + "</title><style>" + screen_style + print_style + page_box_style(title) +
           "</style></head><body>\n";
  html_ += "<h1>" + html_wrapped(title) + "</h1>\n";
}

void HtmlPage::heading(std::string_view text) { html_ += "<h2>" + html_wrapped(text) + "</h2>\n"; }

void HtmlPage::paragraph(std::string_view text) { html_ += "<p class=\"note\">" + html_wrapped(text) + "</p>\n"; }

void HtmlPage::facts(std::string_view id, const std::vector<std::pair<std::string, std::string>>& named) {
  html_ += "<dl class=\"facts\" id=\"" + html_escaped(id) + "\">";
  for (const auto& [name, value] : named)
    html_ += "<dt>" + html_escaped(name) + "</dt><dd>" + html_wrapped(value) + "</dd>";
  html_ += "</dl>\n";
}

void HtmlPage::table(std::string_view id, const std::vector<std::string>& header,
                     const std::vector<std::vector<HtmlCell>>& rows) {
  html_ += "<table id=\"" + html_escaped(id) + "\"><thead><tr>";
  for (const std::string& name : header) html_ += "<th>" + html_wrapped(name) + "</th>";
  html_ += "</tr></thead><tbody>\n";
  for (const std::vector<HtmlCell>& row : rows) {
    html_ += "<tr>";
    for (std::size_t c = 0; c < row.size(); ++c) {
      const HtmlCell& cell = row[c];
      html_ += std::string(cell.number ? "<td class=\"number\"" : "<td") + " data-label=\"" +
               (c < header.size() ? html_escaped(header[c]) : std::string()) + "\">" +
               (cell.number ? html_escaped(cell.text) : html_wrapped(cell.text)) + "</td>";
    }
    html_ += "</tr>\n";
  }
  html_ += "</tbody></table>\n";
}

void HtmlPage::drawing(std::string_view markup) { html_ += std::string(markup) + "\n"; }

std::string HtmlPage::finished() { return html_ + "</body></html>\n"; }

}  // namespace host
