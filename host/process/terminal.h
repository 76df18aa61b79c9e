// Standard error shared by the progress bar, the officer's prompts and the
// messages of a run: whoever writes there holds the lock, and clears the
// progress bar's line first.
#pragma once

#include <mutex>
#include <string>

namespace host {

std::mutex& terminal_lock();

// True when standard error is a terminal (the bar and prompts are shown).
bool stderr_is_terminal();
// True when the officer can answer: standard input and error are terminals.
bool officer_present();

// Draws `line` over the progress bar's line, and clears that line, if one is
// drawn; with terminal_lock() held.  On a terminal that takes no escape
// sequences (TERM unset or "dumb") the rest of the line is blanked with
// spaces instead of the sequence that erases it.
void draw_progress_line(const std::string& line);
void clear_progress_line();

}  // namespace host
