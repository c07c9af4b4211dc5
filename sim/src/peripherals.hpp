// The peripheral models of the board, behind one address-decoding front.
// The core (board.cpp) maps these regions as MMIO and forwards every access;
// the models read the time from the core's instruction counter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "f4sim/board.hpp"

namespace f4sim {

struct Region {
  uint32_t base;  // 4 KiB aligned
  uint32_t size;  // multiple of 4 KiB
};

class Peripherals {
 public:
  // `now` points at the core's count of executed instructions.
  Peripherals(const Options& options, const uint64_t* now);
  ~Peripherals();

  // The regions to map (RCC, PWR, FLASH interface, GPIOA-I, USARTs, SPIs;
  // not the system control space, which the core owns).
  std::vector<Region> regions() const;

  // Every register to its reset value; logs, frames and pin changes cleared.
  void reset();

  // An access by the core at an absolute address; logged when log_accesses.
  uint32_t read(uint32_t address, unsigned width);
  void write(uint32_t address, unsigned width, uint32_t value);
  // The same without a log entry and without side effects on reads
  // (no RXNE clear, no ready-flag poll count): the debugger's view.
  uint32_t peek(uint32_t address, unsigned width) const;
  void poke(uint32_t address, unsigned width, uint32_t value);

  std::vector<Access>& accesses();

  // A store by the core to flash: the flash interface flags it (PGSERR).
  void refuse_flash_store();

  const std::vector<Frame>& uart_frames(int n) const;
  void uart_receive(int n, const std::vector<uint16_t>& words);
  const std::vector<Frame>& spi_frames(int n) const;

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
