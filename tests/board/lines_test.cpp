// The serial lines while the core waits: what USART3's and SPI2's registers
// hold goes out at its frame times before a self-loop or wfi is reported,
// a budget that ends first records it ahead, and a frame cut short shows.
// The image runs on the 16 MHz internal oscillator, every bus at HCLK.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

constexpr uint64_t kUartFrame = 10 * 139;  // 8N1 at BRR 139
constexpr uint64_t kSpiFrame = 8 * 4;      // 8 bits at PCLK1 / 4
constexpr uint64_t kBudget = 1'000'000;

struct Routine {
  const char* name;
  bool spi;
  uint64_t frame;
};

const Routine routines[] = {
    {"send_then_spin", false, kUartFrame},
    {"send_then_sleep", false, kUartFrame},
    {"spi_send_then_spin", true, kSpiFrame},
};

void start(f4sim::Board& board, const char* routine) {
  board.load(f4test::image("board-lines"));
  board.set_reg(f4sim::PC, board.symbol(routine));
}

const std::vector<f4sim::Frame>& frames_of(const f4sim::Board& board, const Routine& r) {
  return r.spi ? board.spi_frames(2) : board.uart_frames(3);
}

std::string text_of(const std::vector<f4sim::Frame>& frames) {
  std::string text;
  for (const f4sim::Frame& f : frames) text.push_back(static_cast<char>(f.data));
  return text;
}

void expect_same_frames(const std::vector<f4sim::Frame>& got, const std::vector<f4sim::Frame>& want,
                        size_t n) {
  ASSERT_EQ(got.size(), n);
  for (size_t i = 0; i < n; ++i) {
    EXPECT_EQ(got[i].at, want[i].at) << "frame " << i;
    EXPECT_EQ(got[i].data, want[i].data) << "frame " << i;
    EXPECT_EQ(got[i].length, want[i].length) << "frame " << i;
  }
}

// Each routine writes "tail\n" waiting for the data register before each
// byte, so the last one is still in it when the core starts to wait.
TEST(Lines, EveryHeldWordGoesOutBeforeTheHalt) {
  for (const Routine& r : routines) {
    SCOPED_TRACE(r.name);
    f4sim::Board board;
    start(board, r.name);
    const f4sim::Halt h = board.run(kBudget);
    EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop) << h.detail;
    const std::vector<f4sim::Frame>& frames = frames_of(board, r);
    EXPECT_EQ(text_of(frames), "tail\n");
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].at, frames[i - 1].at + r.frame) << i;
    EXPECT_EQ(frames.back().length, r.frame);
    EXPECT_EQ(h.instructions, frames.back().at + r.frame) << "the core waits until the last frame has ended";
    EXPECT_EQ(board.instructions(), h.instructions);
    EXPECT_EQ(board.cut_frames(), "");
  }
}

// Asleep in wfi with nothing to wake it, the core sleeps on however often it
// is run; an exception that becomes pending, even a masked one, wakes it and
// it goes on after the wfi.
TEST(Lines, ACoreAsleepInWfiSleepsOnUntilAnExceptionIsPending) {
  f4sim::Board board;
  start(board, "sleep_once");
  const f4sim::Halt first = board.run(kBudget);
  ASSERT_EQ(first.reason, f4sim::Stop::SelfLoop) << first.detail;
  const f4sim::Halt again = board.run(kBudget);
  EXPECT_EQ(again.reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(again.pc, first.pc);
  EXPECT_EQ(again.instructions, first.instructions);
  EXPECT_EQ(board.reg(0), 0u) << "still before the mark";

  board.set_reg(f4sim::PRIMASK, 1);
  board.pend(14);  // PendSV, held off by PRIMASK
  EXPECT_EQ(board.run(kBudget).reason, f4sim::Stop::SelfLoop);
  EXPECT_EQ(board.reg(0), 1u) << "woken, it went on after the wfi";
}

// A run whose budget ends while a byte is held: the byte is in the log
// ahead, at the count it will start at, and going on changes nothing.
TEST(Lines, ABudgetEndingFirstRecordsTheHeldByteAheadAndTheRunGoesOnWaiting) {
  const struct {
    const char* routine;
    size_t on_line;  // the budget ends halfway through this frame
    const char* core;
  } cases[] = {
      {"send_then_spin", 2, "still sending"},
      {"send_then_spin", 3, "in its loop, the last byte held"},
      {"send_then_sleep", 3, "asleep, the last byte held"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.routine) + ", " + c.core);
    f4sim::Board whole;
    start(whole, c.routine);
    const f4sim::Halt end = whole.run(kBudget);
    const std::vector<f4sim::Frame>& all = whole.uart_frames(3);
    ASSERT_EQ(all.size(), 5u);

    f4sim::Board board;
    start(board, c.routine);
    const uint64_t budget = all[c.on_line].at + kUartFrame / 2;
    const f4sim::Halt h = board.run(budget);
    EXPECT_EQ(h.reason, f4sim::Stop::Budget);
    EXPECT_EQ(h.instructions, budget);
    expect_same_frames(board.uart_frames(3), all, c.on_line + 2);

    const f4sim::Halt resumed = board.run(kBudget);
    EXPECT_EQ(resumed.reason, f4sim::Stop::SelfLoop);
    EXPECT_EQ(resumed.instructions, end.instructions);
    EXPECT_EQ(resumed.pc, end.pc);
    expect_same_frames(board.uart_frames(3), all, 5);
  }
}

TEST(Lines, AFrameCutShortIsSeenAndHoldsNothingUp) {
  const struct {
    const char* routine;
    f4sim::Cut cut;
    const char* described;
  } cases[] = {
      {"send_then_switch_off", f4sim::Cut::Disabled, "disabled"},
      {"send_then_reset", f4sim::Cut::Reset, "reset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.routine);
    f4sim::Board board;
    start(board, c.routine);
    const f4sim::Halt h = board.run(kBudget);
    EXPECT_EQ(h.reason, f4sim::Stop::SelfLoop);
    const std::vector<f4sim::Frame>& frames = board.uart_frames(3);
    ASSERT_EQ(frames.size(), 1u) << "the frame log outlasts a system reset";
    EXPECT_EQ(frames[0].cut, c.cut);
    EXPECT_EQ(board.cut_frames(),
              "USART3 0x78 at " + std::to_string(frames[0].at) + " cut: " + c.described + "\n");
    EXPECT_LT(h.instructions, frames[0].at + kUartFrame) << "the abandoned frame is not waited for";
  }
}

}  // namespace
