// Reads a case straight from the JSON parser's events into its LoanCase, with
// no document in between: the quick reader of well-formed cases.  The events
// come from the plain JSON scanner (plain_json.h), or from the JSON library's
// parser for text that scanner leaves to it.
//
// It takes a case only where the document reader would take it and make the
// same LoanCase of it.  On anything else (text that is not JSON, a wrong type,
// an unknown or repeated member, a bad date, a value too long for its field,
// a NUL character) it gives up without saying why, and the document reader,
// whose messages name what is wrong, reads the case again.
#pragma once

#include <optional>
#include <string_view>

#include "host/case/case_file.h"

namespace host {

// The case, or nothing when the document reader must judge it.
std::optional<LoanCase> read_case_from_events(std::string_view json_text);

}  // namespace host
