// A small writer of one self-contained HTML page: every text it is given is
// escaped (html_escaped, html_wrapped), and the page loads nothing and runs
// nothing: its Content-Security-Policy allows no source but the page's own
// inline style, and the page holds no script.
//
// The page reads on a wide screen, on a narrow one (each table row a block
// of lines) and on A4 paper: every printed page repeats the title at its
// top and "N of M" at its foot, a table's header row at the top of each
// page it runs over, and no row, list of facts or chart is cut across two.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// A cell of a table: its text, and whether it is a number (set right, kept
// on one line).
struct HtmlCell {
  std::string text;
  bool number = false;
};

class HtmlPage {
 public:
  // The head: character set, policy, title, the page's style with the title
  // in the printed pages' running header, and the title as the heading.
  explicit HtmlPage(std::string_view title);

  void heading(std::string_view text);
  void paragraph(std::string_view text);
  // Named facts, one a line: each name and its value.
  void facts(std::string_view id, const std::vector<std::pair<std::string, std::string>>& named);
  // A table with `id` (a fixed name, not payroll text), its header row and rows.
  void table(std::string_view id, const std::vector<std::string>& header,
             const std::vector<std::vector<HtmlCell>>& rows);
  // Markup made by this program's own drawing code (the chart), whose
  // texts it has escaped itself.
  void drawing(std::string_view markup);

  // The whole page, closed.
  std::string finished();

 private:
  std::string html_;
};

}  // namespace host
