// An amount exactly as the files a command writes carry it: the CSV of a
// liquidation and of a diff write the same text for the same double; and an
// amount as a person reads it, in every listing a person reads.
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

// An amount as a person reads it: its 15-significant-digit decimal rounded
// to the cent, halves away from zero, its whole part in groups of three
// digits, "-1,234,567.89" (inf, -inf, nan as they are; -0.004 as 0.00).
// Never for a CSV or a table: those keep amount_text.
std::string amount_for_people(double amount);
// The same, or empty text where there is no amount.
std::string amount_for_people(const std::optional<double>& amount);

}  // namespace host
