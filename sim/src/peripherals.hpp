// The peripheral models of the board, behind one address-decoding front.
// The core (board.cpp) maps these regions as MMIO and forwards every access;
// the models read the time from the core's instruction counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/memory_map.hpp"
#include "f4sim/board.hpp"

namespace f4sim {

// A stretch of 4 KiB pages that the core maps for the models.
using Region = core::Area;

class Peripherals {
 public:
  // `now` points at the core's count of executed instructions.
  Peripherals(const Options& options, const uint64_t* now);
  ~Peripherals();

  // The regions to map: every row of the wiring, modelled or not (not the
  // system control space, which the core owns).
  std::vector<Region> regions() const;

  // Every register to its reset value, as a system reset does. The records
  // of what left the chip (frames, pin changes) and the access log stay; a
  // frame the reset cuts shows so.
  void reset();
  void clear_records();
  // Drops the records so far, except frames still on the line.
  void forget_records();
  uint64_t records_dropped() const;  // past Options::record_cap since clear_records()

  // An access by the core at an absolute address; logged when log_accesses.
  uint32_t read(uint32_t address, unsigned width);
  void write(uint32_t address, unsigned width, uint32_t value);
  // The same without a log entry and without side effects on reads
  // (no RXNE clear, no ready-flag poll count): the debugger's view.
  uint32_t peek(uint32_t address, unsigned width) const;
  void poke(uint32_t address, unsigned width, uint32_t value);

  // Whether a model's register answers at every byte: the debugger's view
  // of an unmodelled block is "no memory".
  bool answers(uint32_t address, unsigned width) const;

  std::vector<Access>& accesses();

  // An access by the core that reached nothing modelled: read() gives 0 and
  // write() drops it. The first of a stretch is recorded; this hands it to
  // the core once, with the PC of the instruction that made it.
  bool take_unmodelled_stop(uint32_t pc);
  // The core cannot fetch from a row of the wiring: true (and recorded)
  // when the row is one the board does not model, such as system memory.
  bool unmodelled_fetch(uint32_t pc);
  const std::vector<UnmodelledAccess>& unmodelled() const;
  // A setting the board cannot honour, noted once per block and setting.
  void note(const std::string& block, const std::string& setting);
  const std::vector<Unhonoured>& unhonoured() const;
  // Both reports start afresh (a new image); reset() keeps them.
  void clear_reports();
  // A store by the core to flash: the flash interface flags it (PGSERR).
  void refuse_flash_store();

  const std::vector<Frame>& uart_frames(int n) const;
  void uart_receive(int n, const std::vector<uint16_t>& words);
  const std::vector<Frame>& spi_frames(int n) const;

  // While the core waits: the count at which every USART and SPI will have
  // sent what it holds (0 when none holds anything), and the frames they
  // still hold recorded ahead, at their times, until time goes on.
  uint64_t lines_idle_at();
  void look_ahead();

  bool pin(char port, int pin) const;
  void drive_pin(char port, int pin, bool level);
  const std::vector<PinChange>& pin_changes() const;

  uint32_t sysclk_hz() const;
  uint32_t hclk_hz() const;
  uint32_t pclk1_hz() const;
  uint32_t pclk2_hz() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace f4sim
