// libpq's messages folded into the one line a message of the command holds:
// the primary message first, the rest joined by "; ", libpq's labels and
// the caret under a statement left out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "outside/engines/postgres/errors.h"
#include "printed_name.h"

namespace {

struct FoldCase {
  const char* name;
  const char* libpq_text;
  const char* folded;
};

void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class FoldedMessage : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldedMessage, IsOneLine) {
  EXPECT_EQ(outside::folded_message(GetParam().libpq_text), GetParam().folded) << GetParam().libpq_text;
}

INSTANTIATE_TEST_SUITE_P(
    Libpq, FoldedMessage,
    testing::Values(
        FoldCase{"backend terminated",
                 "FATAL:  terminating connection due to administrator command\n"
                 "server closed the connection unexpectedly\n"
                 "\tThis probably means the server terminated abnormally\n"
                 "\tbefore or while processing the request.\n",
                 "terminating connection due to administrator command; server closed the connection unexpectedly; "
                 "This probably means the server terminated abnormally before or while processing the request."},
        FoldCase{"error with detail and hint",
                 "ERROR:  duplicate key value violates unique constraint \"msp_pkey\"\n"
                 "DETAIL:  Key (empleado)=(E1) already exists.\nHINT:  Drop the row first.\n",
                 "duplicate key value violates unique constraint \"msp_pkey\"; Key (empleado)=(E1) already exists.; "
                 "Drop the row first."},
        FoldCase{"caret under the statement",
                 "ERROR:  column \"x\" does not exist\nLINE 1: SELECT x FROM LIB\n               ^\n",
                 "column \"x\" does not exist; LINE 1: SELECT x FROM LIB"},
        FoldCase{"server not reached",
                 "connection to server on socket \"/none/.s.PGSQL.5432\" failed: No such file or directory\n"
                 "\tIs the server running locally and accepting connections on that socket?\n",
                 "connection to server on socket \"/none/.s.PGSQL.5432\" failed: No such file or directory; "
                 "Is the server running locally and accepting connections on that socket?"},
        FoldCase{"repeated line", "no connection to the server\nno connection to the server\n",
                 "no connection to the server"},
        FoldCase{"blank lines and carriage returns", "\r\n  WARNING:  the disk is slow \r\n\n", "the disk is slow"},
        FoldCase{"nothing", "", ""}),
    test_support::PrintedName());

}  // namespace
