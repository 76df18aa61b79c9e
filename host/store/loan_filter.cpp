/*
 * An employee code must pass each narrowing that is set.
 */
#include "host/store/loan_filter.h"

namespace host {

bool LoanFilter::admits(std::string_view employee_code) const {
  return (!employee || employee_code == *employee) && (!shard || shard->admits(employee_code));
}

}  // namespace host
