#include "host/member_path.h"

namespace host {

using event = nlohmann::json::parse_event_t;

bool MemberPath::follow(event e, const nlohmann::json& parsed) {
  switch (e) {
    case event::object_start:
      levels_.push_back({});
      break;
    case event::array_start:
      levels_.push_back({true, {}, 0, {}});
      break;
    case event::key: {
      Level& level = levels_.back();
      level.key = parsed.get<std::string>();
      if (!level.keys.insert(level.key).second && repeated_.empty()) repeated_ = current();
      break;
    }
    case event::object_end:
    case event::array_end:
      levels_.pop_back();
      value_done();
      break;
    case event::value:
      value_done();
      break;
  }
  return true;
}

// A value is read whole: an array moves on to its next element, an object
// waits for its next member.
void MemberPath::value_done() {
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.array)
    ++level.index;
  else
    level.key.clear();
}

std::string MemberPath::current() const {
  std::string path;
  for (const Level& level : levels_) {
    if (level.array) {
      path += "[" + std::to_string(level.index) + "]";
    } else if (!level.key.empty()) {
      if (!path.empty()) path += '.';
      path += level.key;
    }
  }
  return path;
}

}  // namespace host
