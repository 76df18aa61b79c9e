// The record a committed liquidation leaves in TARVOS_RUNS, made from its
// scope, its summary, the module loaded and the loans it skipped at the
// moment of the commit.
#pragma once

#include "host/liquidation/liquidation_summary.h"
#include "host/store/payroll_store.h"
#include "host/store/run_record.h"

namespace host {

// `skipped` in the order the run met them; a loan met twice (MSP holds it
// twice) is one skipped loan with each of its reasons once.
RunRecord run_record_of(const RunScope& scope, const LiquidationSummary& summary, unsigned threads,
                        const std::vector<SkippedLoan>& skipped);

// The totals of every concept as a JSON object, {"K01":1500,"I01":99.5}:
// whole amounts without a fraction, others in digits that read back as the
// same double; a total that is not a finite number as null.  A code that is
// not UTF-8 is written with each byte that is not part of a UTF-8 character
// as \xNN (stray_bytes_escaped()): {"K\\xc9":1500}.
std::string totals_json(const LiquidationSummary& summary);

}  // namespace host
