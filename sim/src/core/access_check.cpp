// Thumb encodings after the ARMv7-M ARM, A5.2 (16-bit) and A5.3 (32-bit).
#include "access_check.hpp"

namespace f4sim::core {
namespace {

// Sorts Thumb instructions by the kind of fault they can raise and works out the address and size
// of their memory access. Both entry points first split on width: a first halfword whose top five
// bits are 0x1D or more starts a 32-bit instruction. transfer_of() does not check the class and
// treats whatever is left over as a single transfer, so it is meaningful only after hazard_of()
// has answered single or multiple. Registers are read through a callback and nothing is kept
// between calls.
bool wide(uint16_t first) { return (first >> 11) >= 0x1D; }

bool is_divide(uint16_t first, uint16_t second) {
  // The first mask leaves out bit 5, which separates sdiv (0xFB90) from udiv (0xFBB0).
  return (first & 0xFFD0) == 0xFB90 && (second & 0xF0F0) == 0xF0F0;
}

// LDM/STM (IA, DB) and LDRD/STRD (immediate, P or W set).
bool is_wide_multiple(uint16_t first) {
  if ((first & 0xFE40) == 0xE800) {
    const unsigned op = (first >> 7) & 3;
    return op == 1 || op == 2;
  }
  // With P and W both clear this space holds the exclusive accesses and table branches, which are
  // left out.
  return (first & 0xFE40) == 0xE840 && (first & 0x0120) != 0;
}

// Loads and stores of a word or halfword: 1111 100S XZZL Rn.
bool is_wide_single(uint16_t first, uint16_t second) {
  if ((first & 0xFE00) != 0xF800) return false;
  const unsigned size = (first >> 5) & 3;
  const bool load = first & 0x10;
  if (size == 0 || size == 3) return false;
  if (!load && (first & 0x0100)) return false;
  if (size == 1 && load && (second >> 12) == 0xF) return false;  // memory hints
  return true;
}

bool is_floating_point(uint16_t first, uint16_t second) {
  // Bit 8 of the second halfword is ignored, so coprocessors 10 and 11 both match.
  return (first & 0xEC00) == 0xEC00 && (second & 0x0E00) == 0x0A00;
}

uint8_t narrow_hazard(uint16_t first) {
  switch (first >> 12) {
    case 0x5: {
      const unsigned op = (first >> 9) & 7;
      return op == 2 || op == 3 || op == 6 ? hazard_none : hazard_single;  // bytes never trap
    }
    case 0x6:
    case 0x8: return hazard_single;
    case 0xC: return hazard_multiple;
    // PC-literal, SP-relative and push/pop forms end here too: they add multiples of four to a
    // word-aligned base.
    default: return hazard_none;
  }
}

Transfer narrow_transfer(uint16_t first, const std::function<uint32_t(int)>& reg) {
  const int rn = (first >> 3) & 7;
  switch (first >> 12) {
    case 0x5: {
      const unsigned op = (first >> 9) & 7;
      const uint32_t size = op == 0 || op == 4 ? 4 : 2;
      return {reg(rn) + reg((first >> 6) & 7), size};
    }
    case 0x6: return {reg(rn) + ((first >> 6) & 0x1F) * 4, 4};
    case 0x8: return {reg(rn) + ((first >> 6) & 0x1F) * 2, 2};
    default: return {reg((first >> 8) & 7), 4};  // ldm, stm
  }
}

Transfer wide_single_transfer(uint16_t first, uint16_t second, uint32_t pc,
                              const std::function<uint32_t(int)>& reg) {
  const uint32_t size = ((first >> 5) & 3) == 2 ? 4 : 2;
  const int rn = first & 0xF;
  if (rn == 15) {  // literal
    // PC reads as the instruction's address plus 4, rounded down to a word: at 0x08000102 the base
    // is 0x08000104.
    const uint32_t base = (pc + 4) & ~3u, offset = second & 0xFFF;
    return {(first & 0x80) ? base + offset : base - offset, size};
  }
  const uint32_t base = reg(rn);
  // Must be tested before bit 11 of the second halfword, which in this form belongs to the 12-bit
  // offset.
  if (first & 0x80) return {base + (second & 0xFFF), size};
  if (second & 0x0800) {  // imm8 with P, U, W
    const uint32_t offset = second & 0xFF;
    const uint32_t indexed = (second & 0x0200) ? base + offset : base - offset;
    // Post-indexed forms (P clear) access the unmodified base; the offset only affects the
    // write-back.
    return {(second & 0x0400) ? indexed : base, size};
  }
  return {base + (reg(second & 0xF) << ((second >> 4) & 3)), size};
}

Transfer wide_multiple_transfer(uint16_t first, uint16_t second, uint32_t pc,
                                const std::function<uint32_t(int)>& reg) {
  const int rn = first & 0xF;
  const uint32_t base = rn == 15 ? (pc + 4) & ~3u : reg(rn);
  if ((first & 0x0040) == 0) return {base, 4};  // ldm, stm: the lowest address keeps the alignment of Rn
  const uint32_t offset = (second & 0xFF) * 4;
  const uint32_t indexed = (first & 0x0080) ? base + offset : base - offset;
  return {(first & 0x0100) ? indexed : base, 4};
}

}  // namespace

// Never returns hazard_unclassified, so that zero value can mark an address not yet decoded.
uint8_t hazard_of(uint16_t first, uint16_t second) {
  if (!wide(first)) return narrow_hazard(first);
  if (is_divide(first, second)) return hazard_divide;
  if (is_wide_multiple(first)) return hazard_multiple;
  if (is_wide_single(first, second)) return hazard_single;
  if (is_floating_point(first, second)) return hazard_floating_point;
  return hazard_none;
}

int divisor_register(uint16_t second) { return second & 0xF; }

Transfer transfer_of(uint16_t first, uint16_t second, uint32_t pc, const std::function<uint32_t(int)>& reg) {
  if (!wide(first)) return narrow_transfer(first, reg);
  if (is_wide_multiple(first)) return wide_multiple_transfer(first, second, pc, reg);
  return wide_single_transfer(first, second, pc, reg);
}

}  // namespace f4sim::core
