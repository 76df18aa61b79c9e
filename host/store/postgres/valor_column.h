// TAB_N.VALOR on PostgreSQL: its type by the catalog (through any domains
// to the type they stand on) and how the amounts go into it.  A run writes
// every amount to the bit or is refused before it writes anything: a
// double precision VALOR holds every amount as it is, a numeric one
// without precision or scale holds the shortest decimal of each exactly
// (and gives back the same double), and a real, an integer, a money or a
// numeric(p,s) VALOR would round them, which is refused by its name.  Any
// other type (text, say) takes the amount as the server's cast writes it,
// and the read-back before the commit finds whether it kept the bits.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>

namespace host {

struct ValorColumn {
  enum class Holds {
    every_double,        // double precision: the amounts go as binary float8
    every_decimal,       // numeric without precision or scale: as exact decimal text
    rounded_amounts,     // refused
    what_the_cast_gives  // any other: as binary float8, cast by the server
  };
  std::string type;  // as the catalog writes it: "numeric(12,2)", a domain's name
  Holds holds = Holds::what_the_cast_gives;
};

// Nothing when TAB_N or its VALOR is missing.
std::optional<ValorColumn> tab_n_valor_column(PGconn* connection);

// StoreError "TAB_N.VALOR is numeric(12,2), which cannot hold every amount
// to the bit; make it double precision" when VALOR rounds the amounts.
void check_tab_n_valor_column(PGconn* connection);

}  // namespace host
