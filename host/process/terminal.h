// Standard error shared by the progress bar, the officer's prompts and the
// messages of a run: whoever writes there holds the lock, and clears the
// progress bar's line first.
#pragma once

#include <mutex>

namespace host {

std::mutex& terminal_lock();

// True when standard error is a terminal (the bar and prompts are shown).
bool stderr_is_terminal();
// True when the officer can answer: standard input and error are terminals.
bool officer_present();

// Clears the progress bar's line, if one is drawn; with terminal_lock() held.
void clear_progress_line();
void note_progress_line_drawn();

}  // namespace host
