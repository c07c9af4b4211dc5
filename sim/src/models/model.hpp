// What every peripheral model of the board shares: a block of 32-bit
// register slots that the bus (peripherals.cpp) reads and writes by word.
#pragma once

#include <cstdint>

namespace f4sim::models {

// A write touches only the byte lanes it carries: a 16-bit store to offset
// 0x1A of a GPIO port reaches the upper half of BSRR and nothing else.
struct Write {
  uint32_t value;  // already shifted into its lanes
  uint32_t lanes;  // 0xFF per byte written

  // The register after this write, where `writable` names the bits software may change.
  constexpr uint32_t merge(uint32_t old, uint32_t writable) const {
    const uint32_t mask = lanes & writable;
    return (old & ~mask) | (value & mask);
  }
  constexpr bool touches(uint32_t bits) const { return (lanes & bits) != 0; }
};

class Model {
 public:
  virtual ~Model() = default;
  // Back to the register values the chip has after a reset.
  virtual void reset() = 0;
  // The word at a 4-aligned offset. `observe` is false when the tests or the
  // bench look: no flag is cleared and no poll is counted.
  virtual uint32_t read(uint32_t offset, bool observe) = 0;
  virtual void write(uint32_t offset, Write w) = 0;
  // Brings time-dependent state (frames on a line) up to the present.
  virtual void settle() {}
  // The RCC tells its gated models of each write to it: beforehand, time so
  // far ran on the old clocks; afterwards a model whose reset bit rose goes
  // back to its reset values, and time runs on the new clocks.
  virtual void clocks_changing() { settle(); }
  virtual void clocks_changed(bool entered_reset) {
    if (entered_reset) reset();
    settle();
  }
  // Whether the model has a register at this 4-aligned offset; an access
  // anywhere else is reported as unmodelled.
  virtual bool knows(uint32_t offset) const = 0;
  // Settings in force that the model stores but does not act on, one bit
  // each (an interrupt enable: no interrupt is raised); the bus notes each
  // once with the text of unhonoured_setting(bit).
  virtual uint32_t unhonoured() const { return 0; }
  virtual const char* unhonoured_setting(int) const { return ""; }
  // The block the note names, when not the model's row of the wiring.
  virtual const char* unhonoured_block(int) const { return nullptr; }
};

}  // namespace f4sim::models
