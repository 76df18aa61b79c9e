// The exit statuses of `tarvos liquidate` that a script tells apart (besides
// 128 + the signal that stopped a run): whether the payroll changed, and
// whether everything asked for was written.
#pragma once

namespace host::exit_status {

constexpr int liquidated = 0;        // TAB_N holds the new rows; the CSV, if asked for, too
constexpr int nothing_written = 1;   // TAB_N keeps its previous rows
constexpr int command_line = 2;      // an option or path refused before anything was read
constexpr int rows_without_csv = 3;  // TAB_N holds the new rows, but the CSV could not be written (no dry run)

}  // namespace host::exit_status
