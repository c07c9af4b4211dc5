// A bare set of peripheral models with a hand-driven instruction counter.
#pragma once

#include <cstdint>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "peripherals.hpp"

namespace f4test {

using namespace chip;

// Joins the peripheral models to an instruction counter that moves only when a test assigns `now`;
// the models are given its address, so they see the new value at once.
struct Chip {
  explicit Chip(f4sim::Options options = {}) : peripherals(options, &now) {}

  uint32_t read32(uint32_t a) { return peripherals.read(a, 4); }
  uint32_t read16(uint32_t a) { return peripherals.read(a, 2); }
  void write32(uint32_t a, uint32_t v) { peripherals.write(a, 4, v); }
  void write16(uint32_t a, uint32_t v) { peripherals.write(a, 2, v); }
  // Makes a real read and a real write, and both enter the access log.
  void set_bits(uint32_t a, uint32_t bits) { write32(a, read32(a) | bits); }
  void clear_bits(uint32_t a, uint32_t bits) { write32(a, read32(a) & ~bits); }

  uint64_t now = 0;
  f4sim::Peripherals peripherals;
};

}  // namespace f4test
