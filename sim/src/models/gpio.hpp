// One GPIO port (RM0090 8): configuration registers, the output
// data register with its bit set/reset register, and the input data
// register as the pins' levels.
#pragma once

#include <cstdint>
#include <vector>

#include "f4sim/board.hpp"
#include "models/model.hpp"

namespace f4sim::models {

class GpioPort : public Model {
 public:
  static constexpr uint32_t base(int index) { return 0x40020000 + 0x400 * index; }

  // `index` 0 is GPIOA; each change of a pin's level lands in `changes`.
  GpioPort(int index, const uint64_t* now, std::vector<PinChange>* changes);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  bool knows(uint32_t offset) const override;

  // The pins' levels, as GPIOx_IDR reads them.
  uint16_t levels() const;
  // A level put on a pin from outside the chip; it stays until driven again.
  void drive(int pin, bool level);

 private:
  void load_reset_values();
  uint16_t outside_levels() const;
  void record_changes(uint16_t before);

  int index_;
  const uint64_t* now_;
  std::vector<PinChange>* changes_;

  uint32_t moder_ = 0, otyper_ = 0, ospeedr_ = 0, pupdr_ = 0;
  uint32_t odr_ = 0, lckr_ = 0, afrl_ = 0, afrh_ = 0;
  // Outside the chip: pins driven by the test, and their levels.
  uint16_t driven_ = 0, driven_levels_ = 0;
};

}  // namespace f4sim::models
