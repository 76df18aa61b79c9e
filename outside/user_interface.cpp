/*
 * Forwards to the interface attached to the calling thread; with none, messages count as accepted
 * and clipboard texts are dropped.
 */
#include "outside/user_interface.h"

#include "outside/thread_binding.h"

namespace runtime {

bool message_goes_on(std::string_view text) {
  outside::UserInterface* ui = outside::thread_ui();
  return ui == nullptr || ui->message_goes_on(text);
}

void put_on_clipboard(std::string_view text) {
  if (outside::UserInterface* ui = outside::thread_ui()) ui->put_on_clipboard(text);
}

}  // namespace runtime
