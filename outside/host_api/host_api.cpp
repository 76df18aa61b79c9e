// The C interface of include/tarvos/tarvos.h over the outside library.
#include <cstring>
#include <string>
#include <vector>

#include "outside/dictionary.h"
#include "outside/host_api/api_error.h"
#include "outside/host_api/host_world.h"
#include "outside/host_api/record_fields.h"
#include "outside/loan_call.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/value_checks.h"
#include "outside/thread_binding.h"
#include "tarvos/tarvos.h"

using outside::ApiError;
using outside::FieldKind;
using outside::guarded;
using outside::required_text;

namespace {

// The message box and clipboard a host attached to its thread.
class CallbackUserInterface final : public outside::UserInterface {
 public:
  tarvos_message_box message_box = nullptr;
  tarvos_clipboard clipboard = nullptr;
  void* context = nullptr;

  bool message_goes_on(std::string_view text) override {
    // With no message box attached the run goes on, and so it does for any non-zero answer. The
    // text is copied because a string_view need not end in a NUL, which the callback's C string
    // needs.
    return message_box == nullptr || message_box(context, std::string(text).c_str()) != 0;
  }
  void put_on_clipboard(std::string_view text) override {
    if (clipboard != nullptr) clipboard(context, std::string(text).c_str());
  }
};

// What a host attached to the calling thread through this interface.  A
// thread that ends gives its world back, so that another thread may bind or
// free it.
struct HostThread {
  // Borrowed, not owned: the host frees it through tarvos_world_close(). Null while nothing is
  // bound.
  tarvos_world* world = nullptr;
  outside::TraceFile trace;
  CallbackUserInterface ui;
  bool in_call = false;  // inside tarvos_call: its message box or clipboard is running

  HostThread() = default;
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  // The pointer is still good here, because tarvos_world_close() refuses a world bound to another
  // thread and clears this field when the binding thread itself frees it.
  ~HostThread() {
    if (world != nullptr) world->give_back();
  }
};

// Built at the thread's first use and destroyed as the thread ends. Its address also stands for
// the thread as holder of a world, in take_for() and pass().
HostThread& host_thread() {
  thread_local HostThread thread;
  return thread;
}

void copy_out(const std::string& field, std::string_view value, char* out, std::size_t size) {
  if (out == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the buffer for " + field + " is NULL");
  // Equality is refused too, since the terminator needs a byte: a 4-byte value in a 4-byte buffer
  // fails and the message asks for 5. Nothing is written to the buffer on refusal.
  if (value.size() >= size)
    throw ApiError(TARVOS_ERROR_TOO_LONG, "the buffer for " + field + " holds " + std::to_string(size) +
                                              " bytes; the value needs " + std::to_string(value.size() + 1));
  std::memcpy(out, value.data(), value.size());
  out[value.size()] = '\0';
}

tarvos_world& required_world(tarvos_world* world) {
  if (world == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the world is NULL");
  return *world;
}

// A world whose rows may change: not the one the calling thread's run is
// reading from inside its message box.
tarvos_world& changeable_world(tarvos_world* world) {
  const HostThread& thread = host_thread();
  // Only the world being read is locked; a callback may still fill another one. A NULL world never
  // matches here, as a run needs a bound world, so it goes on to required_world() for its own
  // error.
  if (thread.in_call && world == thread.world)
    throw ApiError(TARVOS_ERROR_NESTED, "the rows of the world cannot change while this thread's tarvos_call reads it");
  return required_world(world);
}

// Refuses what would change the run under way, called from its message box
// or clipboard.
void require_no_run(const HostThread& thread, const char* what) {
  if (thread.in_call)
    throw ApiError(TARVOS_ERROR_NESTED, std::string(what) +
                                            " is refused inside this thread's tarvos_call (from its "
                                            "message box or clipboard)");
}

// Marks the thread inside tarvos_call for as long as the run lasts.
class InCall {
 public:
  // The flag is cleared by the destructor because call_module() may throw; left set, it would make
  // this thread refuse every later run and binding.
  explicit InCall(HostThread& thread) : thread_(thread) { thread_.in_call = true; }
  ~InCall() { thread_.in_call = false; }
  InCall(const InCall&) = delete;
  InCall& operator=(const InCall&) = delete;

 private:
  HostThread& thread_;
};

}  // namespace

extern "C" {

int tarvos_interface_version(void) { return TARVOS_INTERFACE_VERSION; }

const char* tarvos_version(void) { return TARVOS_RELEASE; }

// Not run through guarded(), which would empty the very text being asked for. The pointer is into
// the thread's own buffer, so a host that wants to keep the text copies it before its next call.
const char* tarvos_last_error(void) { return outside::last_error_text().c_str(); }

tarvos_status tarvos_records_clear(void) {
  return guarded([] {
    require_no_run(host_thread(), "clearing the records");
    outside::clear_thread_records();
  });
}

tarvos_status tarvos_set_text(const char* field, const char* value) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::text);
    const std::string_view text = required_text(value, f.name.c_str());
    // Capacity leaves out the terminator: a value of exactly that many bytes is accepted and its
    // NUL goes to chars[capacity]. All checks come before the copy, so a refused value leaves the
    // field as it was.
    if (text.size() > f.capacity)
      throw ApiError(TARVOS_ERROR_TOO_LONG, f.name + " holds at most " + std::to_string(f.capacity) +
                                                " bytes; the value " + outside::quoted_text(text) + " has " +
                                                std::to_string(text.size()));
    // Only fields marked as codes refuse control bytes; other text fields take them as given.
    if (f.code)
      if (const std::string refusal = outside::control_byte_refusal(f.name, text); !refusal.empty())
        throw ApiError(TARVOS_ERROR_ARGUMENT, refusal);
    std::memcpy(f.chars, text.data(), text.size());
    f.chars[text.size()] = '\0';
  });
}

tarvos_status tarvos_set_real(const char* field, double value) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::real);
    // Checked before the store, so that a refused number leaves the field's earlier value in
    // place.
    if (const std::string refusal = outside::real_refusal(f.name, value); !refusal.empty())
      throw ApiError(TARVOS_ERROR_ARGUMENT, refusal);
    *f.real = value;
  });
}

tarvos_status tarvos_set_int(const char* field, int32_t value) {
  return guarded(
      [&] { *outside::thread_field(required_text(field, "the field name"), FieldKind::int32).int32 = value; });
}

tarvos_status tarvos_set_date(const char* field, const char* iso_date) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::date);
    // NULL and the empty text both clear the date to 0, where the other setters refuse a NULL
    // value.
    if (iso_date == nullptr || *iso_date == '\0') {
      *f.date = 0;
      return;
    }
    const std::optional<std::int64_t> day = runtime::parse_iso_date(iso_date);
    if (!day)
      throw ApiError(TARVOS_ERROR_ARGUMENT, f.name + ": " + outside::shown_text(iso_date) +
                                                " is not a date YYYY-MM-DD from 1801-01-01 to 9999-12-31");
    *f.date = runtime::date_field(*day);
  });
}

tarvos_status tarvos_get_text(const char* field, char* out, size_t size) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::text);
    copy_out(f.name, std::string_view(f.chars), out, size);
  });
}

tarvos_status tarvos_get_real(const char* field, double* out) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::real);
    if (out == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the place for " + f.name + " is NULL");
    *out = *f.real;
  });
}

tarvos_status tarvos_get_int(const char* field, int32_t* out) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::int32);
    if (out == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the place for " + f.name + " is NULL");
    *out = *f.int32;
  });
}

tarvos_status tarvos_get_date(const char* field, char* out, size_t size) {
  return guarded([&] {
    const outside::FieldRef f = outside::thread_field(required_text(field, "the field name"), FieldKind::date);
    const std::int64_t day = runtime::day_number(*f.date);
    // A day number of 0 or less is given as empty text, which tarvos_set_date() takes back as an
    // unset date.
    copy_out(f.name, day > 0 ? runtime::iso_date(day) : std::string(), out, size);
  });
}

tarvos_status tarvos_set_loan_tag(int64_t tag) {
  return guarded([&] { dictionary::TAB_N().Loan = tag; });
}

// On success the host owns the world and gives it back through tarvos_world_close(). If opening
// throws, the assignment is never reached and *out keeps what it held.
tarvos_status tarvos_world_open(const char* database, tarvos_world** out) {
  return guarded([&] {
    if (out == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the place for the world is NULL");
    *out = tarvos_world::open_database(required_text(database, "the database")).release();
  });
}

tarvos_status tarvos_world_new(int has_ledger_table, tarvos_world** out) {
  return guarded([&] {
    if (out == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the place for the world is NULL");
    *out = tarvos_world::new_own(has_ledger_table != 0).release();
  });
}

tarvos_status tarvos_world_add_setting(tarvos_world* world, const char* concept_code, const char* name,
                                       const char* value) {
  return guarded([&] {
    changeable_world(world).add_setting(required_text(concept_code, "the setting's concept"),
                                        required_text(name, "the setting's name"),
                                        required_text(value, "the setting's value"));
  });
}

tarvos_status tarvos_world_add_switch(tarvos_world* world, const char* name, const char* value) {
  return guarded([&] {
    changeable_world(world).add_switch(required_text(name, "the switch's name"),
                                       required_text(value, "the switch's value"));
  });
}

tarvos_status tarvos_world_add_balance(tarvos_world* world, const char* concept_code, const char* loan,
                                       double balance) {
  return guarded([&] {
    changeable_world(world).add_balance(required_text(concept_code, "the balance's concept"),
                                        required_text(loan, "the balance's loan"), balance);
  });
}

tarvos_status tarvos_world_add_ledger_row(tarvos_world* world, const char* employee, const char* loan,
                                          const char* iso_date, double amount, double discount, const char* reference) {
  return guarded([&] {
    // iso_date is handed on without the NULL check that the three texts get, so the world decides
    // what a missing date means.
    changeable_world(world).add_ledger_row(required_text(employee, "the ledger row's EMPLEADO"),
                                           required_text(loan, "the ledger row's N_PRESTAMO"), iso_date, amount,
                                           discount, required_text(reference, "the ledger row's REF"));
  });
}

tarvos_status tarvos_world_clear(tarvos_world* world) {
  return guarded([&] { changeable_world(world).clear(); });
}

// Closing NULL succeeds and does nothing. A world bound to the calling thread can be closed
// without unbinding it first, though not from inside its run; one bound elsewhere is refused and
// stays usable.
tarvos_status tarvos_world_close(tarvos_world* world) {
  return guarded([&] {
    if (world == nullptr) return;
    HostThread& thread = host_thread();
    const bool own = world == thread.world;
    if (own) require_no_run(thread, "freeing the world the run reads");
    // Taken for good in one step: a thread that binds it now finds it bound.
    if (!world->pass(own ? &thread : nullptr, world))
      throw ApiError(TARVOS_ERROR_ARGUMENT, "the world is bound to another thread: it was not freed");
    // Cleared before the delete, or the thread's destructor or its next binding would call
    // give_back() on freed memory.
    if (own) thread.world = nullptr;
    delete world;
  });
}

// Drops the status, so a refusal shows only in tarvos_last_error(), and the world then still
// exists.
void tarvos_world_free(tarvos_world* world) { tarvos_world_close(world); }

tarvos_status tarvos_bind_world(tarvos_world* world) {
  return guarded([&] {
    HostThread& thread = host_thread();
    // Binding the same world again succeeds even inside a run, as nothing changes; it also keeps
    // take_for() from being asked for a world this thread already holds.
    if (world == thread.world) return;
    require_no_run(thread, "binding a world");
    // The new world is taken before the old one is given back, so a refusal leaves the earlier
    // binding whole. NULL skips this step and just unbinds.
    if (world != nullptr && !world->take_for(&thread))
      throw ApiError(TARVOS_ERROR_ARGUMENT, "the world is bound to another thread");
    if (thread.world != nullptr) thread.world->give_back();
    thread.world = world;
  });
}

tarvos_status tarvos_trace_open(void) {
  return guarded([] { host_thread().trace.open = true; });
}

tarvos_status tarvos_trace_close(void) {
  // Lines already gathered stay for tarvos_trace_drain(); closing the trace does not discard them.
  return guarded([] { host_thread().trace.open = false; });
}

tarvos_status tarvos_trace_drain(tarvos_line_sink line, void* context) {
  return guarded([&] {
    if (line == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the line sink is NULL");
    std::string lines;
    // The lines are moved out before the sink is called, so that any traced while it runs go to a
    // fresh buffer for the next drain instead of changing the one being walked.
    lines.swap(host_thread().trace.lines);
    for (std::size_t at = 0; at < lines.size();) {
      std::size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      // Each line feed is overwritten to end its line as a C string. For "ab\ncd" the sink gets
      // "ab" with length 2, then "cd" with length 2; the last end equals size(), where a
      // std::string allows a NUL to be written.
      lines[end] = '\0';
      line(context, lines.data() + at, end - at);
      at = end + 1;
    }
  });
}

tarvos_status tarvos_set_user_interface(tarvos_message_box message_box, tarvos_clipboard clipboard, void* context) {
  return guarded([&] {
    // Both callbacks share one context. A NULL callback detaches that one, after which messages go
    // on unasked and clipboard texts are dropped.
    CallbackUserInterface& ui = host_thread().ui;
    ui.message_box = message_box;
    ui.clipboard = clipboard;
    ui.context = context;
  });
}

// Runs the module against the bound world, collecting its rows locally, and queues them only once
// the whole run has been checked. If call_module() throws, neither the check nor the queueing is
// reached, so the queue stays as it was.
tarvos_status tarvos_call(void (*procedure)(void)) {
  return guarded([&] {
    if (procedure == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the procedure is NULL");
    HostThread& thread = host_thread();
    require_no_run(thread, "tarvos_call");
    if (thread.world == nullptr)
      throw ApiError(TARVOS_ERROR_NOT_BOUND, "no world is bound to this thread (tarvos_bind_world)");
    // The run's rows are held until it ends, so that a bad loan queues none.
    std::vector<TAB_NEntry> rows;
    std::string fault;
    {
      // The scope ends before the rows are checked and queued, so the thread counts as inside the
      // run only while the module can call back.
      const InCall in_call(thread);
      fault = outside::call_module(procedure, {&thread.world->engine(), &thread.trace, &thread.ui, &rows},
                                   outside::ModuleThrows::rethrown);
    }
    // Tested before the fault, so a run with both reports TARVOS_ERROR_BAD_LOAN and its fault text
    // is not passed on.
    if (const std::string unpayable = outside::non_finite_deductions(rows); !unpayable.empty())
      throw ApiError(TARVOS_ERROR_BAD_LOAN, unpayable + "; none of the run's rows was queued");
    // Queued before the fault is raised: TARVOS_ERROR_FAULT therefore does not mean an empty
    // queue, and a host that rejects such a run must still drain it.
    outside::queue_entries(rows);
    if (!fault.empty()) throw ApiError(TARVOS_ERROR_FAULT, fault);
  });
}

tarvos_status tarvos_queue_drain(tarvos_row_sink row, void* context) {
  return guarded([&] {
    // Refused before take_queue(), so that a call without a sink loses no rows.
    if (row == nullptr) throw ApiError(TARVOS_ERROR_ARGUMENT, "the row sink is NULL");
    std::vector<TAB_NEntry> rows;
    outside::take_queue(rows);
    // The text pointer is into the local vector: a sink that keeps it must copy it before this
    // function returns.
    for (const TAB_NEntry& entry : rows) row(context, entry.Cpto.chars, entry.Valor, entry.Loan);
  });
}

}  // extern "C"
