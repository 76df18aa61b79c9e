// The totals a run record keeps in TOTALS, {"K01":1500,"I01":99.5}, read
// back: each concept's code as the key holds it (a stray byte as \xNN) and
// its total (null as none), in their order, keys that repeat in an old
// record included.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct StoredTotal {
  std::string code;
  std::optional<double> total;  // null: not a finite number
};

// Nothing when `json_text` is not such an object.
std::optional<std::vector<StoredTotal>> stored_totals(const std::string& json_text);

}  // namespace host
