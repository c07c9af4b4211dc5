// Busy waits on a status register, told apart from a driver's own work in
// the board's access log: the one rule the tests and the bench count by.
#pragma once

#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"

namespace f4test {

struct Waiting {
  uint64_t passes = 0;       // reads of the status register
  uint64_t pass_length = 0;  // instructions of one pass of the wait loop
  uint64_t instructions() const { return passes * pass_length; }
};

// Every read of `status` counts as one pass of a wait loop, and a pass
// lasts the shortest distance between two reads of it with no other access
// to its register block [block, block + block_size) between them.
inline Waiting waiting_on(const std::vector<f4sim::Access>& log, uint32_t status, uint32_t block,
                          uint32_t block_size) {
  Waiting w;
  uint64_t shortest = UINT64_MAX;
  const f4sim::Access* previous = nullptr;  // the block's access before this one
  for (const f4sim::Access& a : log) {
    if (a.address < block || a.address >= block + block_size) continue;
    const bool poll = !a.write && a.address == status;
    if (poll) {
      ++w.passes;
      if (previous && !previous->write && previous->address == status && a.at - previous->at < shortest)
        shortest = a.at - previous->at;
    }
    previous = &a;
  }
  w.pass_length = shortest == UINT64_MAX ? 0 : shortest;
  return w;
}

}  // namespace f4test
