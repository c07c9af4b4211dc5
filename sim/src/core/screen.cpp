// The faults Unicorn does not raise on M-profile, screened by the
// instruction hook before the instruction runs (ARMv7-M ARM B1.5.14).
#include "access_check.hpp"
#include "core.hpp"

namespace f4sim::core {

// Before the instruction at `pc` runs: the faults that Unicorn would not
// raise. True when it faults (the instruction is not executed).
bool Core::screen(uint64_t pc, uint8_t& hazard) {
  uint16_t halves[2] = {0, 0};
  auto fetch = [&] {
    if (uc_mem_read(uc_, pc, halves, 4) != UC_ERR_OK) uc_mem_read(uc_, pc, halves, 2);
  };
  if (hazard == hazard_unclassified) {
    fetch();
    hazard = hazard_of(halves[0], halves[1]);
  } else if ((hazard == hazard_divide && scs_.divide_by_zero_trap()) ||
             (hazard == hazard_single && scs_.unaligned_trap()) || hazard == hazard_multiple ||
             hazard == hazard_floating_point) {
    fetch();
  }
  const auto read = [this](int r) { return reg(r); };
  switch (hazard) {
    case hazard_divide:
      if (!scs_.divide_by_zero_trap() || reg(divisor_register(halves[1])) != 0) return false;
      return raise(uint32_t(pc), UsageFault, DIVBYZERO, "division by zero at " + hex(uint32_t(pc)));
    case hazard_single:
      if (!scs_.unaligned_trap()) return false;
      [[fallthrough]];
    case hazard_multiple: {
      const Transfer t = transfer_of(halves[0], halves[1], uint32_t(pc), read);
      if (t.address % t.size == 0) return false;
      return raise(uint32_t(pc), UsageFault, UNALIGNED,
                   "unaligned access to " + hex(t.address) + " at " + hex(uint32_t(pc)));
    }
    case hazard_floating_point: {
      const unsigned access = scs_.coprocessor_access(uses_cp11(halves[1]) ? 11 : 10);
      const bool privileged = ipsr_ != 0 || !(reg(CONTROL) & 1);
      if (access == 3 || (access == 1 && privileged)) return false;
      return raise(uint32_t(pc), UsageFault, NOCP,
                   "floating-point instruction with CP10/CP11 off at " + hex(uint32_t(pc)));
    }
    default: return false;
  }
}

// The instruction faults unless an IT block skips it.
bool Core::raise(uint32_t pc, int kind, uint32_t cfsr_bits, const std::string& what) {
  if (!condition_passed()) return false;
  --count_;  // counted, but not executed
  last_pc_ = ~0ull;
  // Unicorn calls no further hook once this one stops: a breakpoint here comes first.
  if (has_breakpoint(pc) && !(count_ == run_start_count_ && pc == run_start_pc_))
    return stop(Event::Breakpoint);
  screened_ = {pc, reg(XPSR), {}, kind, cfsr_bits, what};
  for (int r = 0; r <= LR; ++r) screened_.regs[r] = reg(r);
  return stop(Event::Fault);
}

// Inside an IT block Unicorn stops only after the instruction: back to the
// registers before it, its address and its ITSTATE. (A store it made stays.)
bool Core::take_screened() {
  for (int r = 0; r <= LR; ++r) set_reg(r, screened_.regs[r]);
  set_reg(PC, screened_.pc);
  set_reg(XPSR, screened_.xpsr);
  return fault(screened_.kind, screened_.cfsr_bits, 0, screened_.pc, screened_.what);
}

// ITSTATE's condition for the instruction about to run (ARMv7-M ARM A7.3).
bool Core::condition_passed() {
  const uint32_t xpsr = reg(XPSR);
  const uint32_t it = ((xpsr >> 25) & 3) | ((xpsr >> 8) & 0xFC);
  if ((it & 0xF) == 0) return true;
  const unsigned cond = it >> 4;
  const bool n = xpsr >> 31 & 1, z = xpsr >> 30 & 1, c = xpsr >> 29 & 1, v = xpsr >> 28 & 1;
  bool passed = true;
  switch (cond >> 1) {
    case 0: passed = z; break;
    case 1: passed = c; break;
    case 2: passed = n; break;
    case 3: passed = v; break;
    case 4: passed = c && !z; break;
    case 5: passed = n == v; break;
    case 6: passed = n == v && !z; break;
    default: return true;
  }
  return (cond & 1) ? !passed : passed;
}

}  // namespace f4sim::core
