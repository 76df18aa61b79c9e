// Two threads binding one world at the same moment: exactly one gets it.
// The check that the world is free and the taking of it are one step, which
// the ThreadSanitizer run of this test also watches (make test-tsan).
#include <gtest/gtest.h>
#include <tarvos/tarvos.h>

#include <array>
#include <atomic>
#include <barrier>
#include <thread>

namespace {

TEST(HostApiBindRace, OfTwoThreadsBindingOneWorldAtOnceExactlyOneGetsIt) {
  constexpr int rounds = 100000;
  tarvos_world* world = nullptr;
  ASSERT_EQ(tarvos_world_new(0, &world), TARVOS_OK);
  std::barrier<> start(2), decided(2);
  std::array<std::array<tarvos_status, 2>, 2> round_status{};  // by round parity, then thread
  std::atomic<int> rounds_not_one{0};

  const auto binder = [&](int self) {
    for (int round = 0; round < rounds; ++round) {
      start.arrive_and_wait();
      const tarvos_status status = tarvos_bind_world(world);
      round_status[round % 2][self] = status;
      decided.arrive_and_wait();
      const std::array<tarvos_status, 2>& both = round_status[round % 2];
      if (self == 0 && (both[0] == TARVOS_OK) == (both[1] == TARVOS_OK)) rounds_not_one.fetch_add(1);
      if (status == TARVOS_OK) tarvos_bind_world(nullptr);
    }
  };
  std::thread first(binder, 0), second(binder, 1);
  first.join();
  second.join();
  EXPECT_EQ(rounds_not_one.load(), 0) << "rounds in which not exactly one thread bound the world, of " << rounds;
  tarvos_world_free(world);
}

}  // namespace
