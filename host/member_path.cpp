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
  // A case nests three levels deep (ledger[0].Ref); a path far deeper than
  // that is shown by its start only, so that the message stays readable.
  constexpr std::size_t shown_levels = 8;
  std::string path;
  for (std::size_t depth = 0; depth < levels_.size(); ++depth) {
    if (depth == shown_levels) return path + "...";
    const Level& level = levels_[depth];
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
