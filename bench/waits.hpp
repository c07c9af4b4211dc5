// Busy waits on a status register, told apart from a driver's own work in
// the board's access log.
#pragma once

#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"

namespace f4bench {

struct Waiting {
  uint64_t passes = 0;       // reads of the status register
  uint64_t pass_length = 0;  // instructions of one pass of the wait loop
  uint64_t instructions() const { return passes * pass_length; }
};

// Every read of `status` counts as one pass of a wait loop, and a pass
// lasts the shortest distance between two reads of it with no other access
// to its register block [block, block + block_size) between them. This is
// the rule of the UART driver's own load test, so the figures agree.
Waiting waiting_on(const std::vector<f4sim::Access>& log, uint32_t status, uint32_t block, uint32_t block_size);

}  // namespace f4bench
