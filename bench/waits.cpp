/*
 * Walks the log once, remembering the last access inside the register block, so accesses elsewhere
 * do not part two status reads.
 */
#include "waits.hpp"

namespace f4bench {

Waiting waiting_on(const std::vector<f4sim::Access>& log, uint32_t status, uint32_t block, uint32_t block_size) {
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
  // Without two adjacent status reads the length is 0, and instructions() is then 0 whatever
  // passes holds.
  w.pass_length = shortest == UINT64_MAX ? 0 : shortest;
  return w;
}

}  // namespace f4bench
