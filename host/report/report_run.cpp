#include "host/report/report_run.h"

#include <cstdio>

#include "host/diff/recorded_liquidation.h"
#include "host/output/output_file.h"
#include "host/output/output_paths.h"
#include "host/report/page_origin.h"
#include "host/report/report_page.h"
#include "host/store/factory/engine_factory.h"
#include "host/store/merging_concept_codes.h"

namespace host {

void run_report(const ReportRequest& request) {
  check_output_path(request.database, "-o", "the page", request.output_path);
  const auto reader = open_result_reader(request.database);
  if (!request.allow_empty) {
    reader->period(request.period_id);
    reader->require_payroll_type(request.payroll_type);
    require_recorded_liquidation(*reader, request.period_id, request.payroll_type,
                                 "--allow-empty writes its page all the same");
  }
  const PeriodFigures figures = gather_period_figures(*reader, request.period_id, request.payroll_type);
  // Read last, as the concept sets are: a CMP that cannot be read leaves the
  // page without its concept sets (it says so) and this warning unsaid.
  try {
    MergingConceptCodes codes;
    for (const std::string& code : reader->concept_codes()) codes.add(code);
    for (const std::string& warning : codes.warnings()) std::fprintf(stderr, "tarvos: %s\n", warning.c_str());
  } catch (const StoreError&) {
  }
  OutputFile out(request.output_path);
  out.staged().write(report_page(figures, page_origin(request.database)));
  out.publish();
}

}  // namespace host
