// The message box and the clipboard: what a host attaches to a thread
// (thread_binding.h) for the deduction module's runs there, and the two
// user-interface services of the application runtime through which the
// module uses them when the ledger query is rejected.
#pragma once

#include <string_view>

namespace outside {

// The message box and the clipboard of the application runtime.
class UserInterface {
 public:
  virtual ~UserInterface() = default;
  // Shows a message that lets the user end the program or go on; true to go on.
  virtual bool message_goes_on(std::string_view text) = 0;
  virtual void put_on_clipboard(std::string_view text) = 0;
};

}  // namespace outside

namespace runtime {

// Shows a message that lets the user end the program or go on; true when the
// user goes on.  A thread with no user interface attached goes on.
bool message_goes_on(std::string_view text);

// Puts a text on the clipboard.
void put_on_clipboard(std::string_view text);

}  // namespace runtime
