/*
 * Keeps one set of record buffers, binding and error texts per thread, so the accessors hand out
 * references without locking. Ledger and trace calls go through whatever bind_thread last
 * installed. Finished entries go to the binding's held list or, without one, to the mutex-guarded
 * queue all threads share. Exceptions from the ledger calls end here as a stored fault, which
 * take_fault hands out.
 */
#include "outside/dictionary.h"

#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "outside/engines/payroll_database.h"
#include "outside/runtime/text_ops.h"
#include "outside/thread_binding.h"

namespace {

struct ThreadWorld {
  MSPRecord MSP;
  CMPRecord CMP;
  CPRRecord CPR;
  TNMRecord TNM;
  LIBRecord LIB;
  RRURecord RRU;
  TAB_NEntry TAB_N;
  outside::ThreadBinding binding;
  std::string runtime_error;
  std::string LIB_error;
  std::string fault;
};

thread_local ThreadWorld world;

struct DeductionQueue {
  std::mutex lock;
  std::vector<TAB_NEntry> entries;
};

DeductionQueue& queue() {
  static DeductionQueue q;
  return q;
}

}  // namespace

namespace dictionary {

MSPRecord& MSP() { return world.MSP; }
CMPRecord& CMP() { return world.CMP; }
CPRRecord& CPR() { return world.CPR; }
TNMRecord& TNM() { return world.TNM; }
LIBRecord& LIB() { return world.LIB; }
RRURecord& RRU() { return world.RRU; }
TAB_NEntry& TAB_N() { return world.TAB_N; }

void append_RRU() {
  outside::TraceFile* file = world.binding.trace;
  if (file == nullptr || !file->open) return;
  file->lines += runtime::clip(world.RRU.Linea.view());
  file->lines += '\n';
}

void send_LIB(std::string_view statement) {
  // Cleared first, so an earlier statement's failure is not read as this one's.
  world.runtime_error.clear();
  world.LIB_error.clear();
  if (world.binding.database == nullptr) {
    world.runtime_error = "LIB is not open";
    world.LIB_error = std::string(statement);
    return;
  }
  try {
    world.runtime_error = world.binding.database->ledger_statement(statement);
  } catch (const std::exception& e) {
    outside::report_fault(e.what());
    world.runtime_error = e.what();
  }
  // The file's own message names the statement it could not run.
  if (!world.runtime_error.empty()) world.LIB_error = std::string(statement);
}

// Both views point into the thread's own strings; the next send_LIB or bind_thread makes them
// stale.
std::string_view runtime_error_text() { return world.runtime_error; }
std::string_view LIB_file_error() { return world.LIB_error; }

int next_LIB() {
  if (world.binding.database == nullptr) return 1;
  try {
    return world.binding.database->ledger_next(world.LIB) ? 0 : 1;
  } catch (const std::exception& e) {
    outside::report_fault(e.what());
    // The end of the rows also returns 1; only a failure leaves a fault.
    return 1;
  }
}

void append_TAB_N() {
  // A held list receives the copy without the lock, and the shared queue does not see it.
  if (world.binding.held_entries != nullptr) {
    world.binding.held_entries->push_back(world.TAB_N);
    return;
  }
  DeductionQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.lock);
  q.entries.push_back(world.TAB_N);
}

}  // namespace dictionary

namespace outside {

void bind_thread(const ThreadBinding& binding) {
  // The record buffers keep their contents across a new binding; only the error texts are cleared.
  world.binding = binding;
  world.runtime_error.clear();
  world.LIB_error.clear();
  world.fault.clear();
}

PayrollDatabase* thread_database() { return world.binding.database; }
UserInterface* thread_ui() { return world.binding.ui; }

void report_fault(std::string_view what) {
  // The first fault of a call explains it; later ones follow from it.
  if (world.fault.empty()) world.fault = std::string(what);
}

std::string take_fault() {
  std::string f;
  // The swap leaves the fault empty, so the next one reported is kept as a first fault.
  f.swap(world.fault);
  return f;
}

void take_queue(std::vector<TAB_NEntry>& out) {
  DeductionQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.lock);
  // Copying and clearing under one lock means no entry is lost or taken twice; what `out` already
  // holds stays in front.
  out.insert(out.end(), q.entries.begin(), q.entries.end());
  q.entries.clear();
}

void queue_entries(const std::vector<TAB_NEntry>& entries) {
  DeductionQueue& q = queue();
  std::lock_guard<std::mutex> hold(q.lock);
  // One lock for the whole batch keeps other threads' entries from falling between these.
  q.entries.insert(q.entries.end(), entries.begin(), entries.end());
}

}  // namespace outside
