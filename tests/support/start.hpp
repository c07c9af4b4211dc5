// Starting an image on the board: from reset to a symbol, or to the end
// loop after main. Shared by the tests' fixtures and the bench.
#pragma once

#include <cstdint>
#include <string>

#include "f4sim/board.hpp"

namespace f4test {

constexpr uint64_t START_BUDGET = 50'000'000;

// Loads the image at `path` and runs it to `stop`, or with none to its end
// loop; breakpoints are cleared afterwards. Answers how the run stopped.
inline f4sim::Halt start_at(f4sim::Board& board, const std::string& path, const std::string& stop = "") {
  board.load(path);
  const f4sim::Halt halt = stop.empty() ? board.run(START_BUDGET) : board.run_to(stop, START_BUDGET);
  board.clear_breakpoints();
  return halt;
}

// How a start that got where it was sent stops.
inline f4sim::Stop started(const std::string& stop) {
  return stop.empty() ? f4sim::Stop::SelfLoop : f4sim::Stop::Breakpoint;
}

}  // namespace f4test
