/*
 * Turns a K/N argument into a LoanShard and decides from an employee code alone which shard takes
 * it. Parsing settles N before K, since K's upper limit is N. The range it enforces is what admits
 * relies on, as count divides the hash and number is lowered by 1.
 */
#include "host/store/loan_shard.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

#include "host/store/database_uri.h"
#include "host/store/fnv1a.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

// More shards than this would be more hosts than any payroll has.
constexpr std::uint32_t most_shards = 1000000;

// A whole number written in decimal digits alone; one beyond 64 bits reads
// as the largest, which is beyond every limit here.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  // The digit test comes first because from_chars stops quietly at the first other character: "2x"
  // would read as 2.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  // On overflow from_chars leaves `value` at 0, so the error is turned into a number that the
  // callers' upper limits refuse.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range)
    return std::numeric_limits<std::uint64_t>::max();
  return value;
}

}  // namespace

std::uint64_t employee_hash(std::string_view code) {
  const std::size_t last = code.find_last_not_of(' ');
  // An empty or all-blank code hashes no bytes and gives the offset basis, so it too lands in
  // exactly one shard.
  code = last == std::string_view::npos ? std::string_view{} : code.substr(0, last + 1);
  return fnv1a_64(code);
}

bool LoanShard::admits(std::string_view employee_code) const {
  // Shard 2/4 takes the hashes that leave remainder 1; the default 1/1 takes every code. A count
  // of 0 would divide by zero.
  return employee_hash(employee_code) % count == number - 1;
}

std::string LoanShard::name() const { return std::to_string(number) + "/" + std::to_string(count); }

LoanShard parse_loan_shard(std::string_view text) {
  const std::string shown = quoted_argument(text);
  const std::size_t slash = text.find('/');
  // The parts of a connection string would show its password unmasked.
  if (slash == std::string_view::npos || looks_like_connection_string(text))
    throw std::invalid_argument("the shard " + shown + " is not of the form K/N (for example 2/4)");
  const std::string_view number_text = text.substr(0, slash);
  // Only the first slash splits: "1/2/3" leaves "2/3" as N, refused as no whole number.
  const std::string_view count_text = text.substr(slash + 1);
  const auto number = whole_number(number_text);
  const auto count = whole_number(count_text);
  const std::string hosts = "N counts the hosts, from 1 to " + std::to_string(most_shards);
  if (!count)
    throw std::invalid_argument("the shard " + shown + " has N = " + outside::quoted_text(count_text) +
                                ", which is not a whole number; " + hosts);
  if (*count < 1 || *count > most_shards)
    throw std::invalid_argument("the shard " + shown + " has N = " + std::string(count_text) + "; " + hosts);
  const std::string counted = "shards are counted from 1 to N = " + std::to_string(*count);
  if (!number)
    throw std::invalid_argument("the shard " + shown + " has K = " + outside::quoted_text(number_text) +
                                ", which is not a whole number; " + counted);
  if (*number < 1 || *number > *count)
    throw std::invalid_argument("the shard " + shown + " has K = " + std::string(number_text) + "; " + counted);
  // Both values are at most most_shards here, so the casts lose nothing.
  return LoanShard{static_cast<std::uint32_t>(*number), static_cast<std::uint32_t>(*count)};
}

}  // namespace host
