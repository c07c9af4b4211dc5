// Load and cost: 64 KiB through the stream device arrive byte-exact and back
// to back, and the console road from _write_r spends few instructions per
// byte beyond its waits for TXE.
//
// The line runs at its fastest here (OVER8 and a divider of 1: 5.25 Mbit/s
// on PCLK1) so that a frame lasts 320 core clocks instead of 14 600: the
// driver's work per byte is the same at any rate.
#include <algorithm>
#include <iostream>

#include "figures.hpp"
#include "uart_board.hpp"

namespace uart_test {
namespace {

using f4test::CONSOLE_PORT;
using f4test::FASTEST_RATE;

std::vector<uint8_t> pseudo_random_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class UartLoad : public UartBoard {};

TEST_F(UartLoad, SixtyFourKiBArriveByteExactAndBackToBack) {
  f4sim::Options options;
  options.log_accesses = false;
  start("", options);
  const uint32_t rec = open_port(CONSOLE_PORT, FASTEST_RATE, true);
  ASSERT_EQ(usart_reg(CONSOLE_PORT, USART_BRR), 0x10);
  const uint32_t sd = scratch(128);
  call("uartmkstreamdev", {rec, sd});
  const std::vector<uint8_t> bytes = pseudo_random_bytes(64 * 1024, 0x2545F491);
  board().write(CCM_BASE, bytes);

  const size_t mark = board().uart_frames(CONSOLE_PORT).size();
  ASSERT_EQ(call("_uartstrwrite", {sd, CCM_BASE, 1, static_cast<uint32_t>(bytes.size())}, 200'000'000), 1);
  const auto frames = frames_since(board(), CONSOLE_PORT, mark);
  ASSERT_EQ(frames.size(), bytes.size());
  EXPECT_TRUE(text_of(frames) == std::string(bytes.begin(), bytes.end()));
  uint64_t widest_gap = 0;
  for (size_t i = 1; i < frames.size(); ++i)
    widest_gap = std::max(widest_gap, frames[i].at - (frames[i - 1].at + frames[i - 1].length));
  EXPECT_EQ(widest_gap, 0u);  // each byte was waiting in DR when the one before ended
}

// Benchmark: instructions per byte outside the TXE polls on a 1 KiB write
// to descriptor 1, from _write_r down.
TEST_F(UartLoad, ConsoleRoadInstructionsPerByte) {
  start();
  f4test::make_console_fastest(board());
  constexpr uint32_t N = 1024;
  board().write(CCM_BASE, pseudo_random_bytes(N, 7));
  call("uart_probe_spin", {1000});  // the line is idle before the count starts

  const f4test::ConsoleRoad road = f4test::write_r_road(board(), CCM_BASE, N);
  uint64_t writes = 0;
  for (const f4sim::Access& a : usart_accesses(CONSOLE_PORT)) writes += a.write;
  ASSERT_EQ(writes, N);
  ASSERT_GT(road.waiting, 0u) << "the polls were told apart";
  std::cout << "[ bench    ] console road: " << road.per_byte()
            << " instructions per byte outside the TXE polls (" << road.instructions << " in all, "
            << road.waiting << " in polls)\n";
  RecordProperty("instructions_per_byte", std::to_string(road.per_byte()));
  EXPECT_LE(road.per_byte(), f4test::CONSOLE_BYTE_GOAL);
}

}  // namespace
}  // namespace uart_test
