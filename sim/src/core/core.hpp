// The Cortex-M4 core of the board: Unicorn running the Thumb code, plus what
// Unicorn leaves to the board on M-profile: the memory map with the bus
// mapped into it, exception entry and return, faults and their escalation,
// the instruction count that is the board's clock, self-loop detection,
// breakpoints and the lowest stack pointer.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "system_control.hpp"

#include "../hex.hpp"
#include "../system_bus.hpp"

namespace f4sim::core {

// Why a stretch of emulation ended.
enum class Event {
  None,
  SelfLoop,
  Budget,
  Breakpoint,
  Exception,     // a pending exception may now be taken
  Trap,          // Unicorn raised an exception (svc, exception return, fault)
  ResetRequest,  // AIRCR.SYSRESETREQ
  Unmodelled,    // an access reached a block or register the board does not model
  Fault,         // the next instruction faults where Unicorn would run it
  FlashStore,    // a store to flash completed: undo it
};

// Hints Unicorn stops at (first halfword of the wide forms in the low half).
constexpr uint16_t wfi_narrow = 0xBF30, wfe_narrow = 0xBF20, yield_narrow = 0xBF10;
constexpr uint32_t wfi_wide = 0x8003F3AF, wfe_wide = 0x8002F3AF, yield_wide = 0x8001F3AF;

// EPSR.T and IPSR within the xPSR.
constexpr uint32_t xpsr_thumb = 1u << 24;
constexpr uint32_t ipsr_mask = 0x1FF;

struct Outcome {
  Stop reason;
  uint32_t pc;
  std::string detail;
};

class Core final : private ExceptionContext {
 public:
  // `counter` is the instruction count that the models on the bus read.
  // Throws std::bad_alloc when the host cannot give the translator its memory.
  Core(SystemBus& bus, uint64_t& counter);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Flash is erased, RAM cleared, then the segments are copied in.
  void load(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& segments);
  // Replaces flash contents (the card area) as a programmer would.
  void program_flash(uint32_t address, const std::vector<uint8_t>& bytes);
  void reset();

  // Runs until `instructions` have executed or something stops the core.
  Outcome run(uint64_t instructions);
  // A call by symbol has begun: runs end when the PC reaches the return
  // sentinel, until it does or the core is reset. Without a call the
  // sentinel is memory like any other.
  void expect_return() { returns_ = true; }

  void add_breakpoint(uint32_t address);
  void remove_breakpoint(uint32_t address);
  void clear_breakpoints();
  bool has_breakpoint(uint32_t address) const;

  uint32_t reg(int r) const;
  void set_reg(int r, uint32_t value);

  // Access for the tests and the bench: false when nothing answers at the address.
  bool read_memory(uint32_t address, void* bytes, size_t length);
  bool write_memory(uint32_t address, const void* bytes, size_t length);

  uint64_t instructions() const { return count_; }
  uint32_t lowest_sp() const { return lowest_sp_; }
  void pend(int exception_number);
  const std::vector<FaultEvent>& faults() const { return faults_; }
  int current_exception() const override { return ipsr_; }

 private:
  struct MmioLink;

  static void on_instruction(uc_engine* uc, uint64_t pc, uint32_t size, void* self);
  static void on_breakpoint(uc_engine* uc, uint64_t pc, uint32_t size, void* self);
  static void on_trap(uc_engine* uc, uint32_t number, void* self);
  static bool on_unmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                          void* self);
  static bool on_flash_write(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t value,
                             void* self);
  static uint64_t on_peripheral_read(uc_engine* uc, uint64_t offset, unsigned size, void* link);
  static void on_peripheral_write(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* link);

  void map_memory();
  void after_peripheral_access();
  void check(uc_err err, const char* what) const;
  void forget_code(uint32_t address, size_t length);
  const Region* region_at(uint32_t address) const;
  void system_reset();
  bool follows(uint32_t pc, uint16_t narrow, uint32_t wide);
  uint32_t hint_before(uint32_t pc, uint16_t narrow);
  Outcome let_lines_finish(Outcome waiting, uint32_t resume);
  Outcome returned();

  // The per-instruction work that is not counting.
  bool attend(uint64_t pc);
  void note_stack(uint16_t effect);
  uint16_t classify(uint64_t pc);
  bool stop(Event event);
  void exceptions_changed() override;

  // Exceptions, after the ARMv7-M ARM's ExceptionEntry and ExceptionReturn.
  int execution_priority() const;
  bool take_pending();
  bool enter(int exception, uint32_t return_address);
  bool exception_return(uint32_t exc_return);
  bool fault(int kind, uint32_t cfsr_bits, uint32_t address, uint32_t return_address,
             const std::string& what);
  bool handle_trap(uint32_t number);
  bool undefined_instruction(uint32_t pc);
  bool invalid_state(uint32_t pc);
  bool handle_error(uc_err err);
  bool fetch_fault(uint32_t address);
  void record(const FaultEvent& event);
  std::string lockup_place() const;

  // Faults Unicorn does not raise: screened before the instruction runs.
  bool screen(uint64_t pc, uint8_t& hazard);
  bool raise(uint32_t pc, int kind, uint32_t cfsr_bits, const std::string& what);
  bool take_screened();
  bool condition_passed();
  // Stores that reached flash are undone; the flash interface flags them.
  void undo_flash_stores();

  SystemBus& bus_;
  SystemControl& scs_;  // the exception state, a model on the bus
  uc_engine* uc_ = nullptr;
  std::vector<uint8_t> flash_;
  std::vector<std::unique_ptr<MmioLink>> links_;
  std::vector<Region> regions_;
  std::vector<std::pair<uint32_t, uc_hook>> breakpoints_;

  // Hot state of the instruction hook.
  uint64_t& count_;
  uint64_t attention_ = 0;  // the count at which the hook takes the slow path
  uint64_t last_pc_ = ~0ull;
  uint32_t stopped_pc_ = ~0u;  // where the last stretch of emulation ended
  uint64_t budget_end_ = 0;
  bool asleep_ = false;                  // halted in wfi with nothing to wake it: run again, it sleeps on
  bool returns_ = false;                 // a call by symbol waits for the return sentinel
  std::vector<uint16_t> stack_effects_;  // per flash halfword
  std::vector<uint8_t> hazards_;         // per flash halfword
  uint32_t lowest_sp_ = 0;
  bool sp_unknown_ = false;
  bool watching_ = false;  // an exception is pending but masked

  Event event_ = Event::None;
  uint32_t trap_ = 0;
  uc_mem_type unmapped_type_ = UC_MEM_READ;
  uint32_t unmapped_address_ = 0;
  uint64_t run_start_count_ = 0;
  uint32_t run_start_pc_ = 0;
  int ipsr_ = 0;
  struct Screened {
    uint32_t pc;
    uint32_t xpsr;      // with the ITSTATE of the faulting instruction
    uint32_t regs[15];  // r0-r12, SP, LR before it
    int kind;
    uint32_t cfsr_bits;
    std::string what;
  } screened_{};
  struct FlashStore {
    uint32_t offset;
    std::vector<uint8_t> before;
  };
  std::vector<FlashStore> flash_stores_;
  std::string lockup_;
  std::vector<FaultEvent> faults_;
};

}  // namespace f4sim::core
