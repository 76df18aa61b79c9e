// Cursor sharing for the ledger statement: the module sends, loan after
// loan, the same text but for its string literals (the loan's codes).  A text
// of a shape this recogniser fully understands is split into its
// literal-free text, each literal replaced by a numbered parameter, and the
// literals' values, so that an engine can keep one prepared statement per
// literal-free text and bind the values.  Anything else (comments, quoted
// identifiers, parameters of its own, escape or dollar quoting, several
// statements) is not recognised and is prepared as it stands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace outside {

// How an engine writes the n-th parameter: ?n on SQLite, $n on PostgreSQL.
enum class ParameterStyle { question_numbered, dollar_numbered };

struct LiteralFreeStatement {
  std::string text;                   // the statement, each literal a parameter
  std::vector<std::string> literals;  // the literals' values, '' read as '
};

// The statement without its literals, or nothing when `sql` is not of the
// plain shape: printable ASCII, blanks, tabs and line ends outside literals;
// no comment, no other quote kind, no parameter, no colon, no backslash, no
// ';' but one at the end; literals in plain single quotes with '' for a
// quote, after a blank, '(', ',', a comparison or '|' (not E'', X'', N'',
// U&'') and not followed by another literal (which PostgreSQL would join
// to it).
std::optional<LiteralFreeStatement> take_out_literals(std::string_view sql, ParameterStyle style);
// The same into `out`, whose buffers are reused (a connection recognises a
// statement for every loan); false when `sql` is not of the plain shape,
// `out` then holding nothing of use.  The module's own statement is known
// by its fixed text around the two literals before any general reading.
bool take_out_literals(std::string_view sql, ParameterStyle style, LiteralFreeStatement& out);

// The order in which an engine gives the module's ledger statement's rows
// (tarvos(5)): undated rows first (NULL, then an empty text), then by FECHA,
// and rows of one FECHA in the order LIB stores them (SQLite's rowid;
// PostgreSQL's tableoid, then ctid).  Its ORDER BY LIB.FECHA leaves the
// engines to differ: PostgreSQL puts NULL last, and both give rows of one
// FECHA in the plan's order.
enum class LedgerOrder {
  as_sent,        // no LIB the catalog knows: the text as the module sent it
  by_date,        // LIB stores no order (a view): rows of one FECHA in the server's order
  by_date_stored  // rows of one FECHA in the order LIB stores them
};

// The module's ledger statement, its two literals taken out in `style`.
std::string module_ledger_text(ParameterStyle style);

// `sql` with its rows in `order` on the engine whose parameters are of
// `style`, when it is the module's ledger statement, with its literals or
// taken out in `style`; any other text as it stands.
std::string in_ledger_order(std::string_view sql, ParameterStyle style, LedgerOrder order);

}  // namespace outside
