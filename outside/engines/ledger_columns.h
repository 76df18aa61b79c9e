// Where the ledger statement's rows hold the three fields a run reads.  The
// row is read by column name, whatever the order of the columns the
// statement selects; a name given twice is read from its last column, and a
// column that is missing reads as 0 or empty text.
#pragma once

#include <strings.h>

namespace outside {

struct LedgerColumns {
  int valor = -1, vlr_desc = -1, ref = -1;

  // Takes column `index`, named `name`, if it is one of the three.
  void see(int index, const char* name) {
    if (strcasecmp(name, "VALOR") == 0)
      valor = index;
    else if (strcasecmp(name, "VLR_DESC") == 0)
      vlr_desc = index;
    else if (strcasecmp(name, "REF") == 0)
      ref = index;
  }
};

}  // namespace outside
