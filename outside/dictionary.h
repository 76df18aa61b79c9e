// The payroll dictionary's records, files and deduction queue, as the
// deduction module sees them.  Every record buffer, file and access object is
// the calling thread's own; the queue GLO:TAB_N is one for the process.
#pragma once

#include <string_view>

#include "outside/records/records.h"

namespace dictionary {

// The calling thread's record buffers.
MSPRecord& MSP();
CMPRecord& CMP();
CPRRecord& CPR();
TNMRecord& TNM();
LIBRecord& LIB();
RRURecord& RRU();

// Appends the RRU record, its trailing blanks removed, to the thread's trace
// file.  A failed append loses the line; nothing is reported.
void append_RRU();

// Sends a statement to the thread's LIB file in place of its normal access.
// Afterwards runtime_error_text() is empty when the statement was accepted;
// otherwise LIB_file_error() completes it.
void send_LIB(std::string_view statement);
std::string_view runtime_error_text();
std::string_view LIB_file_error();

// Access:LIB's next row: reads the next row of the statement's result into
// the LIB buffer and returns 0, or returns non-zero when no row was read.
int next_LIB();

// GLO:TAB_N: the calling thread's entry buffer, and appending it to the one
// queue of the process (the queue takes its own lock).
TAB_NEntry& TAB_N();
void append_TAB_N();

}  // namespace dictionary
