// The two user-interface services of the application runtime that the
// deduction module uses when the ledger query is rejected.
#pragma once

#include <string_view>

namespace runtime {

// Shows a message that lets the user end the program or go on; true when the
// user goes on.  A thread with no user interface attached goes on.
bool message_goes_on(std::string_view text);

// Puts a text on the clipboard.
void put_on_clipboard(std::string_view text);

}  // namespace runtime
