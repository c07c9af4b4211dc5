// A register block that only stores what software writes, as its register
// description says: reset values, and the fields software may change.
#pragma once

#include <cstdint>
#include <vector>

#include "models/model.hpp"
#include "models/register_map.hpp"

namespace f4sim::models {

class RegisterStore : public Model {
 public:
  // `map` outlives the store (a table of the board's).
  explicit RegisterStore(RegisterMap map);

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  bool knows(uint32_t offset) const override;
  uint32_t value(uint32_t offset) const;  // what a read returns, without its side effects

 protected:
  // Flags the hardware sets, whatever software may write.
  void raise(uint32_t offset, uint32_t bits);

 private:
  RegisterMap map_;
  std::vector<uint32_t> values_;  // in the map's order
};

// PWR (0x40007000): CR with the regulator scale, CSR (RM0090 5.4).
RegisterStore make_pwr();

}  // namespace f4sim::models
