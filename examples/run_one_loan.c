/* A payroll host in C: runs one loan through the deduction module with the
 * C interface of <tarvos/tarvos.h>.
 *
 *   run_one_loan MODULE < LOAN
 *
 * LOAN holds one line per value, its parts separated by TABs:
 *
 *   text|real|int|date  FIELD  VALUE           a field of MSP, CMP, CPR or TNM
 *   setting  CONCEPT  NAME  VALUE
 *   switch   NAME  VALUE
 *   balance  CONCEPT  LOAN  AMOUNT
 *   ledger   EMPLEADO  N_PRESTAMO  FECHA  VALOR  VLR_DESC  REF
 *   no-ledger                                  the payroll has no ledger table
 *
 * It prints one line per result, TAB-separated: "row CONCEPT AMOUNT" for
 * every deduction row, "trace LINE", "message TEXT" for every message the
 * module showed (every one goes on), "clipboard TEXT", and the loan fields
 * the run filled: "msp F_Ult_Dscto DATE", "msp F_Ult_Int DATE", "msp Per_I N".
 * Exit status 1 when anything failed, with the interface's message. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tarvos/tarvos.h>

enum { most_lines = 4096, most_parts = 7 };

struct loan_line {
  char *part[most_parts];
  int parts;
};

static int failed(const char *what) {
  fprintf(stderr, "run_one_loan: %s: %s\n", what, tarvos_last_error());
  return 1;
}

/* Splits a line (its line end removed) at TABs, in place. */
static void split(char *text, struct loan_line *line) {
  line->parts = 0;
  text[strcspn(text, "\n")] = '\0';
  while (line->parts < most_parts) {
    line->part[line->parts++] = text;
    char *tab = strchr(text, '\t');
    if (tab == NULL) break;
    *tab = '\0';
    text = tab + 1;
  }
}

static int is(const struct loan_line *line, const char *kind, int parts) {
  return strcmp(line->part[0], kind) == 0 && line->parts == parts;
}

static tarvos_status store(tarvos_world *world, const struct loan_line *l) {
  char *const *p = l->part;
  if (is(l, "text", 3)) return tarvos_set_text(p[1], p[2]);
  if (is(l, "real", 3)) return tarvos_set_real(p[1], strtod(p[2], NULL));
  if (is(l, "int", 3)) return tarvos_set_int(p[1], (int32_t)strtol(p[2], NULL, 10));
  if (is(l, "date", 3)) return tarvos_set_date(p[1], p[2]);
  if (is(l, "setting", 4)) return tarvos_world_add_setting(world, p[1], p[2], p[3]);
  if (is(l, "switch", 3)) return tarvos_world_add_switch(world, p[1], p[2]);
  if (is(l, "balance", 4)) return tarvos_world_add_balance(world, p[1], p[2], strtod(p[3], NULL));
  if (is(l, "ledger", 7))
    return tarvos_world_add_ledger_row(world, p[1], p[2], p[3], strtod(p[4], NULL), strtod(p[5], NULL), p[6]);
  if (is(l, "no-ledger", 1)) return TARVOS_OK;
  fprintf(stderr, "run_one_loan: cannot read the line starting \"%s\"\n", p[0]);
  return TARVOS_ERROR_ARGUMENT;
}

static int go_on(void *context, const char *text) {
  (void)context;
  printf("message\t%s\n", text);
  return 1;
}

static void clipboard(void *context, const char *text) {
  (void)context;
  printf("clipboard\t%s\n", text);
}

static void trace_line(void *context, const char *line, size_t length) {
  (void)context;
  printf("trace\t%.*s\n", (int)length, line);
}

static void deduction_row(void *context, const char *concept_code, double amount, int64_t loan_tag) {
  (void)context;
  (void)loan_tag;
  printf("row\t%s\t%.17g\n", concept_code, amount);
}

static int print_loan_fields(void) {
  char date[11];
  int32_t per_i = 0;
  if (tarvos_get_date("MSP:F_Ult_Dscto", date, sizeof date) != TARVOS_OK) return failed("MSP:F_Ult_Dscto");
  printf("msp\tF_Ult_Dscto\t%s\n", date);
  if (tarvos_get_date("MSP:F_Ult_Int", date, sizeof date) != TARVOS_OK) return failed("MSP:F_Ult_Int");
  printf("msp\tF_Ult_Int\t%s\n", date);
  if (tarvos_get_int("MSP:Per_I", &per_i) != TARVOS_OK) return failed("MSP:Per_I");
  printf("msp\tPer_I\t%d\n", (int)per_i);
  return 0;
}

static int run(tarvos_procedure procedure, struct loan_line *lines, int count) {
  int has_ledger_table = 1;
  for (int i = 0; i < count; ++i)
    if (is(&lines[i], "no-ledger", 1)) has_ledger_table = 0;

  tarvos_world *world = NULL;
  if (tarvos_world_new(has_ledger_table, &world) != TARVOS_OK) return failed("the world");
  int status = 1;
  if (tarvos_bind_world(world) != TARVOS_OK || tarvos_records_clear() != TARVOS_OK) {
    failed("the thread");
    goto done;
  }
  for (int i = 0; i < count; ++i)
    if (store(world, &lines[i]) != TARVOS_OK) {
      failed(lines[i].part[1] ? lines[i].part[1] : lines[i].part[0]);
      goto done;
    }
  tarvos_trace_open();
  tarvos_set_user_interface(go_on, clipboard, NULL);
  if (tarvos_call(procedure) != TARVOS_OK) {
    failed("TARVOS");
    goto done;
  }
  tarvos_queue_drain(deduction_row, NULL);
  tarvos_trace_drain(trace_line, NULL);
  status = print_loan_fields();
done:
  tarvos_bind_world(NULL);
  tarvos_world_free(world);
  return status;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: run_one_loan MODULE < LOAN\n");
    return 2;
  }
  tarvos_procedure procedure = NULL;
  if (tarvos_module_open(argv[1], &procedure) != TARVOS_OK) return failed("the module");

  static char text[most_lines][2048];
  static struct loan_line lines[most_lines];
  int count = 0;
  while (count < most_lines && fgets(text[count], sizeof text[count], stdin) != NULL) {
    if (text[count][0] == '\n') continue;
    split(text[count], &lines[count]);
    ++count;
  }
  return run(procedure, lines, count);
}
