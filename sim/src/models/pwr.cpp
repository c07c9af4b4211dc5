// The power controller holds settings only; the regulator is always ready.
#include "models/register_store.hpp"

namespace f4sim::models {

RegisterStore make_pwr() {
  return RegisterStore({
      // CR: LPDS, PDDS, PVDE, PLS, DBP, FPDS, VOS; CWUF and CSBF read as 0.
      // F405/407 reset value: VOS (bit 14) set, regulator at scale 1.
      {0x00, 0x00004000, 0x000043F3},
      {0x04, 0x00000000, 0x00000300},  // CSR: EWUP, BRE
  });
}

}  // namespace f4sim::models
