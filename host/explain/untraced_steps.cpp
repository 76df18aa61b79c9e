/*
 * Retraces how a run got from its last traced figures to its rows, using the loan's fields, the
 * recorded look-ups and the trace already cut into items, and writes each step as text. Capital,
 * interest and additional charge are worked through in that order: the limited installment feeds
 * the interest of method N, and the source noted for each amount above 0 is later paired with a
 * row by position. A run without a balance look-up skips these steps and goes straight to the
 * closing lines. The loan, the trace and the rows are read but not changed.
 */
#include "host/explain/untraced_steps.h"

#include <cmath>
#include <cstdlib>

#include "host/output/amount_text.h"
#include "outside/runtime/day_numbers.h"
#include "outside/runtime/decimal_rounding.h"
#include "outside/runtime/quoted_text.h"
#include "outside/runtime/text_ops.h"

namespace host {

std::string officer_amount(double amount) {
  std::string text = amount_for_people(amount);
  std::string digits;
  for (const char c : text)
    if (c != ',') digits += c;
  // The shown text, its commas dropped, is parsed back and compared with the amount: 1,234.50
  // gives 1234.5 again and stays alone, while 0.125 cannot survive two decimals and gets its exact
  // digits. The finite test comes first because a NaN differs even from itself and would otherwise
  // always get the suffix.
  if (std::isfinite(amount) && std::strtod(digits.c_str(), nullptr) != amount)
    text += " (exactly " + amount_text(amount) + ")";
  return text;
}

namespace {

using runtime::is_blank;
using runtime::same_text;

// A figure that is no amount (a rate, a count of days) in its exact digits.
std::string figure(double value) { return amount_text(value); }

std::string quoted(std::string_view text) { return outside::quoted_text(runtime::clip(text)); }

// A value the trace shows and the line that shows it (from 1).
struct Traced {
  std::size_t line = 0;
  double value = 0;
};

// Builds the text of one loan. The steps share installment_, method_ and sources_, which start
// empty and are not reset, so an object serves for one call of text().
class UntracedSteps {
 public:
  explicit UntracedSteps(const SeenLoan& seen) : seen_(seen), msp_(seen.loan.msp), cmp_(seen.loan.cmp) {}

  std::string text() {
    out_ = "  what the trace does not show\n";
    if (seen_.read.balance_lookups().empty()) {
      // Every run that goes past the installment check reads the balance.
      const std::optional<Traced> due = last_traced("PAGAR#");
      say("no installment falls due in this period" +
          (due ? " (trace line " + std::to_string(due->line) + ", PAGAR# 0)" : std::string()) +
          ": the run stops there and deducts nothing");
    } else {
      capital();
      interest();
      additional_charge();
    }
    closing_lines();
    return out_;
  }

 private:
  void say(const std::string& line) { out_ += "    " + line + "\n"; }

  // The last item `label` of the trace from line `from` on (from 1), as a
  // figure; nothing when no line shows it or its value is no number.
  std::optional<Traced> last_traced(std::string_view label, std::size_t from = 1) const {
    // Later matches overwrite earlier ones, so the last figure wins. `from` counts from 1; a 0
    // would wrap round and find nothing.
    std::optional<Traced> found;
    for (std::size_t i = from - 1; i < seen_.trace.size(); ++i) {
      if (!seen_.trace[i]) continue;
      for (const TraceItem& item : *seen_.trace[i]) {
        // Labels are compared whole, so VlrInt$ does not pick up VlrInt$ FINAL. Items whose entry
        // has a moment are passed over: PAGAR# as written before the due test means something else
        // and must not be taken for the result.
        if (item.label != label || item.entry->moment != std::string_view{}) continue;
        char* end = nullptr;
        const double value = std::strtod(item.value.c_str(), &end);
        // The number must fill the whole value, so 12x is refused. The empty value needs its own
        // test, since strtod stops at once at its end and would pass it as 0.
        if (!item.value.empty() && *end == '\0') found = Traced{i + 1, value};
      }
    }
    return found;
  }

  // The balance `lookup` found (0 when none), shown when asked.
  double balance(const BalanceLookup& lookup, bool shown) {
    const std::string key = "concept " + quoted(lookup.concept_code) + " and loan " + quoted(lookup.loan);
    if (shown && lookup.balance)
      say("balance: " + officer_amount(*lookup.balance) + ", the BALANCES row of " + key +
          " (keys match with trailing blanks and case ignored)");
    if (shown && !lookup.balance) say("balance: BALANCES holds no row of " + key + ", so it counts as 0.00");
    return lookup.balance.value_or(0);
  }

  // The ledger rows the statement read, each counted or not, and their sum.
  double ledger_payments() {
    const LookupRecorder& read = seen_.read;
    // Without a statement the payments are 0 and no ledger line is written.
    if (!read.ledger_sql()) return 0;
    say("ledger statement: " + outside::readable_text(*read.ledger_sql()));
    if (read.ledger_rejected()) say("the ledger statement was rejected: the rows the ledger then gave are summed");
    double paid = 0;
    const std::vector<LedgerRow>& rows = read.ledger_read();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const LedgerRow& row = rows[i];
      // The dates come from a separate list matched by position. It may be absent while rows were
      // still read, as after a rejected statement, and the row then shows (none).
      const std::optional<std::string> date =
          seen_.ledger && i < seen_.ledger->size() ? (*seen_.ledger)[i].FECHA : std::nullopt;
      std::string counted = "counted";
      if (is_blank(row.Ref)) counted = "not counted: no reference";
      // This test comes second and overwrites the first reason, so a row with neither reference
      // nor positive amount is reported for its amount.
      if (!(row.Valor > 0)) counted = "not counted: the amount is not above 0";
      // An amount of 100 with a discount of 10 adds 90; a discount above the amount lowers the
      // sum.
      if (counted == "counted") paid += row.Valor - row.Vlr_Desc;
      say("ledger row " + std::to_string(i + 1) + ": date " + date.value_or("(none)") + ", amount " +
          officer_amount(row.Valor) + ", discount " + officer_amount(row.Vlr_Desc) + ", reference " + quoted(row.Ref) +
          ": " + counted);
    }
    if (rows.empty()) say("the ledger statement read no row");
    say("ledger payments: " + officer_amount(paid) +
        ", the amount less the discount of each counted row, added in the order read");
    return paid;
  }

  // The installment, limited by the balance and by the ledger payments.
  void capital() {
    const std::vector<BalanceLookup>& lookups = seen_.read.balance_lookups();
    // The first look-up is the one for capital. It exists because text() calls this step when at
    // least one balance was looked up.
    const double balance_found = balance(lookups.front(), true);
    installment_ = msp_.Cuota;
    if (balance_found < installment_) installment_ = balance_found;
    say("capital installment: MSP:Cuota " + officer_amount(msp_.Cuota) + ", at most the balance " +
        officer_amount(balance_found) + ": " + officer_amount(installment_));
    // The installment is limited by the balance before this return, because period_days_interest
    // still uses it when there is no capital row.
    if (is_blank(cmp_.Cpto_K.view())) {
      say("no capital concept: the ledger is not read and no capital row is written; the installment " +
          officer_amount(installment_) + " stays for the interest");
      return;
    }
    const double paid = ledger_payments();
    // The room is what the balance leaves after this installment. With a balance of 250 and an
    // installment of 100 it is 150: payments of 150 leave the installment at 100, payments of 180
    // cut it to 70, and payments of 300 make it -50, which gives no row.
    const double room = balance_found - installment_;
    if (paid > room) {
      installment_ = balance_found - paid;
      say("capital installment: the ledger payments " + officer_amount(paid) +
          " exceed the balance less the installment, " + officer_amount(room) +
          ", so it is the balance less the payments: " + officer_amount(installment_));
    } else {
      say("capital installment: the ledger payments " + officer_amount(paid) +
          " do not exceed the balance less the installment, " + officer_amount(room) + ", so it stays " +
          officer_amount(installment_));
    }
    appends(installment_ > 0, "capital", "the capital installment above");
  }

  // A step's amount: a row when above 0.
  void appends(bool above_zero, const std::string& what, const std::string& line) {
    // A source is kept just for an amount above 0, in step with the rows, so that sources_ keeps
    // the order in which closing_lines reads it.
    if (above_zero)
      sources_.push_back(line);
    else
      say(what + ": not above 0, so no row");
  }

  void interest() {
    const std::string_view mode = msp_.Pag_Interes.view();
    if (is_blank(cmp_.Cpto_I.view())) return say("interest: no interest concept, so no interest");
    if (!same_text(mode, "A") && !same_text(mode, "V"))
      return say("interest: the interest mode MSP:Pag_Interes " + quoted(mode) +
                 " is neither A nor V (as stored), so no interest");
    const std::optional<Traced> method = method_line();
    if (!method) return say("interest: explain cannot read the interest method from the trace");
    // Both searches start at the line that names the method, so a figure from before the interest
    // calculation cannot be taken for its result.
    const std::optional<Traced> final_interest = last_traced("VlrInt$ FINAL", method->line);
    const std::optional<Traced> interest = last_traced("VlrInt$", method->line);
    // For method F the FINAL line takes precedence over the earlier VlrInt$ lines. When it is
    // absent, the last plain VlrInt$ is used like that of the other methods.
    if (method_ == "F" && final_interest) return traced_interest(*final_interest, "VlrInt$ FINAL");
    // No VlrInt$ after the method line means that no interest was calculated; the limit line is
    // cited when the trace has it.
    if (!interest) {
      const std::optional<Traced> limit = last_traced("CPR:F_Fin + DiasExc#", method->line);
      return say("interest: not due this period, the next interest falls due after the limit" +
                 (limit ? " (trace line " + std::to_string(limit->line) + ")" : std::string()) + ", so no interest");
    }
    // Method N alone goes on calculating after its last traced interest, so its figure cannot be
    // passed on as it stands.
    if (method_ != "N") return traced_interest(*interest, "VlrInt$");
    period_days_interest(*interest);
  }

  // The line naming the interest method, and the method as the run chose it.
  std::optional<Traced> method_line() {
    for (std::size_t i = 0; i < seen_.trace.size(); ++i) {
      if (!seen_.trace[i]) continue;
      for (const TraceItem& item : *seen_.trace[i]) {
        if (item.label != "LOC:TpCalcInt") continue;
        method_ = runtime::upper(runtime::clip(item.value));
        // The first line naming the method counts, unlike in last_traced. Just the line number is
        // used by the caller; the 0 is no figure.
        return Traced{i + 1, 0};
      }
    }
    return std::nullopt;
  }

  // The interest as the trace shows it last: deducted when above 0.
  void traced_interest(const Traced& interest, const std::string& label) {
    const std::string line = "trace line " + std::to_string(interest.line);
    say("interest: " + label + " " + officer_amount(interest.value) + " of " + line +
        ", deducted when above 0 (never below 0)");
    appends(interest.value > 0, "interest", line + " (" + label + ")");
  }

  // Method N: after its last line the installment is capped by the interest
  // base plus the interest, and mode "V" lowers the interest by the interest
  // on what the installment repays beyond it.
  void period_days_interest(const Traced& traced) {
    // The base is sought from the line of the interest onwards, so that the two belong to the same
    // calculation; the day counts may stand anywhere in the trace.
    const std::optional<Traced> base = last_traced("SldTtl$", traced.line);
    const std::optional<Traced> year = last_traced("DiaAno$");
    const std::optional<Traced> days = last_traced("DiaInt$");
    if (!base || !year || !days) return say("interest: explain cannot read the interest base from the trace");
    double interest = traced.value;
    double installment = installment_;
    // With a base of 1000, interest of 20 and an installment of 1100, the cap gives 1020. The
    // local copy is changed, so installment_ keeps the limited capital installment.
    if (base->value + interest < installment) installment = base->value + interest;
    say("interest: the installment " + officer_amount(installment_) + ", at most the interest base " +
        officer_amount(base->value) + " plus the interest " + officer_amount(interest) + " (trace line " +
        std::to_string(traced.line) + "): " + officer_amount(installment));
    std::string line = "trace line " + std::to_string(traced.line) + " (VlrInt$)";
    if (same_text(msp_.Pag_Interes.view(), "V") && installment > 0) {
      // With MSP:I 24, DiaAno$ 360 and DiaInt$ 15 the rate is 0.01. An installment of 1020 and
      // interest of 20 then give 20 - round(1000 x 0.01) = 10. An installment below the interest
      // makes the difference negative and raises the interest instead.
      const double rate = msp_.I / 100 / year->value * days->value;
      const double lowered = interest - runtime::round_to_whole((installment - interest) * rate);
      say("interest, mode V: the interest " + officer_amount(interest) + " less round((the installment " +
          officer_amount(installment) + " - the interest " + officer_amount(interest) +
          ") x PrcInt$), PrcInt$ being MSP:I " + figure(msp_.I) + " / 100 / DiaAno$ " + figure(year->value) +
          " x DiaInt$ " + figure(days->value) + ": " + officer_amount(lowered));
      interest = lowered;
      line = "the interest of mode V above";
    }
    appends(interest > 0, "interest", line);
  }

  // The days the period counts: both ends, at most the payroll type's maximum.
  std::int32_t period_days() const {
    const std::int64_t days = runtime::day_number(seen_.period.F_Fin) - runtime::day_number(seen_.period.F_Ini) + 1;
    std::int32_t counted = runtime::truncate_to_int32(static_cast<double>(days));
    // Days 1 to 31 count as 31, and a maximum of 30 makes them 30. The maximum is compared with
    // its fraction and truncated afterwards, so 30.5 also gives 30.
    if (seen_.payroll_type.Dias_Max < counted) counted = runtime::truncate_to_int32(seen_.payroll_type.Dias_Max);
    return counted;
  }

  // The conditions are tested one by one and the first that fails is the reason shown; a charge is
  // calculated once all of them hold.
  void additional_charge() {
    const TNMRecord& tnm = seen_.payroll_type;
    if (is_blank(cmp_.Cpto_Adic.view())) return say("additional charge: no additional-charge concept, so no charge");
    if (!(msp_.Prc_Adic > 0))
      return say("additional charge: MSP:Prc_Adic " + figure(msp_.Prc_Adic) + " is not above 0, so no charge");
    // The base must be strictly above the minimum: an equal one gives no charge.
    if (cmp_.Vlr_Min_Adic >= msp_.Vlr_Base)
      return say("additional charge: MSP:Vlr_Base " + officer_amount(msp_.Vlr_Base) +
                 " does not exceed CMP:Vlr_Min_Adic " + officer_amount(cmp_.Vlr_Min_Adic) + ", so no charge");
    const std::vector<BalanceLookup>& lookups = seen_.read.balance_lookups();
    // The last look-up is used here, where capital takes the first. Its key is not shown.
    const double balance_found = balance(lookups.back(), false);
    if (!(balance_found > 0))
      return say("additional charge: the balance " + officer_amount(balance_found) + " is not above 0, so no charge");
    // Keeps the division below from dividing by zero.
    if (tnm.Div_Adic == 0) return say("additional charge: TNM:Div_Adic is 0, so no charge");
    const std::int32_t days = period_days();
    // With 1 percent, a base of 1,000,000, 15 days, a factor of 2 and a divisor of 3, this is
    // 10,000 x 15 x 2 / 3000 = 100.
    const double charge = msp_.Prc_Adic / 100 * msp_.Vlr_Base * days * tnm.Fac_Adic / (tnm.Div_Adic * 1000);
    say("additional charge: MSP:Prc_Adic " + figure(msp_.Prc_Adic) + " / 100 x MSP:Vlr_Base " +
        officer_amount(msp_.Vlr_Base) + " x DiaPrd# " + std::to_string(days) + " x TNM:Fac_Adic " +
        figure(tnm.Fac_Adic) + " / (TNM:Div_Adic " + figure(tnm.Div_Adic) + " x 1000): " + officer_amount(charge));
    say("(DiaPrd#: the period's days, CPR:F_Ini to CPR:F_Fin both counted, at most TNM:Dias_Max " +
        figure(tnm.Dias_Max) + ")");
    appends(charge > 0, "additional charge", "the additional charge above");
  }

  // Each row, its amount to the cent (and exactly where it has a fraction
  // the cents do not show), and the line that gives it.
  void closing_lines() {
    const std::vector<TAB_NEntry>& rows = seen_.rows;
    if (rows.empty()) {
      out_ += "  no row\n";
      return;
    }
    out_ += "  the rows and the line that gives each amount\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
      say("row " + std::to_string(i + 1) + "  " + outside::readable_text(rows[i].Cpto.view()) + "  " +
          officer_amount(rows[i].Valor) + " — " +
          (sources_.size() == rows.size() ? sources_[i] : std::string("as the run appended it")));
  }

  // These references point into the caller's data, so the object must not outlive it;
  // untraced_steps uses a temporary that ends with the call.
  const SeenLoan& seen_;
  const MSPRecord& msp_;
  const CMPRecord& cmp_;
  std::string out_;
  double installment_ = 0;            // the capital installment once limited
  std::string method_;                // the interest method, clipped and upper-cased
  std::vector<std::string> sources_;  // the line that gives each row's amount, in row order
};

}  // namespace

std::string untraced_steps(const SeenLoan& seen) { return UntracedSteps(seen).text(); }

}  // namespace host
