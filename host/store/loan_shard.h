// One shard of a payroll's loans: with --shard K/N, N hosts liquidate one
// payroll together, each the loans of the employees whose code falls in its
// shard, and together they cover every loan exactly once.
//
// An employee belongs to shard K (counted from 1 to N) when
//
//   FNV-1a-64(code without its trailing blanks) mod N = K - 1
//
// FNV-1a 64: offset basis 14695981039346656037, prime 1099511628211, each
// byte of the code XOR-ed in and the hash multiplied by the prime, modulo
// 2^64.  The hash reads the bytes as stored, so it is the same on every host,
// engine and build; trailing blanks are left out because the payroll matches
// codes with them insignificant, so "E1" and "E1 " land on the same host.
// All the loans of an employee land on one host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct LoanShard {
  std::uint32_t number = 1;  // K, from 1 to count
  std::uint32_t count = 1;   // N

  bool admits(std::string_view employee_code) const;
  // "K/N"
  std::string name() const;
};

// FNV-1a 64 over the code's bytes, trailing blanks left out.
std::uint64_t employee_hash(std::string_view employee_code);

// Reads "K/N" in decimal digits (1 <= K <= N <= 1000000); std::invalid_argument
// saying which of K and N is wrong and why.
LoanShard parse_loan_shard(std::string_view text);

}  // namespace host
