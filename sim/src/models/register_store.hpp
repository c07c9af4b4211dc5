// A register block that only stores what software writes: each register has
// a reset value and a mask of the bits software may change.
#pragma once

#include <cstdint>
#include <vector>

#include "models/model.hpp"

namespace f4sim::models {

struct StoredRegister {
  uint32_t offset;
  uint32_t reset;
  uint32_t writable;
};

class RegisterStore : public Model {
 public:
  explicit RegisterStore(std::vector<StoredRegister> layout);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  bool knows(uint32_t offset) const override;
  uint32_t value(uint32_t offset) const;  // what a read returns, without its side effects

 private:
  struct Slot {
    StoredRegister layout;
    uint32_t value;
  };
  const Slot* find(uint32_t offset) const;

  std::vector<Slot> slots_;
};

// PWR (0x40007000): CR with the regulator scale, CSR (RM0090 5.4).
RegisterStore make_pwr();

}  // namespace f4sim::models
