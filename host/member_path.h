// Where the JSON parser is inside a case while it reads it: the member whose
// value it is reading, named as the case reader names members (msp.I,
// ledger[0].Ref).  A failure of the parse itself, such as a number beyond the
// range of a real, can then name the member; and a member given twice in one
// object, which the parser would silently overwrite, is noticed.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace host {

class MemberPath {
 public:
  // The parser's callback: follows each event and keeps every value.
  bool follow(nlohmann::json::parse_event_t event, const nlohmann::json& parsed);

  // The member being read; empty at the top of the case.
  std::string current() const;

  // The first member given twice in the same object; empty when none was.
  const std::string& repeated() const { return repeated_; }

 private:
  struct Level {
    bool array = false;
    std::string key;                // object: the member being read
    std::size_t index = 0;          // array: the element being read
    std::set<std::string> keys;     // object: the members met so far
  };
  void value_done();

  std::vector<Level> levels_;
  std::string repeated_;
};

}  // namespace host
