// What the C interface's tests share: the module opened as a host opens it,
// a loan whose run queues a capital and an interest row, and the rows a
// drain hands over.
#pragma once

#include <tarvos/tarvos.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host_session {

inline tarvos_procedure module_procedure() {
  tarvos_procedure procedure = nullptr;
  return tarvos_module_open(TARVOS_BUILD_DIR "/libtarvos.so", &procedure) == TARVOS_OK ? procedure : nullptr;
}

// The records of loan P1 of employee E1: an installment of 500 under K01
// and interest under I01 at `rate` percent a year, in January 2021.  Its
// world holds the balance of world_rows().
inline void fill_loan(double rate) {
  tarvos_records_clear();
  tarvos_set_text("MSP:EMPLEADO", "E1");
  tarvos_set_text("MSP:N_Prestamo", "P1");
  tarvos_set_date("MSP:F_Inicio", "2020-06-15");
  tarvos_set_int("MSP:Amortizacion", 30);
  tarvos_set_text("MSP:Pag_Interes", "A");
  tarvos_set_real("MSP:I", rate);
  tarvos_set_int("MSP:Per_I", 15);
  tarvos_set_date("MSP:F_Ult_Int", "2021-01-15");
  tarvos_set_real("MSP:Cuota", 500);
  tarvos_set_text("MSP:Tp_Dias", "J");
  tarvos_set_text("CMP:Cpto_K", "K01");
  tarvos_set_text("CMP:Cpto_I", "I01");
  tarvos_set_date("CPR:F_Ini", "2021-01-01");
  tarvos_set_date("CPR:F_Fin", "2021-01-31");
  tarvos_set_real("TNM:Div_Adic", 30);
  tarvos_set_real("TNM:Fac_Adic", 1);
  tarvos_set_real("TNM:Dias_Max", 30);
}

inline void world_rows(tarvos_world* world) { tarvos_world_add_balance(world, "K01", "P1", 10000); }

// The rows of the deduction queue as "CONCEPT=AMOUNT", emptying it.
inline std::vector<std::string> drained_rows() {
  std::vector<std::string> rows;
  tarvos_queue_drain(
      [](void* c, const char* concept_code, double amount, int64_t) {
        static_cast<std::vector<std::string>*>(c)->push_back(std::string(concept_code) + "=" + std::to_string(amount));
      },
      &rows);
  return rows;
}

}  // namespace host_session
