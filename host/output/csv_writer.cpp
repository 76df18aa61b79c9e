#include "host/output/csv_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// Fixed notation, as a payroll reads amounts (1000000, not 1e+06), with the
// fewest digits that still read back as the same double; the largest and
// smallest doubles take a few hundred characters.
void append_amount(std::string& line, double amount) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
  line.append(buffer, result.ptr);
}

// A plain loop: find_first_of looks up every character in the set, a
// measurable cost at three fields a row.
bool needs_quotes(std::string_view text) {
  for (const char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

std::string amount_text(double amount) {
  std::string text;
  append_amount(text, amount);
  return text;
}

std::string amount_for_people(double amount) {
  if (!std::isfinite(amount)) return amount_text(amount);
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.2f", amount);
  const std::string_view text = digits;
  // A negative amount that rounds to nothing is no amount.
  if (text == "-0.00") return "0.00";
  const std::size_t first = text.front() == '-' ? 1 : 0;
  const std::size_t whole = text.size() - 3 - first;
  std::string out(text.substr(0, first));
  for (std::size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) out += ',';
    out += text[first + i];
  }
  return out + std::string(text.substr(text.size() - 3));
}

CsvWriter::CsvWriter(StagedFile& out) : out_(out) { out_.write("EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR\r\n"); }

void append_csv_field(std::string& line, std::string_view text) {
  if (!needs_quotes(text)) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void append_csv_row(std::string& lines, std::string_view employee, std::string_view loan, std::int32_t seq,
                    std::string_view concept_code, double amount) {
  append_csv_field(lines, employee);
  lines += ',';
  append_csv_field(lines, loan);
  lines += ',';
  char digits[16];
  lines.append(digits, std::to_chars(digits, digits + sizeof digits, seq).ptr);
  lines += ',';
  append_csv_field(lines, concept_code);
  lines += ',';
  append_amount(lines, amount);
  lines += "\r\n";
}

}  // namespace host
