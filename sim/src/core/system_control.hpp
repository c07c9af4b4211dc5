// The system control space of the Cortex-M4 (ARMv7-M ARM B3.2, B3.3, B3.4):
// SysTick, NVIC and the system control block, and with them the state of
// every exception: enabled, pending, active, and its priority.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "models/model.hpp"
#include "scs_registers.hpp"

namespace f4sim::core {

// Exception numbers (ARMv7-M ARM B1.5.2).
enum Exception : int {
  ThreadMode = 0,
  Reset = 1,
  NMI = 2,
  HardFault = 3,
  MemManage = 4,
  BusFault = 5,
  UsageFault = 6,
  SVCall = 11,
  DebugMonitor = 12,
  PendSV = 14,
  SysTick = 15,
  FirstInterrupt = 16,
};

// The STM32F407 has 82 maskable interrupts (RM0090 table 61).
constexpr int interrupt_lines = 82;
constexpr int exception_count = FirstInterrupt + interrupt_lines;
// No exception active and no mask set.
constexpr int thread_priority = 256;

// Fault status bits (ARMv7-M ARM B3.2.15, B3.2.16).
enum FaultStatus : uint32_t {
  IACCVIOL = 1u << 0,
  MMARVALID = 1u << 7,
  IBUSERR = 1u << 8,
  PRECISERR = 1u << 9,
  BFARVALID = 1u << 15,
  UNDEFINSTR = 1u << 16,
  INVSTATE = 1u << 17,
  INVPC = 1u << 18,
  NOCP = 1u << 19,
  UNALIGNED = 1u << 24,
  DIVBYZERO = 1u << 25,
};
enum HardFaultStatus : uint32_t {
  VECTTBL = 1u << 1,
  FORCED = 1u << 30,
  DEBUGEVT = 1u << 31,
};

// What the system control space needs of the core.
class ExceptionContext {
 public:
  // The exception the core is handling (IPSR): ICSR shows it.
  virtual int current_exception() const = 0;
  // Software changed what is pending or enabled: the core looks for an
  // exception to take before its next instruction.
  virtual void exceptions_changed() = 0;

 protected:
  ~ExceptionContext() = default;
};

// The 4 KiB space at 0xE000E000, a block of the bus like the others.
class SystemControl final : public models::Model {
 public:
  SystemControl() { reset(); }
  void connect(ExceptionContext& core) { core_ = &core; }

  void reset() override;
  uint32_t read(uint32_t offset, bool observe) override;
  void write(uint32_t offset, models::Write w) override;
  // The NVIC's arrays, the system control block's registers it models and
  // SysTick's; anything else (the MPU, the debug registers) is unmodelled.
  bool knows(uint32_t offset) const override;
  uint32_t unhonoured() const override;
  const char* unhonoured_setting(int bit) const override;
  const char* unhonoured_block(int) const override { return "SysTick"; }

  bool pending(int n) const { return pending_[n]; }
  bool active(int n) const { return active_[n]; }
  void set_pending(int n, bool on) { pending_[n] = on; }
  void activate(int n);
  void deactivate(int n) { active_[n] = false; }
  int active_count() const { return static_cast<int>(active_.count()); }

  // Priorities as the ARMv7-M ARM compares them: Reset -3, NMI -2,
  // HardFault -1, the rest 0 to 255 from SHPR and NVIC_IPR.
  int priority(int n) const;
  // The execution priority from the active exceptions and the masks.
  int execution_priority(bool primask, bool faultmask, uint32_t basepri) const;
  // The pending, enabled exception that would be taken next, or 0.
  int next_pending() const;
  // Whether exception n can preempt at the given execution priority.
  bool preempts(int n, int execution_priority) const;
  // A configurable fault (MemManage, BusFault, UsageFault) that SHCSR enables.
  bool fault_enabled(int n) const;

  void record_fault(uint32_t cfsr_bits, uint32_t address);
  void record_hard_fault(uint32_t hfsr_bits);

  uint32_t vtor() const { return stored<scs::VTOR>(); }
  bool stack_align() const { return stored<scs::CCR>() & scs::CCR_STKALIGN; }
  bool unaligned_trap() const { return stored<scs::CCR>() & scs::CCR_UNALIGN_TRP; }
  bool divide_by_zero_trap() const { return stored<scs::CCR>() & scs::CCR_DIV_0_TRP; }
  // CPACR's two-bit access field of CP10 or CP11: 0 none, 1 privileged, 3 full.
  unsigned coprocessor_access(int cp) const { return (stored<scs::CPACR>() >> (2 * cp)) & 3; }
  // AIRCR.SYSRESETREQ was written: the firmware asks for a system reset.
  bool reset_requested() const { return reset_requested_; }

 private:
  template <uint32_t Offset>
  uint32_t stored() const {
    static constexpr size_t slot = scs::slot(Offset);
    return values_[slot];
  }
  template <uint32_t Offset>
  uint32_t& stored() {
    static constexpr size_t slot = scs::slot(Offset);
    return values_[slot];
  }
  int group_priority(int n) const;
  uint32_t read_word(uint32_t offset, int current) const;
  void write_word(uint32_t offset, uint32_t value, uint32_t lanes);
  uint32_t icsr(int current) const;
  uint32_t shcsr() const;
  unsigned prigroup() const;
  void write_icsr(uint32_t bits);
  void write_shcsr(uint32_t bits, uint32_t lanes);

  ExceptionContext* core_ = nullptr;  // none: thread mode, nobody to tell

  std::bitset<exception_count> enabled_, pending_, active_;
  std::array<uint8_t, exception_count> priority_{};  // SHPR bytes for 4-15, IPR for 16+
  // The plain registers, in the order of scs::plain.
  std::array<uint32_t, std::size(scs::plain)> values_{};
  uint32_t shcsr_ = 0;  // only its fault enables; the rest is exception state
  bool reset_requested_ = false;
};

}  // namespace f4sim::core
