#include "host/csv_writer.h"

#include <charconv>

namespace host {

// Fixed notation, as a payroll reads amounts (1000000, not 1e+06), with the
// fewest digits that still read back as the same double; the largest and
// smallest doubles take a few hundred characters.
std::string amount_text(double amount) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

CsvWriter::CsvWriter(StagedFile& out) : out_(out) { out_.write("EMPLEADO,N_PRESTAMO,SEQ,CPTO,VALOR\r\n"); }

void CsvWriter::field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line_ += text;
    return;
  }
  line_ += '"';
  for (const char c : text) {
    if (c == '"') line_ += '"';
    line_ += c;
  }
  line_ += '"';
}

void CsvWriter::row(std::string_view employee, std::string_view loan, std::int32_t seq, std::string_view concept_code,
                    double amount) {
  line_.clear();
  field(employee);
  line_ += ',';
  field(loan);
  line_ += ',';
  line_ += std::to_string(seq);
  line_ += ',';
  field(concept_code);
  line_ += ',';
  line_ += amount_text(amount);
  line_ += "\r\n";
  out_.write(line_);
}

}  // namespace host
