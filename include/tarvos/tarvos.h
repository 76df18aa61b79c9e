/* The host interface of the loan-deduction module, in C.
 *
 * A payroll system, in whatever language, hosts the module libtarvos.so
 * through these functions of libtarvos_outside.so.1.  One loan goes like this
 * on one thread:
 *
 *   1. open the module (tarvos_module_open), which hands back its TARVOS@F;
 *   2. make a world the stand-ins read (tarvos_world_open on the payroll
 *      database, or tarvos_world_new and rows of the host's own) and bind it
 *      to the thread (tarvos_bind_world);
 *   3. fill the thread's record buffers (tarvos_records_clear, tarvos_set_*),
 *      open its trace (tarvos_trace_open) and, when the host has an officer to
 *      ask, attach its message box (tarvos_set_user_interface);
 *   4. tarvos_call(TARVOS);
 *   5. take the trace lines (tarvos_trace_drain), the deduction rows
 *      (tarvos_queue_drain) and the loan fields the run filled (tarvos_get_*).
 *
 * Rules that hold for every function:
 *   - No function throws, and none keeps a pointer it was passed after it
 *     returns (texts are copied), except the callbacks and their context given
 *     to tarvos_set_user_interface.
 *   - A function that can fail returns a tarvos_status; on anything but
 *     TARVOS_OK, tarvos_last_error() tells what went wrong, on one line, and
 *     names the field, row or file concerned.  Every function but
 *     tarvos_last_error, tarvos_version and tarvos_interface_version sets
 *     it, tarvos_world_free too: "" after a call that succeeded.
 *   - Texts are bytes (UTF-8 or any ASCII-compatible encoding), ended by NUL.
 *     The codes (MSP:EMPLEADO, MSP:N_Prestamo, MSP:Pag_Interes, CMP:Cpto_K,
 *     CMP:Cpto_I, CMP:Cpto_Adic) and a setting's value hold no control byte
 *     (0x00 to 0x1F, 0x7F): the trace shows them as they are.  Reals (record
 *     fields, balances, ledger amounts) are finite.  Either is refused
 *     (TARVOS_ERROR_ARGUMENT), as the tarvos command refuses it.
 *   - Dates are "YYYY-MM-DD" texts from 1801-01-01 to 9999-12-31; NULL or ""
 *     is no date.
 *   - Record fields are named "RECORD:FIELD" as the payroll dictionary names
 *     them, letter case ignored: MSP:EMPLEADO, MSP:N_Prestamo, MSP:F_Inicio,
 *     MSP:Vlr_Base, MSP:Amortizacion, MSP:Pag_Interes, MSP:I, MSP:Per_I,
 *     MSP:F_Ult_Dscto, MSP:F_Ult_Int, MSP:Cuota, MSP:Prc_Adic, MSP:Tp_Dias,
 *     CMP:Cpto_K, CMP:Cpto_I, CMP:Vlr_I_Exc, CMP:Cpto_Adic, CMP:Vlr_Min_Adic,
 *     CPR:F_Ini, CPR:F_Fin, TNM:Div_Adic, TNM:Fac_Adic, TNM:Dias_Max.
 *
 * Threads, nesting and freeing:
 *   - "Per thread" state (records, trace, message box, bound world, last
 *     error) is the calling thread's own; many threads may run loans at once,
 *     each on a world of its own.
 *   - A world is bound to one thread at a time: of two threads binding it at
 *     once, exactly one gets TARVOS_OK.  A thread that ends gives its world
 *     back.
 *   - Inside tarvos_call (its message box or clipboard) the thread may drain,
 *     read and set its records, but tarvos_call, tarvos_bind_world,
 *     tarvos_records_clear, freeing the bound world and changing that world's
 *     rows are refused (TARVOS_ERROR_NESTED): the run under way would lose
 *     its rows.
 *   - tarvos_world_close (or tarvos_world_free) of a world another thread has
 *     bound leaves it as it is and says so; of the world the calling thread
 *     has bound, it unbinds it first.
 */
#ifndef TARVOS_TARVOS_H
#define TARVOS_TARVOS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The interface this header describes; the outside library's SONAME is
 * libtarvos_outside.so.TARVOS_INTERFACE_VERSION. */
#define TARVOS_INTERFACE_VERSION 1

typedef enum tarvos_status {
  TARVOS_OK = 0,
  TARVOS_ERROR_ARGUMENT = 1, /* a NULL where a value is needed, an unknown field, a field of another kind, not a date */
  TARVOS_ERROR_TOO_LONG = 2, /* a text longer than its field, or a buffer too small for the value */
  TARVOS_ERROR_WORLD = 3,    /* the database cannot be opened, or the world refused a row */
  TARVOS_ERROR_NOT_BOUND = 4, /* tarvos_call on a thread with no world bound */
  TARVOS_ERROR_FAULT = 5,     /* a look-up of the run could not be answered: the loan's rows are not to be trusted */
  TARVOS_ERROR_INTERNAL = 6,  /* out of memory, or a failure inside the library */
  TARVOS_ERROR_NESTED = 7,    /* from inside the thread's own tarvos_call (its message box or clipboard): a call
                                 that would change the run under way */
  TARVOS_ERROR_BAD_LOAN = 8,  /* tarvos_call: a deduction of the run is not a finite amount; none of its rows
                                 was queued */
  TARVOS_ERROR_MODULE = 9     /* tarvos_module_open: the file is no deduction module this library hosts, or it
                                 cannot be loaded */
} tarvos_status;

/* Any thread.  The interface version of the library loaded, and its release
 * ("1.0.0"). */
int tarvos_interface_version(void);
const char *tarvos_version(void);

/* Per thread.  What the calling thread's last call said when it failed, on
 * one line (a control byte, such as a line feed in a path, shown as \xNN);
 * "" after a call that succeeded, and before the first.  Valid until the
 * thread's next call of this interface. */
const char *tarvos_last_error(void);

/* ---- The calling thread's record buffers (MSP, CMP, CPR, TNM) ---------- */

/* Per thread.  Empties every record buffer of the calling thread: texts
 * empty, numbers 0, no dates.  Refused inside the thread's tarvos_call
 * (TARVOS_ERROR_NESTED). */
tarvos_status tarvos_records_clear(void);

/* Per thread.  Store a value into a field of the calling thread's records.
 * A text longer than its field is refused (TARVOS_ERROR_TOO_LONG), never cut. */
tarvos_status tarvos_set_text(const char *field, const char *value);
tarvos_status tarvos_set_real(const char *field, double value);
tarvos_status tarvos_set_int(const char *field, int32_t value);
tarvos_status tarvos_set_date(const char *field, const char *iso_date);

/* Per thread.  Read a field back (after tarvos_call: MSP:F_Ult_Dscto,
 * MSP:F_Ult_Int and MSP:Per_I are the fields the run may fill).  Texts and
 * dates are written NUL-ended into `out` of `size` bytes (a date needs 11;
 * no date is ""). */
tarvos_status tarvos_get_text(const char *field, char *out, size_t size);
tarvos_status tarvos_get_real(const char *field, double *out);
tarvos_status tarvos_get_int(const char *field, int32_t *out);
tarvos_status tarvos_get_date(const char *field, char *out, size_t size);

/* Per thread.  The tag the thread's next deduction rows carry into the queue
 * (the loan's place in the host's run, say); 0 until set. */
tarvos_status tarvos_set_loan_tag(int64_t tag);

/* ---- The world the stand-ins read: settings, switches, balances, ledger - */

typedef struct tarvos_world tarvos_world;

/* Any thread.  A world on the payroll database: a SQLite file (opened read
 * only and without blocking; it must be an existing regular file, a SQLite
 * database: a FIFO, a device or a folder, even one put at the path while it
 * opens, is refused) or a
 * postgresql:// URI (libpq reads it, and the PG* variables fill what it
 * leaves out).  The world holds one connection.  A database that cannot be
 * opened, or is none, is refused at once with one line that names it (a URI
 * with its password masked). */
tarvos_status tarvos_world_open(const char *database, tarvos_world **out);

/* Any thread.  An empty world of the host's own, in memory, to be filled with
 * the add functions; with has_ledger_table 0 it has no ledger table, so the
 * module's ledger query is rejected and its message box shown. */
tarvos_status tarvos_world_new(int has_ledger_table, tarvos_world **out);

/* One thread at a time per world.  Rows of a world of the host's own; keys
 * match with trailing blanks and letter case ignored.  A second setting,
 * switch or balance for the same key is refused (TARVOS_ERROR_WORLD). */
tarvos_status tarvos_world_add_setting(tarvos_world *world, const char *concept_code, const char *name,
                                       const char *value);
tarvos_status tarvos_world_add_switch(tarvos_world *world, const char *name, const char *value);
tarvos_status tarvos_world_add_balance(tarvos_world *world, const char *concept_code, const char *loan, double balance);
tarvos_status tarvos_world_add_ledger_row(tarvos_world *world, const char *employee, const char *loan,
                                          const char *iso_date, double amount, double discount, const char *reference);
/* Removes every row added, for the next loan. */
tarvos_status tarvos_world_clear(tarvos_world *world);

/* Any thread.  Closes the world; NULL is ignored (TARVOS_OK).  A world
 * bound to another thread is left as it is (TARVOS_ERROR_ARGUMENT); the
 * calling thread's own is unbound first (TARVOS_ERROR_NESTED inside its
 * tarvos_call).  After anything but TARVOS_OK the world is still the host's
 * to free; after TARVOS_OK it is gone. */
tarvos_status tarvos_world_close(tarvos_world *world);

/* tarvos_world_close without its status: the last error says what it did
 * ("" when the world was freed). */
void tarvos_world_free(tarvos_world *world);

/* Per thread.  The world the calling thread's calls of TARVOS read; NULL
 * unbinds.  A world is bound to one thread at a time. */
tarvos_status tarvos_bind_world(tarvos_world *world);

/* ---- The trace and the message box of the calling thread -------------- */

/* Per thread.  Opens or closes the calling thread's trace: while open, the
 * trace lines of the thread's runs are kept until drained. */
tarvos_status tarvos_trace_open(void);
tarvos_status tarvos_trace_close(void);

/* Per thread.  Hands every trace line kept, in order and without its line
 * end, to `line`, then forgets them. */
typedef void (*tarvos_line_sink)(void *context, const char *line, size_t length);
tarvos_status tarvos_trace_drain(tarvos_line_sink line, void *context);

/* Per thread.  The message box the module shows when the ledger query is
 * rejected: return non-zero to go on, 0 to stop the run.  The clipboard
 * receives the text the module puts there.  Either may be NULL: without a
 * message box every message goes on, without a clipboard the text is dropped.
 * Both must return normally (no longjmp, no exception). */
typedef int (*tarvos_message_box)(void *context, const char *text);
typedef void (*tarvos_clipboard)(void *context, const char *text);
tarvos_status tarvos_set_user_interface(tarvos_message_box message_box, tarvos_clipboard clipboard, void *context);

/* ---- The run --------------------------------------------------------- */

/* Per thread.  Runs `procedure` (the module's TARVOS@F) on the calling
 * thread's records, bound world, trace and message box.  TARVOS_ERROR_FAULT
 * when the world could not answer a look-up of the run (the database failed,
 * a ledger value did not fit its field): the message says which, and the
 * rows it queued are not to be trusted.  TARVOS_ERROR_BAD_LOAN when a
 * deduction came out as no finite amount (an infinite interest, say): the
 * message names its concept and the run queued no row.  TARVOS_ERROR_NESTED
 * from inside a message box or clipboard of the thread's own run.  The rows
 * of one call enter the queue together, after the run. */
tarvos_status tarvos_call(void (*procedure)(void));

/* Per process.  The deduction queue is one for the process: hands every row
 * queued by any thread, in the order queued, to `row`, then empties it.  A
 * host running several threads tells their loans apart by the loan tag. */
typedef void (*tarvos_row_sink)(void *context, const char *concept_code, double amount, int64_t loan_tag);
tarvos_status tarvos_queue_drain(tarvos_row_sink row, void *context);

/* ---- The module ------------------------------------------------------ */

/* The module's one exported procedure, TARVOS in version F. */
typedef void (*tarvos_procedure)(void);

/* Any thread.  Opens the deduction module file `path` (libtarvos.so), checks
 * it as the tarvos command does and hands back its TARVOS@F in `out`, so a
 * host needs neither dlopen nor dlvsym.  The file is opened once, without
 * blocking, and checked on that descriptor before any of its code runs: a
 * regular file, a shared object for this machine that links this library's
 * SONAME and defines TARVOS, a global function, in version F.  Anything else
 * is refused (TARVOS_ERROR_MODULE) with one line that names the file and the
 * reason, in the words of the command's refusal.  The module then stays
 * loaded for the process (there is nothing to close): opening the same file
 * again, by any path, hands back the same procedure. */
tarvos_status tarvos_module_open(const char *path, tarvos_procedure *out);

#ifdef __cplusplus
}
#endif

#endif /* TARVOS_TARVOS_H */
