// One loan through the deduction module, as every host runs it: the loan's
// records into the calling thread's buffers, the thread bound to its world,
// the call, the fault taken, and the thread unbound again whatever the call
// did.  Inline, so that the workers' loop pays no call into the library and
// the library exports nothing more.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "outside/dictionary.h"
#include "outside/records/records.h"
#include "outside/thread_binding.h"

namespace outside {

#pragma GCC visibility push(hidden)

// The records of one loan, and the tag its deduction entries carry.
struct LoanRecords {
  const MSPRecord& msp;
  const CMPRecord& cmp;
  const CPRRecord& cpr;
  const TNMRecord& tnm;
  std::int64_t tag = 0;
};

// What an exception out of the module becomes: the call's fault, or (once
// the thread is unbound) the caller's exception.
enum class ModuleThrows { fault, rethrown };

// Binds `binding` to the calling thread, calls `procedure` on the records
// already in the thread's buffers, and unbinds the thread; returns the fault
// the stand-ins reported during the call, empty when none.
inline std::string call_module(void (*procedure)(), const ThreadBinding& binding, ModuleThrows throws) {
  bind_thread(binding);
  try {
    procedure();
  } catch (const std::exception& e) {
    if (throws == ModuleThrows::rethrown) {
      bind_thread({});
      throw;
    }
    report_fault(std::string("the deduction module failed: ") + e.what());
  } catch (...) {
    bind_thread({});
    throw;
  }
  // Binding the thread again clears its fault, so the fault is taken first.
  std::string fault = take_fault();
  bind_thread({});
  return fault;
}

// Puts `records` into the calling thread's buffers, with an empty deduction
// entry tagged with the loan, and runs the module on them as call_module does.
inline std::string run_loan(void (*procedure)(), const LoanRecords& records, const ThreadBinding& binding,
                            ModuleThrows throws) {
  dictionary::MSP() = records.msp;
  dictionary::CMP() = records.cmp;
  dictionary::CPR() = records.cpr;
  dictionary::TNM() = records.tnm;
  TAB_NEntry& entry = dictionary::TAB_N();
  entry = TAB_NEntry{};
  entry.Loan = records.tag;
  return call_module(procedure, binding, throws);
}

#pragma GCC visibility pop

}  // namespace outside
