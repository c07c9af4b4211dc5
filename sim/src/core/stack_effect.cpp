#include "stack_effect.hpp"

#include <bit>

namespace f4sim::core {
namespace {

constexpr unsigned sp = 13;

uint16_t drop(uint32_t bytes) {
  if (bytes == 0) return stack_untouched;
  if (bytes > 0xFFFFu - stack_drop_base) return stack_unknown;
  return static_cast<uint16_t>(stack_drop_base + bytes);
}

// ThumbExpandImm (ARMv7-M ARM A5.3.2).
uint32_t thumb_expand_imm(uint32_t imm12) {
  const uint32_t imm8 = imm12 & 0xFF;
  if ((imm12 >> 10) == 0) {
    switch ((imm12 >> 8) & 3) {
      case 0: return imm8;
      case 1: return imm8 * 0x00010001u;
      case 2: return imm8 * 0x01000100u;
      default: return imm8 * 0x01010101u;
    }
  }
  return std::rotr(0x80u | (imm12 & 0x7F), static_cast<int>(imm12 >> 7));
}

uint16_t narrow(uint16_t op) {
  if ((op & 0xFE00) == 0xB400) return drop(4 * (std::popcount(op & 0x1FFu)));    // PUSH {..., lr}
  if ((op & 0xFF80) == 0xB080) return drop(4 * (op & 0x7F));                     // SUB SP, SP, #imm
  if ((op & 0xFF87) == 0x4485 || (op & 0xFF87) == 0x4685) return stack_unknown;  // ADD/MOV SP, Rm
  return stack_untouched;
}

uint16_t wide(uint16_t first, uint16_t second) {
  const unsigned rn = first & 0xF;
  const unsigned rd = (second >> 8) & 0xF;
  // STMDB SP!, {...} (PUSH.W) and VPUSH.
  if (first == 0xE92D) return drop(4 * std::popcount(second));
  if ((first & 0xFFBF) == 0xED2D) return drop(4 * (second & 0xFF));
  // STRD with SP written back downwards, pre- or post-indexed.
  if ((first & 0xFEFF) == 0xE86D) return drop(4 * (second & 0xFF));
  // STR, STRH, STRB (immediate) with SP written back downwards.
  if ((first == 0xF84D || first == 0xF82D || first == 0xF80D) && (second & 0x0B00) == 0x0900)
    return drop(second & 0xFF);
  // LDR SP, [...]
  if ((first & 0xFFF0) == 0xF8D0 || (first & 0xFFF0) == 0xF850)
    return (second >> 12) == sp ? stack_unknown : stack_untouched;
  // MSR: may write MSP, PSP or CONTROL.SPSEL.
  if ((first & 0xFFF0) == 0xF380 && (second & 0xD000) == 0x8000) return stack_unknown;
  // Data processing with an immediate (modified or plain) and SP as destination.
  if ((first & 0xF800) == 0xF000 && (second & 0x8000) == 0 && rd == sp) {
    const uint32_t imm12 = ((first & 0x0400u) << 1) | ((second & 0x7000u) >> 4) | (second & 0xFFu);
    if ((first & 0xFBE0) == 0xF1A0 && rn == sp) return drop(thumb_expand_imm(imm12));  // SUB.W
    if ((first & 0xFBF0) == 0xF2A0 && rn == sp) return drop(imm12);                    // SUBW
    if (((first & 0xFBE0) == 0xF100 || (first & 0xFBF0) == 0xF200) && rn == sp)
      return stack_untouched;  // ADD.W, ADDW: SP goes up
    return stack_unknown;
  }
  // Data processing with a register and SP as destination (MOV.W SP, Rm, ...).
  if ((first & 0xFE00) == 0xEA00 && rd == sp) return stack_unknown;
  return stack_untouched;
}

}  // namespace

uint16_t stack_effect(uint16_t first, uint16_t second) {
  const bool wide_encoding = (first >> 11) >= 0x1D;
  return wide_encoding ? wide(first, second) : narrow(first);
}

}  // namespace f4sim::core
