// The flash interface (0x40023C00): ACR, KEYR, OPTKEYR, SR, CR, OPTCR
// (RM0090 3, Flash interface registers). Wait states and caches change nothing in the board's
// timing; the programming sequence is not modelled (CR.LOCK stays set), so
// every store by the core to flash is a programming sequence error.
#pragma once

#include "models/register_store.hpp"

namespace f4sim::models {

class FlashInterface final : public RegisterStore {
 public:
  FlashInterface();

  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;

  // A store by the core reached the flash memory: it changes nothing, SR.PGSERR rises.
  void refuse_store();
};

}  // namespace f4sim::models
