// The support image (every library function linked) on the board, started
// and idle in the end loop after main: the fixture most library tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "images.hpp"
#include "start.hpp"

namespace f4test {

// The build's image `name`, run to `stop` (a symbol), or with none to the
// end loop after main.
inline void start_image(f4sim::Board& board, const std::string& name, const std::string& stop = "") {
  const f4sim::Halt halt = start_at(board, f4test::image(name), stop);
  ASSERT_EQ(halt.reason, started(stop)) << halt.detail;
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
