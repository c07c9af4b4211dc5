/*
 * Keeps the enabled, pending and active bits and the priorities of the exceptions, and decides
 * from them which exception runs next and whether it may preempt. Firmware reaches this state
 * through read and write, which turn register offsets into changes of the bit sets, the priority
 * bytes or the stored plain registers. The core reaches it directly: it asks next_pending and
 * preempts, then calls activate on entry, and the fault recorders when an instruction fails.
 * Several registers are computed from the shared state on each read, so they hold no copy that
 * could go stale.
 */
#include "system_control.hpp"

namespace f4sim::core {
namespace {

using namespace scs;
// Rounds up: 82 lines give (82 + 31) / 32 = 3 words, the last only partly used.
static_assert(nvic_words == (interrupt_lines + 31) / 32);

// The STM32F4 implements the top four bits of each priority byte.
constexpr uint8_t priority_bits = 0xF0;
constexpr uint32_t vectkey = 0x05FA, vectkeystat = 0xFA05;

// ICSR bits.
constexpr uint32_t RETTOBASE = 1u << 11, ISRPENDING = 1u << 22, PENDSTCLR = 1u << 25, PENDSTSET = 1u << 26,
                   PENDSVCLR = 1u << 27, PENDSVSET = 1u << 28, NMIPENDSET = 1u << 31;
// SHCSR: the active and pending bits of the system handlers, and the fault enables.
struct HandlerBit {
  int exception;
  // A zero in pended means SHCSR has no pending bit for that handler; PendSV and SysTick are
  // pended through ICSR instead.
  uint32_t active, pended;
};
constexpr HandlerBit handler_bits[] = {
    {MemManage, 1u << 0, 1u << 13}, {BusFault, 1u << 1, 1u << 14}, {UsageFault, 1u << 3, 1u << 12},
    {SVCall, 1u << 7, 1u << 15},    {DebugMonitor, 1u << 8, 0},    {PendSV, 1u << 10, 0},
    {SysTick, 1u << 11, 0},
};
constexpr uint32_t MEMFAULTENA = 1u << 16, BUSFAULTENA = 1u << 17, USGFAULTENA = 1u << 18;

bool configurable_handler(int n) {
  return n == MemManage || n == BusFault || n == UsageFault || n == SVCall || n == DebugMonitor ||
         n == PendSV || n == SysTick;
}

}  // namespace

void SystemControl::reset() {
  enabled_.reset();
  pending_.reset();
  active_.reset();
  priority_.fill(0);
  // values_ runs parallel to plain, index for index; slot() and the lookups by r - plain depend on
  // that. CCR starts with STKALIGN set.
  for (size_t i = 0; i < values_.size(); ++i) values_[i] = plain[i].reset;
  shcsr_ = 0;
  reset_requested_ = false;
}

namespace {

constexpr models::StoredOnly scs_settings[] = {
    {SYST_CSR, SYST_CSR_ENABLE, "ENABLE in SYST_CSR: SysTick does not count on the board"},
};

}  // namespace

uint32_t SystemControl::unhonoured() const {
  return models::in_force(scs_settings, [&](uint32_t offset) { return values_[slot(offset)]; });
}

const char* SystemControl::unhonoured_setting(int bit) const { return models::what_of(scs_settings, bit); }

void SystemControl::activate(int n) {
  active_[n] = true;
  // Clearing the pending bit on entry lets the same exception be pended again while its handler
  // runs.
  pending_[n] = false;
}

// Lower numbers are more urgent. The three fixed priorities are negative, so no configurable byte
// can reach them.
int SystemControl::priority(int n) const {
  if (n == Reset) return -3;
  if (n == NMI) return -2;
  if (n == HardFault) return -1;
  return priority_[n];
}

int SystemControl::group_priority(int n) const {
  const int p = priority(n);
  if (p < 0) return p;
  // PRIGROUP gives the number of the highest subpriority bit. With PRIGROUP 4 the mask is 0xE0, so
  // priorities 0x50 and 0x40 both fall in group 0x40 and cannot preempt each other. With 7 the
  // mask is empty and every configurable priority is in group 0.
  return p & (0xFF << (prigroup() + 1)) & 0xFF;
}

// The most urgent of the active exceptions and the mask registers. With an active handler at 0x50,
// PRIGROUP 3 and BASEPRI 0x40 the result is 0x40; PRIMASK lowers it to 0 and FAULTMASK to -1. An
// active NMI stays at -2, since the masks only ever lower the value.
int SystemControl::execution_priority(bool primask, bool faultmask, uint32_t basepri) const {
  int p = thread_priority;
  for (int n = 1; n < exception_count; ++n)
    if (active_[n] && group_priority(n) < p) p = group_priority(n);
  const int base = basepri & priority_bits & (0xFF << (prigroup() + 1));
  // A BASEPRI of 0 means no masking, not priority 0.
  if (base != 0 && base < p) p = base;
  if (primask && p > 0) p = 0;
  if (faultmask && p > -1) p = -1;
  return p;
}

int SystemControl::next_pending() const {
  int best = 0;
  for (int n = NMI; n < exception_count; ++n) {
    // A disabled interrupt stays pending but is no candidate; system exceptions have no enable bit
    // here.
    if (!pending_[n] || (n >= FirstInterrupt && !enabled_[n])) continue;
    // Compares the whole priority, subpriority included. The strict comparison leaves a tie with
    // the lower exception number.
    if (best == 0 || priority(n) < priority(best)) best = n;
  }
  return best;
}

bool SystemControl::preempts(int n, int execution_priority) const {
  // Only the group counts, and an equal group does not preempt: the exception stays pending until
  // the running handler ends.
  return group_priority(n) < execution_priority;
}

bool SystemControl::fault_enabled(int n) const {
  switch (n) {
    case MemManage: return shcsr_ & MEMFAULTENA;
    case BusFault: return shcsr_ & BUSFAULTENA;
    case UsageFault: return shcsr_ & USGFAULTENA;
    default: return true;
  }
}

void SystemControl::record_fault(uint32_t bits, uint32_t address) {
  stored<CFSR>() |= bits;
  // The address registers change only with their valid bit, so a fault reported without an address
  // keeps the earlier one.
  if (bits & MMARVALID) stored<MMFAR>() = address;
  if (bits & BFARVALID) stored<BFAR>() = address;
}

void SystemControl::record_hard_fault(uint32_t hfsr_bits) { stored<HFSR>() |= hfsr_bits; }

unsigned SystemControl::prigroup() const { return (stored<AIRCR>() & AIRCR_PRIGROUP) >> 8; }

uint32_t SystemControl::icsr(int current) const {
  uint32_t value = static_cast<uint32_t>(current) & 0x1FF;
  // The current exception is subtracted only if its bit is set, because a write to SHCSR can clear
  // it while the handler runs.
  int others = active_count() - (current != 0 && active_[current] ? 1 : 0);
  if (current != 0 && others == 0) value |= RETTOBASE;
  value |= static_cast<uint32_t>(next_pending()) << 12;
  // Counts disabled interrupts too, unlike the exception number placed at bit 12 above.
  for (int n = FirstInterrupt; n < exception_count; ++n)
    if (pending_[n]) value |= ISRPENDING;
  if (pending_[SysTick]) value |= PENDSTSET;
  if (pending_[PendSV]) value |= PENDSVSET;
  if (pending_[NMI]) value |= NMIPENDSET;
  return value;
}

uint32_t SystemControl::read_word(uint32_t offset, int current) const {
  auto nvic_bits = [&](uint32_t base, const std::bitset<exception_count>& bits) {
    const int word = (offset - base) / 4;
    uint32_t value = 0;
    for (int i = 0; i < 32; ++i) {
      const int n = FirstInterrupt + word * 32 + i;
      if (n < exception_count && bits[n]) value |= 1u << i;
    }
    return value;
  };
  auto priority_bytes = [&](int first) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      if (first + i < exception_count) value |= uint32_t(priority_[first + i]) << (8 * i);
    return value;
  };
  if (offset >= NVIC_ISER && offset < NVIC_ISER + 4 * nvic_words) return nvic_bits(NVIC_ISER, enabled_);
  // The set and clear arrays read back the same state; they differ only when written.
  if (offset >= NVIC_ICER && offset < NVIC_ICER + 4 * nvic_words) return nvic_bits(NVIC_ICER, enabled_);
  if (offset >= NVIC_ISPR && offset < NVIC_ISPR + 4 * nvic_words) return nvic_bits(NVIC_ISPR, pending_);
  if (offset >= NVIC_ICPR && offset < NVIC_ICPR + 4 * nvic_words) return nvic_bits(NVIC_ICPR, pending_);
  if (offset >= NVIC_IABR && offset < NVIC_IABR + 4 * nvic_words) return nvic_bits(NVIC_IABR, active_);
  if (offset >= NVIC_IPR && offset < NVIC_IPR + interrupt_lines)
    return priority_bytes(FirstInterrupt + int(offset - NVIC_IPR));
  // SHPR1's first byte belongs to exception 4, MemManage, so offset 0xD20 starts at exception 12.
  if (offset >= SHPR1 && offset <= SHPR3) return priority_bytes(4 + int(offset - SHPR1));
  switch (offset) {
    case ICSR: return icsr(current);
    case AIRCR: return (vectkeystat << 16) | (stored<AIRCR>() & AIRCR_PRIGROUP);
    case SHCSR: return shcsr();
  }
  const Register* r = find(plain_map, offset);
  return r ? values_[r - plain] : 0;
}

uint32_t SystemControl::shcsr() const {
  uint32_t value = shcsr_ & (MEMFAULTENA | BUSFAULTENA | USGFAULTENA);
  for (const HandlerBit& h : handler_bits) {
    if (active_[h.exception]) value |= h.active;
    if (pending_[h.exception]) value |= h.pended;
  }
  return value;
}

bool SystemControl::knows(uint32_t offset) const {
  // An offset below base wraps to a huge unsigned value, so one comparison checks both ends.
  auto within = [&](uint32_t base, uint32_t bytes) { return offset - base < bytes; };
  for (uint32_t base : {NVIC_ISER, NVIC_ICER, NVIC_ISPR, NVIC_ICPR, NVIC_IABR})
    if (within(base, 4 * nvic_words)) return true;
  return within(NVIC_IPR, interrupt_lines) || within(SHPR1, SHPR3 + 4 - SHPR1) || offset == ICSR ||
         offset == SHCSR || offset == STIR || find(plain_map, offset) != nullptr;
}

uint32_t SystemControl::read(uint32_t offset, bool) {
  return read_word(offset, core_ ? core_->current_exception() : ThreadMode);
}

void SystemControl::write(uint32_t offset, models::Write w) {
  write_word(offset, w.value, w.lanes);
  // Called after the change, so that the core finds the new state.
  if (core_) core_->exceptions_changed();
}

void SystemControl::write_word(uint32_t offset, uint32_t value, uint32_t lanes) {
  const uint32_t bits = value & lanes;
  auto nvic_action = [&](uint32_t base, std::bitset<exception_count>& target, bool set) {
    const int word = (offset - base) / 4;
    for (int i = 0; i < 32; ++i) {
      const int n = FirstInterrupt + word * 32 + i;
      // Zero bits do nothing, so bytes outside the written lanes, already masked to zero, leave
      // their interrupts alone.
      if (n < exception_count && (bits & (1u << i))) target[n] = set;
    }
  };
  auto priority_bytes = [&](int first) {
    for (int i = 0; i < 4; ++i) {
      const int n = first + i;
      // Needs the lane check: an unwritten byte is zero in bits and would otherwise reset that
      // priority to 0.
      if (n >= exception_count || !(lanes & (0xFFu << (8 * i)))) continue;
      // Reserved bytes in the SHPR registers, such as exception 7, keep reading 0.
      if (n < FirstInterrupt && !configurable_handler(n)) continue;
      // The low four bits are dropped: writing 0x5A stores 0x50.
      priority_[n] = (bits >> (8 * i)) & priority_bits;
    }
  };
  if (offset >= NVIC_ISER && offset < NVIC_ISER + 4 * nvic_words)
    return nvic_action(NVIC_ISER, enabled_, true);
  if (offset >= NVIC_ICER && offset < NVIC_ICER + 4 * nvic_words)
    return nvic_action(NVIC_ICER, enabled_, false);
  if (offset >= NVIC_ISPR && offset < NVIC_ISPR + 4 * nvic_words)
    return nvic_action(NVIC_ISPR, pending_, true);
  if (offset >= NVIC_ICPR && offset < NVIC_ICPR + 4 * nvic_words)
    return nvic_action(NVIC_ICPR, pending_, false);
  if (offset >= NVIC_IPR && offset < NVIC_IPR + interrupt_lines)
    return priority_bytes(FirstInterrupt + int(offset - NVIC_IPR));
  if (offset >= SHPR1 && offset <= SHPR3) return priority_bytes(4 + int(offset - SHPR1));
  switch (offset) {
    case SYST_CVR: stored<SYST_CVR>() = 0; return;  // any write clears the counter
    case ICSR: return write_icsr(bits);
    case AIRCR:
      // Writes without the key are ignored (B3.2.6).
      if ((lanes & 0xFFFF0000u) != 0xFFFF0000u || (value >> 16) != vectkey) return;
      if (bits & AIRCR_SYSRESETREQ) reset_requested_ = true;
      break;
    case SHCSR: return write_shcsr(bits, lanes);
    case STIR:
      // Pends the interrupt even if it is disabled; it waits until it is enabled.
      if ((bits & 0x1FF) < interrupt_lines) pending_[FirstInterrupt + (bits & 0x1FF)] = true;
      return;
  }
  if (const Register* r = find(plain_map, offset))
    values_[r - plain] = r->after(values_[r - plain], {value, lanes});
}

void SystemControl::write_icsr(uint32_t bits) {
  if (bits & NMIPENDSET) pending_[NMI] = true;
  if (bits & PENDSVSET) pending_[PendSV] = true;
  // The clear bits are tested after the set bits, so clear wins when both are written.
  if (bits & PENDSVCLR) pending_[PendSV] = false;
  if (bits & PENDSTSET) pending_[SysTick] = true;
  if (bits & PENDSTCLR) pending_[SysTick] = false;
}

// The fault enables are stored; the active and pending bits set the
// exceptions' state, byte lanes not written keeping what they read.
void SystemControl::write_shcsr(uint32_t bits, uint32_t lanes) {
  constexpr uint32_t enables = MEMFAULTENA | BUSFAULTENA | USGFAULTENA;
  const uint32_t all = (shcsr() & ~lanes) | bits;
  shcsr_ = all & enables;
  for (const HandlerBit& h : handler_bits) {
    active_[h.exception] = all & h.active;
    // Without this test a mask of 0 would cancel a pending PendSV or SysTick on any write to
    // SHCSR.
    if (h.pended) pending_[h.exception] = all & h.pended;
  }
}

}  // namespace f4sim::core
