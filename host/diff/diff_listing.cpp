/*
 * Writes a comparison as text, CSV or JSON to a StagedFile that the caller owns and that must
 * outlive the listing. The constructor writes the opening, change() adds one line as soon as it is
 * called, and totals() ends the output, so the calls must come in that order, with totals() once
 * at the end. No listing keeps the changes it has written.
 */
#include "host/diff/diff_listing.h"

#include <cstdio>

#include "host/output/amount_text.h"
#include "host/output/counted_noun.h"
#include "host/output/csv_writer.h"
#include "host/output/json_values.h"
#include "host/store/field_checks.h"
#include "outside/runtime/quoted_text.h"

namespace host {

namespace {

using outside::readable_text;

class TextListing final : public DiffListing {
 public:
  TextListing(StagedFile& out, const ComparedPeriods& periods) : out_(out) {
    // With a module set, both sides are the same period, so the heading names from_period alone.
    if (periods.module)
      out_.write("TAB_N of period " + quoted_text(periods.from_period) + ", payroll type " +
                 quoted_text(periods.payroll_type) + ", against a dry run with the module " +
                 readable_text(*periods.module));
    else
      out_.write("TAB_N from period " + quoted_text(periods.from_period) + " to period " +
                 quoted_text(periods.to_period) + ", payroll type " + quoted_text(periods.payroll_type));
    if (periods.threshold > 0) out_.write(", changes of at least " + amount_text(periods.threshold));
    out_.write(":\n");
    // The headings pass through line() like the rows, so one format string keeps both aligned.
    line("change", "EMPLEADO", "N_PRESTAMO", "CPTO", "from", "to", "difference");
  }

  // The codes and amounts as a person reads them; the CSV keeps them exact.
  void change(const DeductionChange& c) override {
    line(change_name(c), readable_text(c.employee), readable_text(c.loan), readable_text(c.concept_code),
         amount_for_people(c.from), amount_for_people(c.to), amount_for_people(c.difference()));
  }

  void totals(const ConceptChanges& totals, std::int64_t listed) override {
    // The count covers the lines above, while the totals below also take in changes left out by
    // the threshold; the two need not agree.
    out_.write(counted(listed, "change") + " listed\n\ntotals per concept:\n");
    total_line("CPTO", "from", "to", "difference", "appeared", "disappeared", "changed");
    for (const auto& [code, c] : totals.by_concept()) total(readable_text(code), c);
    total("all", totals.all());
  }

 private:
  void line(const std::string& change, const std::string& employee, const std::string& loan,
            const std::string& concept_code, const std::string& from, const std::string& to,
            const std::string& difference) {
    char text[256];
    // The widths are minimums: a code of 14 characters in a column of 12 is printed whole and
    // moves the rest of its line two places right.
    std::snprintf(text, sizeof text, "  %-11s %-12s %-12s %-6s %16s %16s %16s\n", change.c_str(), employee.c_str(),
                  loan.c_str(), concept_code.c_str(), from.c_str(), to.c_str(), difference.c_str());
    out_.write(text);
  }

  // Totals to the cent, as the liquidation's summary shows them.
  void total(const std::string& code, const ConceptChange& c) {
    // The difference is taken from the unrounded totals, so it may be a cent away from the
    // difference of the two totals printed beside it.
    total_line(code, amount_for_people(c.from_total), amount_for_people(c.to_total),
               amount_for_people(c.to_total - c.from_total), std::to_string(c.appeared), std::to_string(c.disappeared),
               std::to_string(c.changed));
  }

  void total_line(const std::string& code, const std::string& from, const std::string& to,
                  const std::string& difference, const std::string& appeared, const std::string& disappeared,
                  const std::string& changed) {
    char text[256];
    std::snprintf(text, sizeof text, "  %-6s %18s %18s %18s %9s %12s %8s\n", code.c_str(), from.c_str(), to.c_str(),
                  difference.c_str(), appeared.c_str(), disappeared.c_str(), changed.c_str());
    out_.write(text);
  }

  StagedFile& out_;
};

class CsvListing final : public DiffListing {
 public:
  explicit CsvListing(StagedFile& out) : out_(out) {
    out_.write("CHANGE,EMPLEADO,N_PRESTAMO,CPTO,FROM,TO,DIFFERENCE\r\n");
  }

  void change(const DeductionChange& c) override {
    row(change_name(c), c.employee, c.loan, c.concept_code, amount_text(c.from), amount_text(c.to),
        amount_text(c.difference()));
  }

  // The count is not written, and there is no line for all concepts together. Whoever sums a
  // column must set the lines marked "total" apart, or amounts are counted twice. A concept C1
  // going from 100 to 80 gives total,,,C1,100,80,-20.
  void totals(const ConceptChanges& totals, std::int64_t) override {
    for (const auto& [code, c] : totals.by_concept())
      row("total", "", "", code, amount_text(c.from_total), amount_text(c.to_total),
          amount_text(c.to_total - c.from_total));
  }

 private:
  void row(std::string_view change, std::string_view employee, std::string_view loan, std::string_view concept_code,
           const std::string& from, const std::string& to, const std::string& difference) {
    std::string line;
    for (const std::string_view field : {change, employee, loan, concept_code}) {
      append_csv_field(line, field);
      line += ',';
    }
    // The four texts are quoted where needed and each leaves a comma behind it; the amounts, plain
    // numbers or empty, need no quoting.
    line += from + ',' + to + ',' + difference + "\r\n";
    out_.write(line);
  }

  StagedFile& out_;
};

// The object is written as it goes: its opening with the periods, each
// change on a line of its own, and the totals that close it.
class JsonListing final : public DiffListing {
 public:
  JsonListing(StagedFile& out, const ComparedPeriods& periods) : out_(out) {
    // An ordered_json keeps its keys in the order given here, where a plain json would sort them.
    const nlohmann::ordered_json head = {{"from_period", json_text(periods.from_period)},
                                         {"to_period", json_text(periods.to_period)},
                                         {"payroll_type", json_text(periods.payroll_type)},
                                         {"against_module", json_text_or_null(periods.module)},
                                         {"threshold", json_amount(periods.threshold)}};
    const std::string text = head.dump();
    // The closing brace is dropped to leave the object open for the changes: {"a":1} would become
    // {"a":1,"changes":[ here.
    out_.write(text.substr(0, text.size() - 1) + ",\"changes\":[");
  }

  void change(const DeductionChange& c) override {
    const nlohmann::ordered_json change = {{"change", change_name(c)},
                                           {"employee", json_text(c.employee)},
                                           {"loan", json_text(c.loan)},
                                           {"concept_code", json_text(c.concept_code)},
                                           {"from", json_amount(c.from)},
                                           {"to", json_amount(c.to)},
                                           {"difference", json_amount(c.difference())}};
    // The comma goes before each change but the first, since no call knows whether it is the last.
    out_.write((first_ ? "\n" : ",\n") + change.dump());
    first_ = false;
  }

  void totals(const ConceptChanges& totals, std::int64_t listed) override {
    nlohmann::ordered_json by_concept = nlohmann::ordered_json::array();
    for (const auto& [code, c] : totals.by_concept()) {
      nlohmann::ordered_json total = {{"concept_code", json_text(code)}};
      // The amounts and counts join the object that already holds the code, so concept_code stays
      // its first key.
      total.update(total_of(c));
      by_concept.push_back(total);
    }
    const nlohmann::ordered_json tail = {{"listed", listed}, {"totals", by_concept}, {"all", total_of(totals.all())}};
    const std::string text = tail.dump();
    // The tail loses its opening brace, as its keys belong to the object the constructor left
    // open, and its closing brace ends that object. Without changes the array closes at once, as
    // "changes":[], and the JSON stays valid.
    out_.write("],\n" + text.substr(1) + "\n");
  }

 private:
  static nlohmann::ordered_json total_of(const ConceptChange& c) {
    return {{"from_total", json_amount(c.from_total)},
            {"to_total", json_amount(c.to_total)},
            {"difference", json_amount(c.to_total - c.from_total)},
            {"appeared", c.appeared},
            {"disappeared", c.disappeared},
            {"changed", c.changed}};
  }

  StagedFile& out_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<DiffListing> text_listing(StagedFile& out, const ComparedPeriods& periods) {
  return std::make_unique<TextListing>(out, periods);
}

std::unique_ptr<DiffListing> csv_listing(StagedFile& out) { return std::make_unique<CsvListing>(out); }

std::unique_ptr<DiffListing> json_listing(StagedFile& out, const ComparedPeriods& periods) {
  return std::make_unique<JsonListing>(out, periods);
}

}  // namespace host
