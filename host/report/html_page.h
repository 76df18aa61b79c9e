// A small writer of one self-contained HTML page: every text it is given is
// escaped (html_escaped), and the page loads nothing and runs nothing: its
// Content-Security-Policy allows no source but the page's own inline style,
// and the page holds no script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

// A cell of a table: its text, and whether it is a number (set right).
struct HtmlCell {
  std::string text;
  bool number = false;
};

class HtmlPage {
 public:
  // The head: character set, policy, title and the page's style.
  explicit HtmlPage(std::string_view title);

  void heading(std::string_view text);
  void paragraph(std::string_view text);
  // A table with `id` (a fixed name, not payroll text), its header row and rows.
  void table(std::string_view id, const std::vector<std::string>& header,
             const std::vector<std::vector<HtmlCell>>& rows);
  // Markup made by this program's own drawing code (an SVG chart), whose
  // texts it has escaped itself.
  void drawing(std::string_view markup);

  // The whole page, closed.
  std::string finished();

 private:
  std::string html_;
};

}  // namespace host
