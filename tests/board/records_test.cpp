// Long runs through the board library: the records stay within the cap a
// test sets, and records forgotten after each slice do not pile up.
#include <gtest/gtest.h>

#include <string>

#include "f4sim/board.hpp"
#include "images.hpp"

namespace {

// The line console-flood repeats.
const std::string line = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+\n";

std::string flood_text(size_t length) {
  std::string text;
  while (text.size() < length) text += line;
  text.resize(length);
  return text;
}

TEST(Records, PastTheCapTheyAreCountedNotKept) {
  constexpr size_t cap = 1000;
  f4sim::Board board({.record_cap = cap});
  board.load(f4test::image("console-flood"));
  board.run(5'000'000);
  const std::string text = board.uart_text(3);
  EXPECT_LE(text.size(), cap + 2) << "the cap, the frame on the line and the word held behind it";
  EXPECT_EQ(text.substr(0, cap), flood_text(cap)) << "the first ones are kept";
  EXPECT_EQ(board.accesses().size(), cap);
  EXPECT_GT(board.records_dropped(), 50'000u);
  board.reset();
  EXPECT_EQ(board.records_dropped(), 0u);
}

TEST(Records, ForgottenAfterEachSliceTheyDoNotGrow) {
  f4sim::Board board;
  board.load(f4test::image("console-flood"));
  std::string seen;
  size_t most_kept = 0;
  for (int slice = 0; slice < 20; ++slice) {
    board.run(1'000'000);
    const std::string text = board.uart_text(3);
    most_kept = std::max(most_kept, text.size() + board.accesses().size());
    // Frames not over yet (the one on the line, the word recorded ahead
    // behind it) stay and are seen again next time.
    size_t over = 0;
    for (const f4sim::Frame& f : board.uart_frames(3)) over += f.at + f.length <= board.instructions();
    seen += text.substr(0, over);
    board.forget_records();
    EXPECT_LE(board.uart_frames(3).size(), text.size() - over);
    EXPECT_LE(board.uart_frames(3).size(), 2u);
    EXPECT_TRUE(board.accesses().empty());
  }
  EXPECT_GT(seen.size(), 200'000u);
  EXPECT_EQ(seen, flood_text(seen.size())) << "nothing lost or seen twice";
  EXPECT_LT(most_kept, 1'000'000u) << "no more than one slice of a million instructions makes";
  EXPECT_EQ(board.records_dropped(), 0u);
}

}  // namespace
