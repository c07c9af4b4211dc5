// The flash interface holds settings only: wait states and caches change
// nothing in the board's timing, and programming is not modelled.
#include "models/register_store.hpp"

namespace f4sim::models {

RegisterStore make_flash_interface() {
  return RegisterStore({
      {0x00, 0x00000000, 0x00001F07},  // ACR: LATENCY, PRFTEN, ICEN, DCEN, ICRST, DCRST
      {0x04, 0x00000000, 0x00000000},  // KEYR (write-only)
      {0x08, 0x00000000, 0x00000000},  // OPTKEYR (write-only)
      {0x0C, 0x00000000, 0x00000000},  // SR
      {0x10, 0x80000000, 0x0301037F},  // CR: LOCK stays set (no unlock sequence)
      {0x14, 0x0FFFAAED, 0x0FFFFFFF},  // OPTCR
  });
}

}  // namespace f4sim::models
