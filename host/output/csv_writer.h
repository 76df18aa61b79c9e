// The rows of a liquidation as RFC 4180 CSV: a header line, CRLF line ends,
// a field quoted (its quotes doubled) when it holds a comma, a quote, CR or
// LF.  Amounts are written so that they read back as the same double
// (host/output/amount_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/output/staged_file.h"

namespace host {

// Appends `text` to `line` as one CSV field, quoted when it must be.
void append_csv_field(std::string& line, std::string_view text);

// Appends one row's line, CRLF included, to `lines`: so that a worker can
// make its loan's lines and the writer only put them in order.
void append_csv_row(std::string& lines, std::string_view employee, std::string_view loan, std::int32_t seq,
                    std::string_view concept_code, double amount);

class CsvWriter {
 public:
  // Writes the header line.
  explicit CsvWriter(StagedFile& out);
  // Writes lines made by append_csv_row.
  void rows(std::string_view lines) { out_.write(lines); }

 private:
  StagedFile& out_;
};

}  // namespace host
