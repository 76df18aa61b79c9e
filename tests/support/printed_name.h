// A parameterised suite's name generator: each case is named by its printed
// value (its PrintTo), every run of characters other than ASCII letters and
// digits made one underscore, so that "(a field twice, SQLite)" names the
// case a_field_twice_SQLite.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct PrintedName {
  template <typename T>
  std::string operator()(const testing::TestParamInfo<T>& info) const {
    std::string name;
    for (const char c : testing::PrintToString(info.param)) {
      const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (letter_or_digit)
        name += c;
      else if (!name.empty() && name.back() != '_')
        name += '_';
    }
    if (!name.empty() && name.back() == '_') name.pop_back();
    return name;
  }
};

}  // namespace test_support
