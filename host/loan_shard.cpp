/*
 * Splits employees among hosts by a hash of their code, and parses the K/N text that names one
 * share. The shards 1 to N of the same N cover every employee exactly once, which holds only while
 * every host computes the same hash.
 */
#include "host/loan_shard.h"

#include <charconv>
#include <optional>
#include <stdexcept>

#include "host/fnv1a.h"

namespace host {

namespace {

// More shards than this would be more hosts than any payroll has.
constexpr std::uint32_t most_shards = 1000000;

std::optional<std::uint32_t> whole_number(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end must be checked: "4x" is
  // refused, as are a sign, a blank and a number too large for 32 bits.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t employee_hash(std::string_view code) {
  // Trailing blanks are cut so that a blank-padded code and its bare form land in the same shard;
  // a code of blanks alone hashes as empty.
  const std::size_t last = code.find_last_not_of(' ');
  code = last == std::string_view::npos ? std::string_view{} : code.substr(0, last + 1);
  return fnv1a_64(code);
}

bool LoanShard::admits(std::string_view employee_code) const {
  // Shards count from 1 but remainders from 0, so shard 2/4 takes the hashes whose remainder by 4
  // is 1. A count of zero would divide by zero; the parser refuses it.
  return employee_hash(employee_code) % count == number - 1;
}

std::string LoanShard::name() const { return std::to_string(number) + "/" + std::to_string(count); }

LoanShard parse_loan_shard(std::string_view text) {
  const std::string shown(text);
  // The split is at the first slash, so "1/2/3" fails below on "2/3".
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos)
    throw std::invalid_argument("the shard '" + shown + "' is not of the form K/N (for example 2/4)");
  const auto number = whole_number(text.substr(0, slash));
  const auto count = whole_number(text.substr(slash + 1));
  if (!number || !count)
    throw std::invalid_argument("the shard '" + shown + "' is not of the form K/N with whole numbers K and N");
  if (*count < 1 || *count > most_shards)
    throw std::invalid_argument("the shard '" + shown + "' has N = " + std::to_string(*count) +
                                "; N counts the hosts, from 1 to " + std::to_string(most_shards));
  if (*number < 1 || *number > *count)
    throw std::invalid_argument("the shard '" + shown + "' has K = " + std::to_string(*number) +
                                "; shards are counted from 1 to N = " + std::to_string(*count));
  return LoanShard{*number, *count};
}

}  // namespace host
