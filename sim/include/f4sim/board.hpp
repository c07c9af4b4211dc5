// The emulated STM32F4 Discovery board: a Cortex-M4 core (Unicorn) with
// models of the peripherals the firmware touches, written from RM0090.
// Time on the board is counted in guest instructions: one core clock each.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace f4sim {

// An image the board will not run: not an ARM ELF, truncated, or a segment
// outside flash and RAM.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A run that went wrong for a test: a call that did not return, an unknown
// symbol, an access outside the memory map.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Options {
  bool crystal = true;       // false: HSERDY never sets
  unsigned ready_delay = 4;  // reads of RCC_CR/CFGR before a ready flag or SWS follows
  bool log_accesses = true;  // record every peripheral register access
  // Records kept of each kind (the access log, pin changes, the frames of
  // each line), about 100 MB each at most; later ones are counted in
  // records_dropped(), not kept, and the first one dropped is reported on
  // standard error.
  size_t record_cap = size_t{1} << 22;
};

// One access to a peripheral register (not to flash or RAM).
struct Access {
  uint64_t at;  // instructions executed when it happened
  uint32_t address;
  uint8_t width;  // 1, 2 or 4 bytes
  bool write;
  uint32_t value;  // the value written, or the value the read returned
};

// What cut a frame short while it was on the line: the far end sees it
// garbled or not at all.
enum class Cut : uint8_t {
  None,      // the frame went out whole
  Reset,     // the block was reset (RCC reset bit or a system reset)
  ClockOff,  // its bus clock was switched off
  Disabled,  // UE or TE cleared (UART), SPE or MSTR cleared or a mode fault (SPI)
  Rate,      // BRR or OVER8 changed (UART), BR changed (SPI)
  Format,    // M, PCE, PS or STOP changed (UART), DFF, CPOL, CPHA or LSBFIRST changed (SPI)
};

// One frame on a serial line.
struct Frame {
  uint64_t at;          // instruction count at its start bit (UART) or first clock edge (SPI)
  uint64_t length;      // its duration, in instructions
  uint16_t data;        // the data bits as sent (UART: parity bit included, as the line carries it)
  uint8_t bits;         // number of data bits on the line (parity included)
  Cut cut = Cut::None;  // at, length, data and bits stay as the frame was started
};

// "reset", "clock off", "disabled", "rate changed", "format changed"; "" for Cut::None.
const char* describe(Cut cut);

struct PinChange {
  uint64_t at;
  char port;    // 'A' to 'I'
  uint8_t pin;  // 0 to 15
  bool level;
};

enum class Stop {
  SelfLoop,    // the core sits in a branch to itself
  Budget,      // the instruction budget ran out
  Breakpoint,  // the chosen address was reached
  Returned,    // a call() came back
  Fault,       // the core could not go on (lockup, a fault the board cannot enter)
  Unmodelled,  // the core touched a block or register the board does not model
};

// An access to a block of the memory map that the board does not model, or
// to an offset where the block's model has no register. A read gives 0, a
// write is dropped; the run stops with the core at the instruction that made
// it (counted: it ran once), so a run from there makes the access again.
struct UnmodelledAccess {
  uint64_t at;  // instruction count
  uint32_t pc;  // the instruction that made the access
  uint32_t address;
  uint8_t width;  // 1, 2 or 4 bytes
  bool write;
  uint32_t value;           // the value written; 0 for a read
  std::string block;        // "TIM2", "USART3", ... or "reserved address space"
  uint32_t offset;          // from the block's base
  bool unknown_register;    // the block is modelled, this register is not
  std::string description;  // e.g. "TIM2 is not modelled: 4-byte read at offset 0x024 (0x40000024)"
};

// A setting the board stores but cannot act on (an interrupt or DMA enable,
// SysTick enabled, a line with no baud rate): noted once, the run goes on.
struct Unhonoured {
  uint64_t at;          // instruction count when it was first seen
  std::string block;    // "USART3", "SysTick", ...
  std::string setting;  // what is set and what the board does not do
};

// A fault the core took: it entered HardFault (or an enabled configurable
// fault handler) instead of going on, or it locked up. The same fault again
// (same pc, handler and what) adds to the count of the first.
struct FaultEvent {
  uint64_t at;       // instruction count of the first
  uint32_t pc;       // the stacked return address (the faulting instruction)
  int exception;     // the handler entered: 3 HardFault, 4 MemManage, 5 BusFault, 6 UsageFault
  std::string what;  // e.g. "read of unmapped address 0x30000000"
  uint64_t count = 1;
  bool lockup = false;  // no handler could be entered: the core locked up
};

struct Halt {
  Stop reason;
  uint32_t pc;
  std::string symbol;     // the function symbol holding pc, "" when none
  uint64_t instructions;  // executed since reset
  std::string detail;     // human-readable
};

// Core registers by number: 0-12 are r0-r12.
enum Reg : int { SP = 13, LR = 14, PC = 15, XPSR = 16, MSP = 17, PSP = 18, PRIMASK = 19, CONTROL = 20 };

class Board {
 public:
  // Throws std::bad_alloc (here or from a run) when the host cannot give
  // the core's translator its memory.
  explicit Board(Options options = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Loads an ELF image into flash (0x08000000, 1 MiB), SRAM (0x20000000,
  // 128 KiB) or CCM RAM (0x10000000, 64 KiB), then resets. Throws ImageError.
  void load(const std::string& elf_path);
  // Loads the first 512 KiB of a file at 0x08080000 (the memcard's card).
  // The rest of that area reads as erased flash (0xFF).
  void load_card(const std::string& path);
  void load_card(const std::vector<uint8_t>& bytes);

  // Core and peripheral reset: SP from word 0, PC from word 1; RAM keeps its
  // contents. The logs start afresh (a system reset by the firmware keeps the
  // frame logs: what went out on the lines stays, a frame it cut marked so).
  void reset();

  // Runs until a self-loop, the budget, a breakpoint or a fault. A run that
  // starts on a breakpoint goes past it. A fault the core can enter (it
  // escalates to HardFault) does not stop it; faults() records it.
  //
  // Peripheral time goes on while the core waits. Halted in a self-loop or
  // asleep in wfi with nothing to wake it, the core spins or sleeps until
  // every USART and SPI has sent what its data and shift registers hold: the
  // halt's count is the end of the last such frame (the count of reaching
  // the loop when nothing is held). If the budget ends first, the run ends on
  // the budget, and run again the core goes on waiting. When a run ends on
  // a self-loop, wfi or the budget, frames still held are in the frame logs
  // ahead, at the counts they will start at, for as long as nothing changes
  // their block before then.
  Halt run(uint64_t budget);
  // Runs until the core reaches the start of `symbol` (before executing it).
  Halt run_to(const std::string& symbol, uint64_t budget);
  void set_breakpoint(uint32_t address);
  void clear_breakpoints();

  // Calls a function of the image with AAPCS arguments (r0-r3, then the
  // stack) on the current state of the board and returns r0. Throws RunError
  // if it does not return within the budget; last_halt() tells where it stopped.
  // After a return, SP and PC are back where they were; other registers are not.
  uint32_t call(const std::string& symbol, const std::vector<uint32_t>& args = {},
                uint64_t budget = 20'000'000);
  uint32_t call(uint32_t address, const std::vector<uint32_t>& args = {}, uint64_t budget = 20'000'000);
  const Halt& last_halt() const;

  // Symbols of the loaded image. Function addresses have the Thumb bit cleared.
  std::optional<uint32_t> find_symbol(const std::string& name) const;
  uint32_t symbol(const std::string& name) const;  // throws RunError when missing
  uint32_t symbol_size(const std::string& name) const;
  std::string symbol_at(uint32_t address) const;  // function or object holding address, or ""

  // Memory as the core sees it. Peripheral and system-control registers go
  // through the bus's view for tests and tools: no entry in the access log,
  // and a read changes nothing (no flag cleared). Writes to flash program it. Throws
  // RunError where nothing answers.
  uint8_t read8(uint32_t address);
  uint16_t read16(uint32_t address);
  uint32_t read32(uint32_t address);
  std::vector<uint8_t> read(uint32_t address, size_t length);
  std::string read_string(uint32_t address, size_t max = 4096);
  void write8(uint32_t address, uint8_t value);
  void write16(uint32_t address, uint16_t value);
  void write32(uint32_t address, uint32_t value);
  void write(uint32_t address, const std::vector<uint8_t>& bytes);

  uint32_t reg(int r) const;
  void set_reg(int r, uint32_t value);

  uint64_t instructions() const;  // executed since reset
  uint32_t lowest_sp() const;     // lowest stack pointer seen since reset

  // Peripheral register accesses by the core, in order, since reset or the last clear.
  const std::vector<Access>& accesses() const;
  void clear_accesses();

  // USART1, USART2, USART3, UART4, UART5, USART6 as n = 1 to 6.
  const std::vector<Frame>& uart_frames(int n) const;
  std::string uart_text(int n) const;                            // the low 8 bits of every frame, in order
  void uart_receive(int n, const std::vector<uint16_t>& words);  // queued; one enters DR per frame time
  void uart_receive(int n, const std::string& bytes);

  // SPI1 to SPI3 as n = 1 to 3.
  const std::vector<Frame>& spi_frames(int n) const;

  // Every frame cut short on a USART or an SPI since reset, one line each
  // ("USART3 0x41 at 1234 cut: disabled"); "" when none was.
  std::string cut_frames() const;

  // GPIO: the level of a pin (IDR), a level driven from outside on an input
  // pin, and every change of an output level since reset.
  bool pin(char port, int pin) const;
  void drive_pin(char port, int pin, bool level);
  const std::vector<PinChange>& pin_changes() const;

  // Records are kept across a system reset by the firmware (what left the
  // chip stays seen) and cleared by reset(). forget_records() drops every
  // access, pin change and frame recorded so far, except a frame still on
  // the line (at + length > instructions()), which a cut may yet mark.
  void forget_records();
  uint64_t records_dropped() const;  // not kept since reset(), past Options::record_cap

  // Bus clocks of the moment, from the RCC model, in Hz.
  uint32_t sysclk_hz() const;
  uint32_t pclk1_hz() const;
  uint32_t pclk2_hz() const;

  // Sets an exception pending: 2 NMI, 3 HardFault, ..., 15 SysTick, 16 + n interrupt n.
  // It is taken before the next instruction when its priority allows (an
  // interrupt once NVIC_ISER enables it).
  void pend(int exception_number);

  // Accesses to what the board does not model, and settings it cannot
  // honour, since the image was loaded (a reset keeps them).
  const std::vector<UnmodelledAccess>& unmodelled_accesses() const;
  const std::vector<Unhonoured>& unhonoured() const;

  // Faults taken since reset, in the order of their first occurrence. At
  // most 64 entries: the last counts every further fault that differs.
  const std::vector<FaultEvent>& faults() const;
  // The exception the core is handling (IPSR), 0 in thread mode.
  int current_exception() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace f4sim
