#include "outside/engines/literal_free_statement.h"

#include <cstddef>

namespace outside {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What may stand right before a literal: a blank, an opening parenthesis, a
// comma or a comparison or concatenation sign.  A letter (E'', X'', N''), a
// digit or U& makes it another kind of literal, which is left alone.
bool may_precede_literal(char c) {
  switch (c) {
    case '(':
    case ',':
    case '=':
    case '<':
    case '>':
    case '|': return true;
    default: return is_blank(c);
  }
}

// A character that may stand outside a literal in a recognised text.
bool is_plain_char(char c) {
  if (is_blank(c)) return true;
  if (c < 0x21 || c > 0x7e) return false;
  switch (c) {
    case '"':  // quoted identifiers
    case '`':
    case '[':
    case ']':
    case '?':  // parameters
    case '$':
    case ':':
    case '@':
    case '\\':
    case '#': return false;
    default: return true;
  }
}

// Reads the literal that opens at sql[at] (a quote); its value appended to
// `value`, the position after its closing quote returned, or npos when it
// never closes.
std::size_t read_literal(std::string_view sql, std::size_t at, std::string& value) {
  for (std::size_t i = at + 1; i < sql.size(); ++i) {
    if (sql[i] == '\0') return std::string_view::npos;
    if (sql[i] != '\'') {
      value += sql[i];
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == '\'') {
      value += '\'';
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

void append_parameter(std::string& text, std::size_t number, ParameterStyle style) {
  text += style == ParameterStyle::question_numbered ? '?' : '$';
  text += std::to_string(number);
}

// The module's ledger statement around its two literals, as
// run/ledger_payments_sum.cpp writes it.
constexpr std::string_view module_before_employee = "Select * from LIB  WHERE  LIB.EMPLEADO = ";
constexpr std::string_view module_before_loan = " AND  LIB.N_PRESTAMO = ";
constexpr std::string_view module_after_loan = " ORDER BY LIB.FECHA";

void append_module_text(std::string& text, ParameterStyle style) {
  text += module_before_employee;
  append_parameter(text, 1, style);
  text += module_before_loan;
  append_parameter(text, 2, style);
  text += module_after_loan;
}

// Reads the literal that opens `sql` at `at` right after `before`, into
// `value`; the position after it, or npos when the text differs there.
std::size_t read_literal_after(std::string_view sql, std::size_t at, std::string_view before, std::string& value) {
  if (sql.compare(at, before.size(), before) != 0) return std::string_view::npos;
  at += before.size();
  if (at >= sql.size() || sql[at] != '\'') return std::string_view::npos;
  value.clear();
  return read_literal(sql, at, value);
}

// The module's own statement, whatever its two literals hold: the general
// reading below gives the same text and literals for it, at the cost of a
// look at every character.
bool take_out_module_literals(std::string_view sql, ParameterStyle style, LiteralFreeStatement& out) {
  out.literals.resize(2);
  std::size_t at = read_literal_after(sql, 0, module_before_employee, out.literals[0]);
  if (at == std::string_view::npos) return false;
  at = read_literal_after(sql, at, module_before_loan, out.literals[1]);
  if (at == std::string_view::npos || sql.substr(at) != module_after_loan) return false;
  out.text.clear();
  append_module_text(out.text, style);
  return true;
}

}  // namespace

bool take_out_literals(std::string_view sql, ParameterStyle style, LiteralFreeStatement& out) {
  if (take_out_module_literals(sql, style, out)) return true;
  out.text.clear();
  out.text.reserve(sql.size());
  out.literals.clear();
  for (std::size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'') {
      if (i > 0 && !may_precede_literal(sql[i - 1])) return false;
      std::string& value = out.literals.emplace_back();
      const std::size_t end = read_literal(sql, i, value);
      if (end == std::string_view::npos) return false;
      std::size_t next = end;
      while (next < sql.size() && is_blank(sql[next])) ++next;
      if (next < sql.size() && sql[next] == '\'') return false;
      append_parameter(out.text, out.literals.size(), style);
      i = end;
      continue;
    }
    if (c == ';') {
      for (std::size_t rest = i + 1; rest < sql.size(); ++rest)
        if (!is_blank(sql[rest])) return false;
    } else if (!is_plain_char(c)) {
      return false;
    } else if (i + 1 < sql.size() && ((c == '-' && sql[i + 1] == '-') || (c == '/' && sql[i + 1] == '*'))) {
      return false;  // a comment
    }
    out.text += c;
    ++i;
  }
  return !out.literals.empty();
}

std::optional<LiteralFreeStatement> take_out_literals(std::string_view sql, ParameterStyle style) {
  LiteralFreeStatement out;
  if (!take_out_literals(sql, style, out)) return std::nullopt;
  return out;
}

std::string module_ledger_text(ParameterStyle style) {
  std::string text;
  append_module_text(text, style);
  return text;
}

// The statement ends in ORDER BY LIB.FECHA, to which the order's other keys
// are appended.  SQLite already puts NULL first and an empty text before any
// date; so does PostgreSQL under NULLS FIRST, an empty text coming first in
// any collation.  LIB.tableoid orders the tables of an inherited or
// partitioned LIB, LIB.ctid the rows of one table.
std::string in_ledger_order(std::string_view sql, ParameterStyle style, LedgerOrder order) {
  std::string text(sql);
  if (order == LedgerOrder::as_sent) return text;
  const std::string module_text = module_ledger_text(style);
  if (sql != module_text) {
    const std::optional<LiteralFreeStatement> shape = take_out_literals(sql, style);
    if (!shape || shape->text != module_text) return text;
  }
  const bool stored = order == LedgerOrder::by_date_stored;
  if (style == ParameterStyle::question_numbered)
    text += stored ? ", LIB.rowid" : "";
  else
    text += stored ? " NULLS FIRST, LIB.tableoid, LIB.ctid" : " NULLS FIRST";
  return text;
}

}  // namespace outside
