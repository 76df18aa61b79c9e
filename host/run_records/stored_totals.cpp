#include "host/run_records/stored_totals.h"

#include <nlohmann/json.hpp>

namespace host {

namespace {

// Takes one flat object of amounts, its keys in their order and each kept.
class TotalsReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::vector<StoredTotal> totals;

  bool start_object(std::size_t) override { return in_object_ ? false : (in_object_ = true); }
  bool key(string_t& code) override {
    totals.push_back({code, std::nullopt});
    return true;
  }
  bool null() override { return amount(std::nullopt); }
  bool number_integer(number_integer_t value) override { return amount(static_cast<double>(value)); }
  bool number_unsigned(number_unsigned_t value) override { return amount(static_cast<double>(value)); }
  bool number_float(number_float_t value, const string_t&) override { return amount(value); }
  bool end_object() override { return true; }
  bool boolean(bool) override { return false; }
  bool string(string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool in_object_ = false;

  bool amount(std::optional<double> value) {
    if (!in_object_) return false;
    totals.back().total = value;
    return true;
  }
};

}  // namespace

std::optional<std::vector<StoredTotal>> stored_totals(const std::string& json_text) {
  TotalsReader reader;
  if (!nlohmann::json::sax_parse(json_text, &reader)) return std::nullopt;
  return std::move(reader.totals);
}

}  // namespace host
