// Ledger payments sum: the amounts the loan ledger already records against
// this employee's loan, so that the installment never takes more than the
// balance leaves once they are counted.
#include <string>

#include "outside/dictionary.h"
#include "outside/functions.h"
#include "outside/runtime/text_ops.h"
#include "outside/user_interface.h"
#include "run/routines.h"

void ledger_payments_sum(WorkingState& Loc) {
  const MSPRecord& MSP = dictionary::MSP();
  const LIBRecord& LIB = dictionary::LIB();

  // The employee code and the loan number reach the statement only as
  // complete SQL literals, so no value can change what the statement does.
  std::string sql = "Select * from LIB  WHERE  LIB.EMPLEADO = ";
  sql += functions::FNSQLFMT(MSP.EMPLEADO.view());
  sql += " AND ";
  sql += " LIB.N_PRESTAMO = ";
  sql += functions::FNSQLFMT(MSP.N_Prestamo.view());
  sql += " ORDER BY LIB.FECHA";
  Loc.Sql = sql;

  const std::string_view statement = runtime::clip(Loc.Sql.view());
  dictionary::send_LIB(statement);

  // A rejected statement is shown to the user, who may end the program; one
  // who goes on gets the statement on the clipboard.  Either way the rows the
  // file then delivers are summed.
  const std::string_view error = dictionary::runtime_error_text();
  if (!error.empty()) {
    std::string message(error);
    message += " LIB  ";
    message += dictionary::LIB_file_error();
    if (runtime::message_goes_on(message)) runtime::put_on_clipboard(statement);
  }

  while (dictionary::next_LIB() == 0) {
    if (!runtime::is_blank(LIB.Ref.view()) && LIB.Valor > 0) Loc.Pagado += LIB.Valor - LIB.Vlr_Desc;
  }
}
