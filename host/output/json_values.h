// The values of the JSON a command writes for scripts (`--json`): a text
// exactly as stored, an amount that reads back as the same double, and an
// object written as one line.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// `text` as a JSON string: a UTF-8 text as it is; in a text that is not
// UTF-8 each byte that is no part of a UTF-8 character as \xNN
// (stray_bytes_escaped()), the escape TOTALS of the run record keeps, so
// that K\xC9 and K\xE9 stay two texts and neither reads K\uFFFD.
nlohmann::ordered_json json_text(std::string_view text);
// The same, or null where there is none.
nlohmann::ordered_json json_text_or_null(const std::optional<std::string>& text);

// `amount` as a JSON number that reads back as the same double; null for an
// infinity or a NaN, which JSON has no number for.
nlohmann::ordered_json json_amount(double amount);
// The same, or null where there is no amount.
nlohmann::ordered_json json_amount(const std::optional<double>& amount);

// `value` as one line of JSON text, its newline after it.
std::string json_line(const nlohmann::ordered_json& value);

}  // namespace host
