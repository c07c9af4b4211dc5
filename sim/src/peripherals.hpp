// The models of the board behind one address decoder: the bus the core
// (core/core.cpp) maps as MMIO and forwards every access to. The models
// read the time from the core's instruction counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "system_bus.hpp"

namespace f4sim {

class Peripherals final : public SystemBus {
 public:
  // `now` points at the core's count of executed instructions.
  Peripherals(const Options& options, const uint64_t* now);
  ~Peripherals() override;

  // The regions to map: every row of the wiring, modelled or not.
  std::vector<Region> regions() const override;

  // Every register to its reset value, as a system reset does. The records
  // of what left the chip (frames, pin changes) and the access log stay; a
  // frame the reset cuts shows so.
  void reset() override;
  void clear_records();
  // Drops the records so far, except frames still on the line.
  void forget_records();
  uint64_t records_dropped() const;  // past Options::record_cap since clear_records()

  uint32_t read(uint32_t address, unsigned width) override;
  void write(uint32_t address, unsigned width, uint32_t value) override;
  uint32_t peek(uint32_t address, unsigned width) const override;
  void poke(uint32_t address, unsigned width, uint32_t value) override;
  bool answers(uint32_t address, unsigned width) const override;

  std::vector<Access>& accesses();

  // An access by the core that reached nothing modelled: read() gives 0 and
  // write() drops it. The first of a stretch is recorded.
  bool take_unmodelled_stop(uint32_t pc) override;
  // The core cannot fetch from a row of the wiring: true (and recorded)
  // when the row is one the board does not model, such as system memory.
  bool unmodelled_fetch(uint32_t pc) override;
  const std::vector<UnmodelledAccess>& unmodelled() const override;
  const std::vector<Unhonoured>& unhonoured() const;
  // Both reports start afresh (a new image); reset() keeps them.
  void clear_reports();
  // A store by the core to flash: the flash interface flags it (PGSERR).
  void refuse_flash_store() override;

  const std::vector<Frame>& uart_frames(int n) const;
  void uart_receive(int n, const std::vector<uint16_t>& words);
  const std::vector<Frame>& spi_frames(int n) const;

  // While the core waits: the count at which every USART and SPI will have
  // sent what it holds (0 when none holds anything), and the frames they
  // still hold recorded ahead, at their times, until time goes on.
  uint64_t lines_idle_at() override;
  void look_ahead() override;

  core::SystemControl& system_control() override;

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
