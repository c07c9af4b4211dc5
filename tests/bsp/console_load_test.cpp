// Load: 1 MiB of printf output in lines of 1 to 1500 bytes reaches USART3
// byte-exact and in order.
//
// The console runs at its fastest for this (OVER8 and a divider of 1:
// 5.25 Mbit/s, 320 core clocks a frame instead of 14 600), so that the
// whole MiB passes in about 400 M guest instructions.
#include <algorithm>
#include <iostream>

#include "bsp_board.hpp"

namespace bsp_test {
namespace {

constexpr uint32_t TOTAL = 1u << 20;
constexpr uint32_t SEED = 0x9E3779B9;

// What uart_probe_print_lines prints: the same xorshift32 sequence.
std::string expected_lines(uint32_t total, uint32_t seed, uint32_t* lines) {
  auto next = [state = seed]() mutable {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  std::string out;
  out.reserve(total);
  *lines = 0;
  while (out.size() < total) {
    uint32_t length = 1 + next() % 1500;
    length = std::min<uint32_t>(length, total - static_cast<uint32_t>(out.size()));
    for (uint32_t i = 0; i + 1 < length; ++i) out.push_back(static_cast<char>(' ' + next() % 95));
    out.push_back('\n');
    ++*lines;
  }
  return out;
}

class ConsoleLoad : public BspBoard {};

TEST_F(ConsoleLoad, OneMiBOfPrintfArrivesByteExact) {
  f4sim::Options options;
  options.log_accesses = false;
  start("", options);
  f4test::make_console_fastest(board());

  uint32_t lines = 0;
  const std::string expected = expected_lines(TOTAL, SEED, &lines);
  const size_t mark = frame_mark();
  const uint64_t before = board().instructions();
  EXPECT_EQ(board().call("uart_probe_print_lines", {TOTAL, SEED}, 2'000'000'000), lines);
  std::cout << "[ load     ] " << lines << " lines, " << TOTAL << " bytes in "
            << board().instructions() - before << " guest instructions\n";
  const std::string sent = sent_since(mark);
  ASSERT_EQ(sent.size(), expected.size());
  EXPECT_TRUE(sent == expected) << "first difference at byte "
                                << std::mismatch(sent.begin(), sent.end(), expected.begin()).first -
                                       sent.begin();
}

}  // namespace
}  // namespace bsp_test
