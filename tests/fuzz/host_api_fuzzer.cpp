// Fuzzes the C interface of include/tarvos/tarvos.h as a careless host would
// use it: every input is a sequence of its calls (records, worlds opened and
// made, rows added, binding, freeing, traces, message boxes that call back
// into the interface, runs of the real module, draining), each call's
// arguments taken from the following bytes.  Every world left is freed at
// the end of an input, so that a leak is the library's.
//
// Besides the sanitizers' own findings, an input is a finding when:
//   - a call returns a status the header does not list, or a failure with no
//     last error, or a last error of more than one line;
//   - a call that would change the run under way succeeds from inside the
//     run's own message box or clipboard;
//   - a world the fuzzer did not free, or freed, is (not) gone: freeing
//     follows the header's rules;
//   - a drained trace line holds a line end, or a queued row an amount that
//     is not finite.
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <tarvos/tarvos.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "host_session.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "host_api_fuzzer finding: %s\n", what.c_str());
  std::abort();
}

// The input, read byte by byte; past its end every byte reads as 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::size_t below(std::size_t n) { return byte() % n; }
  // A text of up to 40 bytes, now and then one of megabytes.
  std::string text() {
    const std::uint8_t length = byte();
    if (length == 255) return std::string(std::size_t{1} << 20, 'X');
    std::string t;
    for (std::size_t i = 0; i < length % 41 && more(); ++i) t += static_cast<char>(byte());
    return t;
  }
  double real() {
    static constexpr double specials[] = {0,
                                          1,
                                          -1,
                                          24,
                                          100,
                                          500,
                                          1e308,
                                          -1e308,
                                          5e-324,
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::quiet_NaN()};
    const std::uint8_t pick = byte();
    if (pick < 2 * std::size(specials)) return specials[pick % std::size(specials)];
    double d;
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  std::int32_t int32() {
    const std::uint8_t pick = byte();
    if (pick < 128) return pick;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    return static_cast<std::int32_t>(bits);
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr const char* field_names[] = {"MSP:EMPLEADO",
                                       "MSP:N_Prestamo",
                                       "MSP:F_Inicio",
                                       "MSP:Vlr_Base",
                                       "MSP:Amortizacion",
                                       "MSP:Pag_Interes",
                                       "MSP:I",
                                       "MSP:Per_I",
                                       "MSP:F_Ult_Dscto",
                                       "MSP:F_Ult_Int",
                                       "MSP:Cuota",
                                       "MSP:Prc_Adic",
                                       "MSP:Tp_Dias",
                                       "CMP:Cpto_K",
                                       "CMP:Cpto_I",
                                       "CMP:Vlr_I_Exc",
                                       "CMP:Cpto_Adic",
                                       "CMP:Vlr_Min_Adic",
                                       "CPR:F_Ini",
                                       "CPR:F_Fin",
                                       "TNM:Div_Adic",
                                       "TNM:Fac_Adic",
                                       "TNM:Dias_Max",
                                       "msp:cuota",
                                       "MSP:Saldo",
                                       "",
                                       nullptr};
constexpr const char* dates[] = {"2021-01-01", "2021-01-31", "2020-06-15", "2021-01-15", "1801-01-01",
                                 "9999-12-31", "2021-02-30", "",           nullptr,      "10.01.2021"};
constexpr const char* codes[] = {
    "K01",           "I01",         "E1", "P1", "A", "J", "S", "V", "Msp:DEBUG", "MSP:DebugInt", "Msp:VerificaPag",
    "MSP:TpCalcInt", "MSPDEBUGINT", "1",  "F",  "N"};

// The databases tarvos_world_open is given: a payroll file, things that are
// none, and a server that is not there.
struct Databases {
  std::string folder;
  std::array<std::string, 6> paths;
  Databases() {
    char name[] = "/tmp/tarvos-host-api-fuzz.XXXXXX";
    if (::mkdtemp(name) == nullptr) finding("cannot make the fuzzer's folder");
    folder = name;
    paths = {folder + "/payroll.db", folder + "/text.db",
             folder + "/fifo.db",    folder,
             folder + "/missing.db", "postgresql:///payroll?host=/nonexistent-tarvos-fuzz&connect_timeout=1"};
    sqlite3* db = nullptr;
    if (sqlite3_open(paths[0].c_str(), &db) != SQLITE_OK) finding("cannot make the fuzzer's payroll");
    sqlite3_exec(db,
                 "CREATE TABLE SETTINGS (CONCEPT, NAME, VALUE); CREATE TABLE SWITCHES (NAME, VALUE);"
                 "CREATE TABLE BALANCES (CONCEPT, N_PRESTAMO, BALANCE);"
                 "CREATE TABLE LIB (EMPLEADO, N_PRESTAMO, FECHA, VALOR, VLR_DESC, REF);"
                 "INSERT INTO BALANCES VALUES ('K01', 'P1', 10000);"
                 "INSERT INTO SETTINGS VALUES ('K01', 'Msp:DEBUG', 'S');"
                 "INSERT INTO LIB VALUES ('E1', 'P1', '2021-01-10', 100, 0, 'R1');",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (FILE* f = std::fopen(paths[1].c_str(), "w")) {
      std::fputs("EMPLEADO;N_PRESTAMO\nE1;P1\n", f);
      std::fclose(f);
    }
    ::mkfifo(paths[2].c_str(), 0600);
  }
  ~Databases() {
    for (std::size_t i = 0; i < 3; ++i) std::remove(paths[i].c_str());
    ::rmdir(folder.c_str());
  }
};

void (*module_procedure)() = nullptr;

void check(tarvos_status status, const char* call) {
  if (status < TARVOS_OK || status > TARVOS_ERROR_BAD_LOAN)
    finding(std::string(call) + " returned the status " + std::to_string(status));
  const char* error = tarvos_last_error();
  if (status != TARVOS_OK && *error == '\0') finding(std::string(call) + " failed with no last error");
  if (std::strchr(error, '\n') != nullptr) finding(std::string(call) + ": a last error of two lines: " + error);
}

// What a message box runs, and where the interface's rules say a call of it
// must be refused.
struct Session;
int message_box(void* context, const char* text);
void clipboard(void* context, const char* text);

struct Session {
  Input& in;
  std::array<tarvos_world*, 3> worlds{};
  int bound = -1;  // the slot of the world bound to this thread
  int depth = 0;   // 1 inside a message box or clipboard
  bool ui_set = false;

  explicit Session(Input& input) : in(input) {}

  void run_ops(int count) {
    for (int i = 0; i < count && in.more(); ++i) op();
  }

  // Inside the run, what would change it must be refused (TARVOS_ERROR_NESTED).
  void expect_refused_inside(tarvos_status status, const char* call) {
    if (depth > 0 && status != TARVOS_ERROR_NESTED)
      finding(std::string(call) + " from inside the run's message box returned " + std::to_string(status));
  }

  void op() {
    const std::size_t slot = in.below(worlds.size());
    tarvos_world* world = worlds[slot];
    switch (in.below(20)) {
      case 0: {
        const tarvos_status status = tarvos_records_clear();
        check(status, "tarvos_records_clear");
        expect_refused_inside(status, "tarvos_records_clear");
        break;
      }
      case 1: {
        const char* field = field_names[in.below(std::size(field_names))];
        const std::string value = in.byte() < 128 ? codes[in.below(std::size(codes))] : in.text();
        check(tarvos_set_text(field, value.c_str()), "tarvos_set_text");
        break;
      }
      case 2: {
        const char* field = field_names[in.below(std::size(field_names))];
        const double value = in.real();
        const tarvos_status status = tarvos_set_real(field, value);
        check(status, "tarvos_set_real");
        if (status == TARVOS_OK && !std::isfinite(value)) finding("tarvos_set_real took a value that is not finite");
        break;
      }
      case 3: check(tarvos_set_int(field_names[in.below(std::size(field_names))], in.int32()), "tarvos_set_int"); break;
      case 4:
        check(tarvos_set_date(field_names[in.below(std::size(field_names))], dates[in.below(std::size(dates))]),
              "tarvos_set_date");
        break;
      case 5: {
        char out[24];
        const char* field = field_names[in.below(std::size(field_names))];
        const std::size_t size = in.below(sizeof out + 1);
        double real;
        std::int32_t int32;
        check(tarvos_get_text(field, size ? out : nullptr, size), "tarvos_get_text");
        check(tarvos_get_date(field, out, size), "tarvos_get_date");
        check(tarvos_get_real(field, in.byte() & 1 ? &real : nullptr), "tarvos_get_real");
        check(tarvos_get_int(field, &int32), "tarvos_get_int");
        break;
      }
      case 6:
        if (world == nullptr) check(tarvos_world_new(in.byte() & 1, &worlds[slot]), "tarvos_world_new");
        break;
      case 7:
        if (world == nullptr) {
          static Databases databases;
          check(tarvos_world_open(databases.paths[in.below(databases.paths.size())].c_str(), &worlds[slot]),
                "tarvos_world_open");
        }
        break;
      case 8: add_row(world); break;
      case 9: {
        const tarvos_status status = tarvos_world_clear(world);
        check(status, "tarvos_world_clear");
        if (bound == static_cast<int>(slot)) expect_refused_inside(status, "tarvos_world_clear");
        break;
      }
      case 10: free_world(slot); break;
      case 11: bind(in.byte() < 32 ? -1 : static_cast<int>(slot)); break;
      case 12: check(in.byte() & 1 ? tarvos_trace_open() : tarvos_trace_close(), "tarvos_trace_open/close"); break;
      case 13: drain(); break;
      case 14: {
        const std::uint8_t how = in.byte();
        check(tarvos_set_user_interface(how & 1 ? message_box : nullptr, how & 2 ? clipboard : nullptr, this),
              "tarvos_set_user_interface");
        ui_set = true;
        break;
      }
      case 15: call(); break;
      case 16: check(tarvos_set_loan_tag(static_cast<std::int64_t>(in.int32()) << 16), "tarvos_set_loan_tag"); break;
      case 17: other_thread_binds(slot); break;
      default: fill_loan(); break;
    }
  }

  // The C interface's tests' loan, its rate now and then too large for the
  // interest to be a finite amount.
  void fill_loan() { host_session::fill_loan(in.byte() & 1 ? 1e308 : 24); }

  void add_row(tarvos_world* world) {
    const std::string a = in.byte() < 160 ? codes[in.below(std::size(codes))] : in.text();
    const std::string b = in.byte() < 160 ? codes[in.below(std::size(codes))] : in.text();
    tarvos_status status;
    switch (in.below(4)) {
      case 0: status = tarvos_world_add_setting(world, a.c_str(), b.c_str(), in.text().c_str()); break;
      case 1: status = tarvos_world_add_switch(world, a.c_str(), b.c_str()); break;
      case 2: status = tarvos_world_add_balance(world, a.c_str(), b.c_str(), in.real()); break;
      default: {
        const char* date = dates[in.below(std::size(dates))];
        const double amount = in.real();
        status = tarvos_world_add_ledger_row(world, a.c_str(), b.c_str(), date, amount, in.real(), in.text().c_str());
      }
    }
    check(status, "tarvos_world_add_*");
    if (world != nullptr && world == current()) expect_refused_inside(status, "tarvos_world_add_*");
  }

  tarvos_world* current() const { return bound >= 0 ? worlds[static_cast<std::size_t>(bound)] : nullptr; }

  // Freeing follows the header: refused only for the world the thread's run
  // reads; the thread's own bound world is unbound first.
  void free_world(std::size_t slot) {
    tarvos_world* world = worlds[slot];
    if (world == nullptr) return;
    const bool refused = depth > 0 && bound == static_cast<int>(slot);
    tarvos_world_free(world);
    if (refused) {
      if (std::strstr(tarvos_last_error(), "freeing the world the run reads") == nullptr)
        finding("the world the run reads was freed from inside its message box");
      return;
    }
    worlds[slot] = nullptr;
    if (bound == static_cast<int>(slot)) bound = -1;
  }

  void bind(int slot) {
    tarvos_world* world = slot >= 0 ? worlds[static_cast<std::size_t>(slot)] : nullptr;
    const tarvos_status status = tarvos_bind_world(world);
    check(status, "tarvos_bind_world");
    if (world != current()) expect_refused_inside(status, "tarvos_bind_world");
    if (status == TARVOS_OK) bound = world == nullptr ? -1 : slot;
  }

  // Another thread binds the world and ends with it bound: the world is given
  // back, and this thread may bind or free it afterwards.
  void other_thread_binds(std::size_t slot) {
    tarvos_world* world = worlds[slot];
    if (world == nullptr || depth > 0) return;
    tarvos_status status = TARVOS_ERROR_INTERNAL;
    std::thread([&] {
      status = tarvos_bind_world(world);
      check(status, "tarvos_bind_world (another thread)");
    }).join();
    if ((status == TARVOS_OK) == (bound == static_cast<int>(slot)))
      finding("another thread's binding of a world went against who had it bound");
  }

  void drain() {
    check(tarvos_trace_drain(
              [](void*, const char* line, std::size_t length) {
                if (std::memchr(line, '\n', length) != nullptr || line[length] != '\0')
                  finding("a trace line holds a line end");
              },
              nullptr),
          "tarvos_trace_drain");
    check(tarvos_queue_drain(
              [](void*, const char*, double amount, std::int64_t) {
                if (!std::isfinite(amount)) finding("a queued row's amount is not finite");
              },
              nullptr),
          "tarvos_queue_drain");
  }

  void call() {
    const bool procedure = in.byte() != 0;
    const tarvos_status status = tarvos_call(procedure ? module_procedure : nullptr);
    check(status, "tarvos_call");
    if (procedure) expect_refused_inside(status, "tarvos_call");
  }

  // Inside the run: a few calls of the input's own, then go on or stop.
  int inside_run() {
    if (depth > 0) finding("a message box shown inside another");
    depth = 1;
    run_ops(static_cast<int>(in.below(4)));
    depth = 0;
    return in.byte() & 1;
  }

  // Leaves nothing behind: every world freed, queue and trace drained.
  void end() {
    if (bound >= 0) check(tarvos_bind_world(nullptr), "tarvos_bind_world");
    bound = -1;
    for (tarvos_world*& world : worlds) {
      tarvos_world_free(world);
      world = nullptr;
    }
    drain();
    tarvos_trace_close();
    tarvos_set_user_interface(nullptr, nullptr, nullptr);
  }
};

int message_box(void* context, const char*) { return static_cast<Session*>(context)->inside_run(); }
void clipboard(void* context, const char*) { static_cast<Session*>(context)->inside_run(); }

}  // namespace

// The module is loaded before fuzzing starts, from beside the fuzzer, so
// that its branches count toward coverage from the first input on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char self[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) finding("cannot find the fuzzer's own path");
  std::string module(self, static_cast<std::size_t>(length));
  module = module.substr(0, module.rfind('/') + 1) + "libtarvos.so";
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) finding("cannot load " + module + ": " + dlerror());
  module_procedure = reinterpret_cast<void (*)()>(dlvsym(handle, "TARVOS", "F"));
  if (module_procedure == nullptr) finding("no TARVOS@F in " + module);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Session session(in);
  session.run_ops(INT_MAX);
  session.end();
  return 0;
}
