// The shard of an employee is a documented contract between hosts that may
// run different builds: FNV-1a 64 of the code without trailing blanks.
#include "host/store/loan_shard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace host {
namespace {

TEST(LoanShard, HashIsFnv1a64OfTheCodeWithoutTrailingBlanks) {
  // The published FNV-1a 64 values.
  EXPECT_EQ(employee_hash(""), 0xcbf29ce484222325ull);
  EXPECT_EQ(employee_hash("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(employee_hash("foobar"), 0x85944171f73967e8ull);
  // The payroll matches codes with trailing blanks insignificant; leading
  // blanks and case are significant, as in the code's bytes.
  EXPECT_EQ(employee_hash("foobar   "), employee_hash("foobar"));
  EXPECT_EQ(employee_hash("   "), employee_hash(""));
  EXPECT_NE(employee_hash(" foobar"), employee_hash("foobar"));
  EXPECT_NE(employee_hash("FOOBAR"), employee_hash("foobar"));
  // Bytes beyond ASCII are hashed as unsigned bytes.
  EXPECT_EQ(employee_hash("\xc3\x91"), ((0xcbf29ce484222325ull ^ 0xc3) * 1099511628211ull ^ 0x91) * 1099511628211ull);
}

TEST(LoanShard, EveryCodeFallsInExactlyOneShard) {
  for (std::uint32_t count : {1u, 2u, 4u, 7u}) {
    for (int i = 0; i < 200; ++i) {
      const std::string code = "E" + std::to_string(i * 7919);
      int shards = 0;
      for (std::uint32_t k = 1; k <= count; ++k) shards += LoanShard{k, count}.admits(code) ? 1 : 0;
      EXPECT_EQ(shards, 1) << code << " in " << count << " shards";
    }
  }
  EXPECT_TRUE((LoanShard{static_cast<std::uint32_t>(employee_hash("foobar") % 4 + 1), 4}.admits("foobar")));
}

TEST(LoanShard, ReadsKOfN) {
  const struct {
    const char* text;
    std::uint32_t number;
    std::uint32_t count;
  } cases[] = {
      {"3/4", 3, 4}, {"1/1", 1, 1}, {"4/4", 4, 4}, {"007/010", 7, 10}, {"1000000/1000000", 1000000, 1000000},
  };
  for (const auto& c : cases) {
    const LoanShard shard = parse_loan_shard(c.text);
    EXPECT_EQ(shard.number, c.number) << c.text;
    EXPECT_EQ(shard.count, c.count) << c.text;
    EXPECT_EQ(shard.name(), std::to_string(c.number) + "/" + std::to_string(c.count));
  }
}

// Each refusal quotes the shard and says which of K and N is wrong and why
// (the table gives the start of the message).
TEST(LoanShard, RefusesWhatIsNotAShardOfN) {
  const std::string hosts = "N counts the hosts, from 1 to 1000000";
  const struct {
    const char* text;
    std::string says;
  } cases[] = {
      {"x", "is not of the form K/N (for example 2/4)"},
      {"", "is not of the form K/N"},
      {"0/4", "has K = 0; shards are counted from 1 to N = 4"},
      {"5/4", "has K = 5; shards are counted from 1 to N = 4"},
      {"0/0", "has N = 0; " + hosts},
      {"1/0", "has N = 0; " + hosts},
      {"1/2000000", "has N = 2000000; " + hosts},
      {"1/99999999999", "has N = 99999999999; " + hosts},
      {"1/18446744073709551615", "has N = 18446744073709551615; " + hosts},
      {"1/18446744073709551616", "has N = 18446744073709551616; " + hosts},
      {"1/999999999999999999999999", "has N = 999999999999999999999999; " + hosts},
      {"18446744073709551616/4", "has K = 18446744073709551616; shards are counted from 1 to N = 4"},
      {"-1/4", "has K = '-1', which is not a whole number; shards are counted from 1 to N = 4"},
      {"1/-4", "has N = '-4', which is not a whole number; " + hosts},
      {"+1/4", "has K = '+1', which is not a whole number"},
      {"/4", "has K = '', which is not a whole number"},
      {"1/", "has N = '', which is not a whole number"},
      {" 1/4", "has K = ' 1', which is not a whole number"},
      {"1/4 ", "has N = '4 ', which is not a whole number"},
      {"1 /4", "has K = '1 ', which is not a whole number"},
      {"1.5/4", "has K = '1.5', which is not a whole number"},
      {"1/4/2", "has N = '4/2', which is not a whole number"},
      {"1/0x10", "has N = '0x10', which is not a whole number"},
      {"one/4", "has K = 'one', which is not a whole number"},
  };
  for (const auto& c : cases) {
    try {
      parse_loan_shard(c.text);
      ADD_FAILURE() << "'" << c.text << "' was accepted";
    } catch (const std::invalid_argument& e) {
      const std::string said = e.what();
      EXPECT_TRUE(said.starts_with("the shard '" + std::string(c.text) + "' " + c.says)) << said;
    }
  }
}

}  // namespace
}  // namespace host
