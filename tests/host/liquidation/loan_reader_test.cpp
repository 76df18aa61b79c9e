// The second pass's loans read on a thread of their own: through windows of
// every small size and with several workers, the writer gets back every
// loan that is not skipped, once, in the cursor's order, and then the end;
// a failure to read comes after the loans read before it.
#include "host/liquidation/loan_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "printed_name.h"

namespace host {
namespace {

// Loans named "0", "1", ...; every `skip_every`th has a problem; the read
// of loan `fail_at` throws.
class CountingCursor final : public LoanCursor {
 public:
  CountingCursor(int loans, int fail_at) : loans_(loans), fail_at_(fail_at) {}
  bool next(LoanInput& loan) override {
    if (next_ == fail_at_) throw StoreError("the disk went away");
    if (next_ == loans_) return false;
    loan.employee = std::to_string(next_++);
    loan.problems.clear();
    return true;
  }

 private:
  int loans_;
  int fail_at_;
  int next_ = 0;
};

struct Case {
  std::size_t window;
  int workers;
  int loans;
  int skip_every;  // 0: none
  int fail_at;     // -1: none
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << "window" << c.window << " workers" << c.workers << " loans" << c.loans;
  if (c.skip_every != 0) *out << " skip_every" << c.skip_every;
  if (c.fail_at >= 0) *out << " fail_at" << c.fail_at;
}

class LiquidationLoanReader : public testing::TestWithParam<Case> {};

TEST_P(LiquidationLoanReader, GivesTheLoansBackInOrderThenTheEnd) {
  const Case c = GetParam();
  LoanWindow window(c.window);
  std::vector<std::thread> workers;
  for (int w = 0; w < c.workers; ++w)
    workers.emplace_back([&window] {
      // As many at once as a liquidation's workers take.
      std::vector<LoanSlot*> loans;
      while (window.take(loans, 128))
        for (LoanSlot* slot : loans) {
          slot->outcome.trace = slot->input.employee;
          window.finish(*slot);
        }
    });

  std::vector<std::string> expected;
  for (int i = 0; i < c.loans && i != c.fail_at; ++i)
    if (c.skip_every == 0 || i % c.skip_every != 0) expected.push_back(std::to_string(i));

  std::vector<std::string> written;
  bool failed = false;
  {
    LoanReader reader(window, std::make_unique<CountingCursor>(c.loans, c.fail_at), [&](LoanInput& loan) {
      if (c.skip_every != 0 && std::stoi(loan.employee) % c.skip_every == 0) loan.problems.push_back("bad");
    });
    while (LoanSlot* slot = window.oldest_finished_or_end()) {
      EXPECT_EQ(slot->outcome.trace, slot->input.employee);
      written.push_back(slot->input.employee);
      window.release_oldest();
    }
    try {
      reader.finish();
    } catch (const StoreError&) {
      failed = true;
    }
    const std::int64_t read = c.fail_at < 0 ? c.loans : c.fail_at;
    EXPECT_EQ(reader.loans_read(), read);
    EXPECT_EQ(reader.loans_skipped(), read - static_cast<std::int64_t>(expected.size()));
  }
  window.close();
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(written, expected);
  EXPECT_EQ(failed, c.fail_at >= 0);
}

INSTANTIATE_TEST_SUITE_P(LiquidationWindows, LiquidationLoanReader,
                         testing::Values(Case{1, 1, 50, 0, -1}, Case{2, 3, 500, 0, -1}, Case{7, 4, 3000, 3, -1},
                                         Case{64, 8, 5000, 0, -1}, Case{16, 2, 1000, 5, 700}, Case{128, 4, 0, 0, -1},
                                         Case{8, 2, 40, 1, -1}, Case{4, 2, 10, 0, 0}),
                         test_support::PrintedName());

// The writer stops early: the reader, waiting for room in a full window,
// ends when it is destroyed.
TEST(LiquidationLoanReaderStop, EndsWhileTheWindowIsFull) {
  LoanWindow window(4);
  std::thread worker([&window] {
    std::vector<LoanSlot*> loans;
    while (window.take(loans, 128))
      for (LoanSlot* slot : loans) window.finish(*slot);
  });
  {
    LoanReader reader(window, std::make_unique<CountingCursor>(1000, -1), [](LoanInput&) {});
    LoanSlot* first = window.oldest_finished_or_end();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->input.employee, "0");
  }
  window.close();
  worker.join();
}

}  // namespace
}  // namespace host
