// Load and cost: 64 KiB through the stream device arrive byte-exact and back
// to back, and the console road from _write_r spends few instructions per
// byte beyond its waits for TXE.
//
// The line runs at its fastest here (OVER8 and a divider of 1: 5.25 Mbit/s
// on PCLK1) so that a frame lasts 320 core clocks instead of 14 600: the
// driver's work per byte is the same at any rate.
#include <algorithm>
#include <iostream>

#include "uart_board.hpp"

namespace uart_test {
namespace {

constexpr int PORT = 3;
constexpr int32_t FASTEST = 5'250'000;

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
  const uint32_t rec = open_port(PORT, FASTEST, true);
  ASSERT_EQ(usart_reg(PORT, USART_BRR), 0x10);
  const uint32_t sd = scratch(128);
  call("uartmkstreamdev", {rec, sd});
  const std::vector<uint8_t> bytes = pseudo_random_bytes(64 * 1024, 0x2545F491);
  board().write(CCM_BASE, bytes);

  const size_t mark = board().uart_frames(PORT).size();
  ASSERT_EQ(call("_uartstrwrite", {sd, CCM_BASE, 1, static_cast<uint32_t>(bytes.size())}, 200'000'000), 1);
  const auto frames = frames_since(board(), PORT, mark);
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
  const uint32_t console = console_uart();
  set_usart_reg(PORT, USART_CR1, usart_reg(PORT, USART_CR1) | USART_CR1_OVER8);
  ASSERT_EQ(call("uartsetspeed", {console, FASTEST}), 1);
  constexpr uint32_t N = 1024;
  board().write(CCM_BASE, pseudo_random_bytes(N, 7));
  call("uart_probe_spin", {1000});  // the line is idle before the count starts

  board().clear_accesses();
  const uint64_t before = board().instructions();
  ASSERT_EQ(call("_write_r", {0, 1, CCM_BASE, N}), static_cast<int32_t>(N));
  const uint64_t total = board().instructions() - before;

  // One TXE poll is the distance between two status reads with no write between.
  const auto log = usart_accesses(PORT);
  uint64_t polls = 0, writes = 0, poll_length = UINT64_MAX;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].write) {
      ++writes;
      continue;
    }
    ++polls;
    if (i > 0 && !log[i - 1].write) poll_length = std::min(poll_length, log[i].at - log[i - 1].at);
  }
  ASSERT_EQ(writes, N);
  ASSERT_NE(poll_length, UINT64_MAX);
  const double per_byte = static_cast<double>(total - polls * poll_length) / N;
  std::cout << "[ bench    ] console road: " << per_byte << " instructions per byte outside the TXE polls ("
            << total << " in all, " << polls << " polls of " << poll_length << ")\n";
  RecordProperty("instructions_per_byte", std::to_string(per_byte));
  EXPECT_LE(per_byte, 6.0);
}

}  // namespace
}  // namespace uart_test
