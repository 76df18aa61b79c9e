// The shard of an employee is a documented contract between hosts that may
// run different builds: FNV-1a 64 of the code without trailing blanks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/store/loan_shard.h"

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
  const auto shard = parse_loan_shard("3/4");
  EXPECT_EQ(shard.number, 3u);
  EXPECT_EQ(shard.count, 4u);
  EXPECT_EQ(shard.name(), "3/4");
  EXPECT_EQ(parse_loan_shard("1/1").count, 1u);
}

TEST(LoanShard, RefusesWhatIsNotAShardOfN) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"0/0", "N = 0"},       {"5/4", "K = 5"},         {"0/4", "K = 0"},          {"x", "not of the form K/N"},
      {"", "not of the form"}, {"1/", "whole numbers"}, {"/4", "whole numbers"},   {"-1/4", "whole numbers"},
      {"1/4/2", "whole numbers"}, {" 1/4", "whole numbers"}, {"1.5/4", "whole numbers"},
      {"1/99999999999", "whole numbers"}, {"1/2000000", "N = 2000000"},
  };
  for (const auto& c : cases) {
    try {
      parse_loan_shard(c.text);
      ADD_FAILURE() << "'" << c.text << "' was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.text + "'"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace host
