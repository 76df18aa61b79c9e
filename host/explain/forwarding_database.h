// A payroll database that hands every look-up and the ledger statement on to
// another (a worker's connection), for the views of it that explain puts
// in front: one that switches tracing on, one that records what the run read.
#pragma once

#include "outside/engines/payroll_database.h"
#include "outside/records/records.h"

namespace host {

class ForwardingDatabase : public outside::PayrollDatabase {
 public:
  explicit ForwardingDatabase(outside::PayrollDatabase& inner) : inner_(inner) {}

  std::optional<std::string> setting(std::string_view concept_code, std::string_view name) override {
    return inner_.setting(concept_code, name);
  }
  std::optional<std::string> switch_value(std::string_view name) override { return inner_.switch_value(name); }
  std::optional<double> balance(std::string_view concept_code, std::string_view loan) override {
    return inner_.balance(concept_code, loan);
  }
  std::string ledger_statement(std::string_view sql) override { return inner_.ledger_statement(sql); }
  bool ledger_next(LIBRecord& row) override { return inner_.ledger_next(row); }

 private:
  outside::PayrollDatabase& inner_;
};

}  // namespace host
