// The flash interface (0x40023C00): ACR, KEYR, OPTKEYR, SR, CR, OPTCR
// (RM0090 3, Flash interface registers). Wait states and caches change nothing in the board's
// timing; the programming sequence is not modelled (CR.LOCK stays set), so
// every store by the core to flash is a programming sequence error.
#pragma once

#include "models/register_store.hpp"

namespace f4sim::models {

class FlashInterface : public Model {
 public:
  FlashInterface();

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, Write w) override;
  bool knows(uint32_t offset) const override;
  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;

  // A store by the core reached the flash memory: it changes nothing, SR.PGSERR rises.
  void refuse_store() { sr_ |= pgserr; }

  static constexpr uint32_t sr_offset = 0x0C;
  static constexpr uint32_t pgserr = 1u << 7;

 private:
  RegisterStore settings_;
  uint32_t sr_ = 0;
};

}  // namespace f4sim::models
