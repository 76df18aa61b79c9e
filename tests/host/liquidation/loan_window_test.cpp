// The window with one thread that reads and writes, as a run with one
// worker or explain uses it: workers take loans in batches and finish them
// one by one, and the writer, woken for several finished loans at once,
// gets every loan back once and in order; it is never left waiting for
// loans that no worker holds (a handful of loans, a window larger than the
// run, a batch that ends short of the window's eighth).
#include "host/liquidation/loan_window.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "printed_name.h"

namespace host {
namespace {

struct Case {
  std::size_t window;
  int workers;
  std::size_t take_at_most;
  int loans;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "window" << c.window << " workers" << c.workers << " batch" << c.take_at_most << " loans" << c.loans;
}

class LiquidationLoanWindow : public testing::TestWithParam<Case> {};

TEST_P(LiquidationLoanWindow, TheWriterGetsEveryLoanBackInOrder) {
  const Case c = GetParam();
  LoanWindow window(c.window);
  std::vector<std::thread> workers;
  for (int w = 0; w < c.workers; ++w)
    workers.emplace_back([&window, &c] {
      std::vector<LoanSlot*> loans;
      while (window.take(loans, c.take_at_most))
        for (LoanSlot* slot : loans) {
          slot->outcome.trace = slot->input.employee;
          window.finish(*slot);
        }
    });

  std::vector<std::string> written;
  int read = 0;
  for (;;) {
    for (; read < c.loans && !window.full(); ++read) {
      window.free_slot().input.employee = std::to_string(read);
      window.publish();
    }
    window.wake_workers();
    if (window.empty()) break;
    const LoanSlot* slot = &window.oldest_finished();
    do {
      EXPECT_EQ(slot->outcome.trace, slot->input.employee);
      written.push_back(slot->input.employee);
      window.release_oldest();
    } while ((slot = window.oldest_if_finished()));
  }
  window.close();
  for (std::thread& t : workers) t.join();

  std::vector<std::string> expected;
  for (int i = 0; i < c.loans; ++i) expected.push_back(std::to_string(i));
  EXPECT_EQ(written, expected);
}

INSTANTIATE_TEST_SUITE_P(LiquidationWindows, LiquidationLoanWindow,
                         testing::Values(Case{128, 1, 128, 1}, Case{128, 1, 128, 3}, Case{128, 1, 128, 20000},
                                         Case{1, 1, 128, 40}, Case{9, 2, 4, 999}, Case{1024, 8, 128, 20000},
                                         Case{64, 3, 1, 5000}, Case{16, 4, 128, 17}),
                         test_support::PrintedName());

}  // namespace
}  // namespace host
