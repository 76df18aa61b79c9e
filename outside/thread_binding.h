// What the host attaches to a thread before it calls the deduction module
// there: the payroll database connection, the open trace file, the user
// interface; and what it takes back afterwards: the deduction queue's
// entries and any fault the stand-ins met.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "outside/records/records.h"
#include "outside/user_interface.h"

namespace outside {

class PayrollDatabase;

// The trace file RRU of one thread: records are kept as lines ending in
// "\n" until the host takes them.
struct TraceFile {
  bool open = false;
  std::string lines;
};

struct ThreadBinding {
  PayrollDatabase* database = nullptr;
  TraceFile* trace = nullptr;
  UserInterface* ui = nullptr;
  // When set, the thread's deduction entries are kept here instead of going
  // to the process's queue, for the host to check the run's rows before it
  // queues them (queue_entries).
  std::vector<TAB_NEntry>* held_entries = nullptr;
};

// Attaches (or, with an empty binding, detaches) the calling thread's world.
void bind_thread(const ThreadBinding& binding);
PayrollDatabase* thread_database();
UserInterface* thread_ui();

// A lookup that the stand-ins could not answer (the database failed, a ledger
// value did not fit its field).  The module is not told; the host must take
// the fault after the call and not trust that loan's result.  Empty when none.
void report_fault(std::string_view what);
std::string take_fault();

// Moves every entry of the deduction queue, in order, to the end of `out`.
void take_queue(std::vector<TAB_NEntry>& out);

// Appends `entries`, in order and together, to the deduction queue.
void queue_entries(const std::vector<TAB_NEntry>& entries);

}  // namespace outside
