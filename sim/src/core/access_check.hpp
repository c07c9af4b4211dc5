// The instruction classes whose faults Unicorn does not raise on M-profile:
// divides (CCR.DIV_0_TRP), word and halfword accesses (CCR.UNALIGN_TRP),
// doubleword and multiple transfers (word alignment always), floating point
// (CPACR). Decoded once per address like the stack effect.
#pragma once

#include <cstdint>
#include <functional>

namespace f4sim::core {

enum Hazard : uint8_t {
  hazard_unclassified = 0,
  hazard_none,
  hazard_divide,          // udiv, sdiv
  hazard_single,          // ldr, ldrh, ldrsh, str, strh in any addressing form
  hazard_multiple,        // ldrd, strd, ldm, stm
  hazard_floating_point,  // coprocessor space, CP10 or CP11
};

uint8_t hazard_of(uint16_t first, uint16_t second);

// The register that holds the divisor of a divide.
int divisor_register(uint16_t second);

// The address and size of a single or multiple transfer (size 4 for the
// multiple ones: they need word alignment). `reg(n)` reads Rn; `pc` is the
// instruction's address.
struct Transfer {
  uint32_t address;
  uint32_t size;
};
Transfer transfer_of(uint16_t first, uint16_t second, uint32_t pc, const std::function<uint32_t(int)>& reg);

// Whether the floating-point instruction uses CP11 rather than CP10.
inline bool uses_cp11(uint16_t second) { return second & 0x0100; }

}  // namespace f4sim::core
