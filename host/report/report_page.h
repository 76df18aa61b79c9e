// The page of a period: PeriodFigures as one self-contained HTML page whose
// size is bounded whatever the payroll's (at most a hundred concepts, twenty
// changes, ten runs, ten bars, every payroll text clipped).
#pragma once

#include <string>

#include "host/report/period_figures.h"

namespace host {

std::string report_page(const PeriodFigures& figures);

}  // namespace host
