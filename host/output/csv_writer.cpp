/*
 * Builds CSV lines in a string the caller owns, so that the row functions share no state, while
 * CsvWriter passes finished lines to the staged file after the header its constructor writes.
 */
#include "host/output/csv_writer.h"

#include <charconv>

#include "host/output/amount_text.h"

namespace host {

namespace {

// A plain loop: find_first_of looks up every character in the set, a
// measurable cost at three fields a row.
bool needs_quotes(std::string_view text) {
  for (const char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

CsvWriter::CsvWriter(StagedFile& out) : out_(out) { out_.write("EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR\r\n"); }

void append_csv_field(std::string& line, std::string_view text) {
  if (!needs_quotes(text)) {
    line += text;
    return;
  }
  line += '"';
  for (const char c : text) {
    // A quote inside the field comes out twice: 5" pipe becomes "5"" pipe".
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
  // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of room.
  char digits[16];
  lines.append(digits, std::to_chars(digits, digits + sizeof digits, seq).ptr);
  lines += ',';
  append_csv_field(lines, concept_code);
  lines += ',';
  append_amount_text(lines, amount);
  lines += "\r\n";
}

}  // namespace host
