// An amount exactly as the files a command writes carry it: the CSV of a
// liquidation, the listing of a diff and the page of a report write the same
// text for the same double.
#pragma once

#include <optional>
#include <string>

namespace host {

// The shortest decimal text in fixed notation that reads back as `amount`
// (inf, -inf for the infinities).
std::string amount_text(double amount);
// The same, or empty text where there is no amount (a period without the row).
std::string amount_text(const std::optional<double>& amount);

// Appends amount_text(amount) to `line`, without a string of its own: the
// CSV writes one a row.
void append_amount_text(std::string& line, double amount);

}  // namespace host
