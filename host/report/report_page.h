// The page of a period: PeriodFigures as one self-contained HTML page whose
// size is bounded whatever the payroll's (at most a hundred concepts, twenty
// changes, ten runs, ten bars, every payroll text clipped), headed by where
// and when it was made and which releases computed its rows.
#pragma once

#include <string>

#include "host/report/page_origin.h"
#include "host/report/period_figures.h"

namespace host {

// `origin` heads the page: the database, when and by what it was made.
std::string report_page(const PeriodFigures& figures, const PageOrigin& origin);

}  // namespace host
