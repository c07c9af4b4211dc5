// Exception entry and return, done by the board because Unicorn does not do
// them on M-profile (ARMv7-M ARM B1.5.6 to B1.5.8, B1.5.15 for lockup).
#include <cstdio>
#include <cstring>

#include "core.hpp"

namespace f4sim::core {
namespace {

// Unicorn's numbers for the exceptions it raises to the trap hook.
enum Trap : uint32_t {
  UndefinedInstruction = 1,
  SupervisorCall = 2,
  PrefetchAbort = 3,
  DataAbort = 4,
  Breakpoint = 7,
  ExceptionExit = 8,
  NoCoprocessor = 17,
  InvalidState = 18,
  Unaligned = 22,
};

constexpr uint32_t frame_size = 0x20;
constexpr uint32_t xpsr_align = 1u << 9;  // the frame was realigned by 4 bytes
constexpr uint32_t xpsr_it_mask = 0x0600FC00;
constexpr uint32_t control_spsel = 1u << 1;

// EXC_RETURN without a floating-point frame (B1.5.8).
constexpr uint32_t return_to_handler = 0xFFFFFFF1;
constexpr uint32_t return_to_thread_msp = 0xFFFFFFF9;
constexpr uint32_t return_to_thread_psp = 0xFFFFFFFD;

const char* exception_name(int n) {
  switch (n) {
    case NMI: return "NMI";
    case HardFault: return "HardFault";
    case MemManage: return "MemManage";
    case BusFault: return "BusFault";
    case UsageFault: return "UsageFault";
    case SVCall: return "SVCall";
    case PendSV: return "PendSV";
    case SysTick: return "SysTick";
    default: return "interrupt";
  }
}

}  // namespace

int Core::execution_priority() const {
  uint32_t primask = 0, faultmask = 0, basepri = 0;
  uc_reg_read(uc_, UC_ARM_REG_PRIMASK, &primask);
  uc_reg_read(uc_, UC_ARM_REG_FAULTMASK, &faultmask);
  uc_reg_read(uc_, UC_ARM_REG_BASEPRI, &basepri);
  return scs_.execution_priority(primask & 1, faultmask & 1, basepri);
}

void Core::pend(int n) {
  if (n < NMI || n >= exception_count) throw RunError("no exception number " + std::to_string(n));
  scs_.set_pending(n, true);
  exceptions_changed();
}

// Takes the most urgent pending exception if it may preempt. False on lockup.
bool Core::take_pending() {
  const int n = scs_.next_pending();
  watching_ = n != 0;
  if (n == 0 || !scs_.preempts(n, execution_priority())) return true;
  return enter(n, reg(PC));
}

// PushStack and ExceptionTaken.
bool Core::enter(int n, uint32_t return_address) {
  const bool from_thread = ipsr_ == 0;
  const bool on_psp = from_thread && (reg(CONTROL) & control_spsel);
  const uint32_t sp = reg(SP);
  const uint32_t xpsr = reg(XPSR);
  const bool realign = scs_.stack_align() && (sp & 4);
  const uint32_t frame = (sp - frame_size) & (scs_.stack_align() ? ~7u : ~3u);
  const uint32_t words[8] = {reg(0),
                             reg(1),
                             reg(2),
                             reg(3),
                             reg(12),
                             reg(LR),
                             return_address & ~1u,
                             (xpsr & ~xpsr_align) | (realign ? xpsr_align : 0)};
  if (uc_mem_write(uc_, frame, words, sizeof words) != UC_ERR_OK) {
    lockup_ = std::string("stacking for ") + exception_name(n) + " failed: no memory at " + hex(frame);
    return false;
  }
  uint32_t vector = 0;
  if (!read_memory(scs_.vtor() + 4u * n, &vector, 4)) {
    lockup_ = std::string("no vector for ") + exception_name(n) + " at " + hex(scs_.vtor() + 4u * n);
    return false;
  }
  set_reg(SP, frame);
  lowest_sp_ = std::min(lowest_sp_, frame);
  if (on_psp) {
    uint32_t control = reg(CONTROL) & ~control_spsel;  // handlers run on MSP
    uc_reg_write(uc_, UC_ARM_REG_CONTROL, &control);
  }
  set_reg(LR, from_thread ? (on_psp ? return_to_thread_psp : return_to_thread_msp) : return_to_handler);
  // A vector without the Thumb bit faults on its first instruction (INVSTATE).
  uint32_t new_xpsr = (xpsr & ~(xpsr_it_mask | xpsr_thumb | ipsr_mask)) | static_cast<uint32_t>(n) |
                      ((vector & 1) ? xpsr_thumb : 0);
  uc_reg_write(uc_, UC_ARM_REG_XPSR, &new_xpsr);
  uc_reg_write(uc_, UC_ARM_REG_PC, &vector);
  scs_.activate(n);
  ipsr_ = n;
  watching_ = scs_.next_pending() != 0;
  return true;
}

// ExceptionReturn and PopStack; an invalid return is a UsageFault (INVPC).
bool Core::exception_return(uint32_t exc_return) {
  const int returning = ipsr_;
  if (returning == 0)  // a branch to 0xFxxxxxxx from thread mode: never executable
    return fault(MemManage, IACCVIOL, 0, exc_return & ~1u,
                 "branch to " + hex(exc_return) + " outside an exception handler");
  const bool valid = exc_return == return_to_handler || exc_return == return_to_thread_msp ||
                     exc_return == return_to_thread_psp;
  const bool to_thread = exc_return != return_to_handler;
  const bool others_active = scs_.active_count() > 1;
  if (!valid || !scs_.active(returning) || (to_thread && others_active) || (!to_thread && !others_active))
    return fault(UsageFault, INVPC, 0, exc_return, "invalid exception return " + hex(exc_return));

  const bool to_psp = exc_return == return_to_thread_psp;
  uint32_t sp = 0;
  uc_reg_read(uc_, to_psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, &sp);
  uint32_t words[8];
  if (uc_mem_read(uc_, sp, words, sizeof words) != UC_ERR_OK) {
    lockup_ = "unstacking failed: no memory at " + hex(sp);
    return false;
  }
  const uint32_t xpsr = words[7];
  const int new_ipsr = static_cast<int>(xpsr & ipsr_mask);
  if (to_thread != (new_ipsr == 0))
    return fault(UsageFault, INVPC, 0, exc_return, "exception return to a frame of the wrong mode");

  scs_.deactivate(returning);
  sp += frame_size + ((xpsr & xpsr_align) && scs_.stack_align() ? 4 : 0);
  for (int r = 0; r < 4; ++r) set_reg(r, words[r]);
  set_reg(12, words[4]);
  set_reg(LR, words[5]);
  uint32_t restored = xpsr & ~xpsr_align;
  uc_reg_write(uc_, UC_ARM_REG_XPSR, &restored);  // IPSR first: the core leaves handler mode
  ipsr_ = new_ipsr;
  if (to_psp) {
    uint32_t control = reg(CONTROL) | control_spsel;
    uc_reg_write(uc_, UC_ARM_REG_CONTROL, &control);
  }
  uc_reg_write(uc_, to_psp ? UC_ARM_REG_PSP : UC_ARM_REG_MSP, &sp);
  uint32_t pc = (words[6] & ~1u) | ((xpsr & xpsr_thumb) ? 1 : 0);
  uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
  watching_ = scs_.next_pending() != 0;
  return true;
}

// A synchronous fault: taken as its own exception when SHCSR enables it and
// its priority allows, else escalated to HardFault; a fault that HardFault
// cannot preempt locks the core up. False on lockup.
bool Core::fault(int kind, uint32_t cfsr_bits, uint32_t address, uint32_t return_address,
                 const std::string& what) {
  const int priority = execution_priority();
  int target = kind;
  if (kind != HardFault && (!scs_.fault_enabled(kind) || !scs_.preempts(kind, priority))) {
    target = HardFault;
    scs_.record_hard_fault(FORCED);
  }
  scs_.record_fault(cfsr_bits, address);
  const bool lockup = target == HardFault && priority <= -1;
  record({count_, return_address, target, what, 1, lockup});
  if (lockup) {
    const std::string at = hex(return_address);
    lockup_ = "lockup: " + what + (what.find(at) == std::string::npos ? " at " + at : "") + lockup_place();
    return false;
  }
  return enter(target, return_address);
}

// Why HardFault could not be taken: it or NMI is active, or FAULTMASK is set.
std::string Core::lockup_place() const {
  if (ipsr_ == HardFault || ipsr_ == NMI) return std::string(" in the ") + exception_name(ipsr_) + " handler";
  const std::string mode =
      ipsr_ == 0 ? "thread mode" : std::string("the ") + exception_name(ipsr_) + " handler";
  return " with FAULTMASK set in " + mode;
}

// The same fault again adds to its count; past the ceiling, one last entry
// counts every fault that differs from those kept.
void Core::record(const FaultEvent& event) {
  constexpr size_t ceiling = 64;
  for (FaultEvent& f : faults_) {
    if (f.pc == event.pc && f.exception == event.exception && f.lockup == event.lockup &&
        f.what == event.what) {
      ++f.count;
      return;
    }
  }
  if (faults_.size() == ceiling) {
    ++faults_.back().count;
    return;
  }
  faults_.push_back(event);
  if (faults_.size() == ceiling) faults_.back().what += "; further faults that differ are counted here";
}

bool Core::handle_trap(uint32_t number) {
  const uint32_t pc = reg(PC);
  switch (number) {
    case SupervisorCall: {
      // The return address is the instruction after the svc, where the PC is now.
      if (scs_.preempts(SVCall, execution_priority())) return enter(SVCall, pc);
      return fault(HardFault, 0, 0, pc, "svc while its priority is masked");
    }
    case ExceptionExit: return exception_return(pc | 1);
    case Breakpoint:
      // No debugger is attached and DebugMonitor is off: it escalates.
      --count_;
      scs_.record_hard_fault(DEBUGEVT);
      return fault(HardFault, 0, 0, pc, "bkpt without a debugger");
    case PrefetchAbort: return fetch_fault(pc);
    case DataAbort: --count_; return fault(BusFault, PRECISERR, 0, pc, "bus error on a data access");
    case NoCoprocessor:
      --count_;
      return fault(UsageFault, NOCP, 0, pc, "floating-point instruction with the FPU off");
    case InvalidState: return invalid_state(pc);
    case Unaligned: --count_; return fault(UsageFault, UNALIGNED, 0, pc, "unaligned access");
    case UndefinedInstruction: return undefined_instruction(pc);
    default:
      lockup_ = "unexpected exception " + std::to_string(number) + " from the core at " + hex(pc);
      return false;
  }
}

// Unicorn reports code it cannot decode; with the Thumb bit clear that is
// the M-profile's invalid state, raised before the instruction started.
bool Core::undefined_instruction(uint32_t pc) {
  if (!(reg(XPSR) & xpsr_thumb)) return invalid_state(pc);
  --count_;  // counted when it started, but it did not complete
  return fault(UsageFault, UNDEFINSTR, 0, pc, "undefined instruction at " + hex(pc));
}

// EPSR.T clear: the instruction at `pc` cannot run (INVSTATE).
bool Core::invalid_state(uint32_t pc) {
  return fault(UsageFault, INVSTATE, 0, pc, "execution with the Thumb bit clear at " + hex(pc));
}

bool Core::handle_error(uc_err err) {
  const uint32_t pc = reg(PC);
  const std::string address = hex(unmapped_address_);
  switch (err) {
    case UC_ERR_READ_UNMAPPED:
      --count_;  // counted when it started, but it did not complete
      return fault(BusFault, PRECISERR | BFARVALID, unmapped_address_, pc,
                   "read of unmapped address " + address);
    case UC_ERR_WRITE_UNMAPPED:
      --count_;
      return fault(BusFault, PRECISERR | BFARVALID, unmapped_address_, pc,
                   "write of unmapped address " + address);
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT: return fetch_fault(pc);
    case UC_ERR_INSN_INVALID:
      // Unicorn stops after wfe and yield as if they were undefined; the
      // architecture lets them complete at once, so the board goes on. The
      // instruction after the hint is the culprit when it was the last one started.
      if (last_pc_ != pc && (follows(pc, wfe_narrow, wfe_wide) || follows(pc, yield_narrow, yield_wide)))
        return true;
      return undefined_instruction(pc);
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED:
      --count_;
      return fault(UsageFault, UNALIGNED, 0, pc, "unaligned access at " + hex(pc));
    case UC_ERR_FETCH_UNALIGNED:
      return fault(UsageFault, INVSTATE, 0, pc, "unaligned instruction fetch at " + hex(pc));
    default: lockup_ = std::string("the core stopped: ") + uc_strerror(err) + " at " + hex(pc); return false;
  }
}

// The default memory map (ARMv7-M ARM B3.1): the peripheral, device and
// system regions never hold code (MemManage); elsewhere a fetch where the
// chip has no memory is a bus error.
bool Core::fetch_fault(uint32_t address) {
  const bool execute_never = (address >= 0x40000000 && address < 0x60000000) || address >= 0xA0000000;
  if (execute_never)
    return fault(MemManage, IACCVIOL, 0, address,
                 "instruction fetch from execute-never address " + hex(address));
  // (System memory and the FSMC banks are rows of the wiring: a fetch there
  // stops the run as unmodelled before it comes here.)
  return fault(BusFault, IBUSERR, 0, address, "instruction fetch from unmapped address " + hex(address));
}

}  // namespace f4sim::core
