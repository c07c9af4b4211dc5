// The support image (every library function linked) on the board, started
// and idle in the end loop after main: the fixture most library tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "images.hpp"

namespace f4test {

constexpr uint64_t START_BUDGET = 50'000'000;

// Loads `image` and runs it to `stop` (a symbol), or with none to the end
// loop after main; breakpoints are cleared afterwards.
inline void start_image(f4sim::Board& board, const std::string& image, const std::string& stop = "") {
  board.load(f4test::image(image));
  const f4sim::Halt halt = stop.empty() ? board.run(START_BUDGET) : board.run_to(stop, START_BUDGET);
  ASSERT_EQ(halt.reason, stop.empty() ? f4sim::Stop::SelfLoop : f4sim::Stop::Breakpoint) << halt.detail;
  board.clear_breakpoints();
}

class SupportImage : public ::testing::Test {
 protected:
  void SetUp() override { start_image(board, "support-test"); }

  uint32_t sym(const std::string& name) const { return board.symbol(name); }
  int32_t call(const std::string& fn, const std::vector<uint32_t>& args = {}) {
    return static_cast<int32_t>(board.call(fn, args));
  }

  f4sim::Board board;
};

}  // namespace f4test
