// A bare set of peripheral models with a hand-driven instruction counter.
#pragma once

#include <cstdint>

#include "f4sim/board.hpp"
#include "peripherals.hpp"

namespace f4test {

constexpr uint32_t RCC = 0x40023800;
constexpr uint32_t RCC_CR = RCC + 0x00, RCC_PLLCFGR = RCC + 0x04, RCC_CFGR = RCC + 0x08;
constexpr uint32_t RCC_AHB1RSTR = RCC + 0x10, RCC_APB1RSTR = RCC + 0x20, RCC_APB2RSTR = RCC + 0x24;
constexpr uint32_t RCC_AHB1ENR = RCC + 0x30, RCC_APB1ENR = RCC + 0x40, RCC_APB2ENR = RCC + 0x44;

constexpr uint32_t gpio(char port) { return 0x40020000 + 0x400 * (port - 'A'); }
constexpr uint32_t USART1 = 0x40011000, USART2 = 0x40004400, USART3 = 0x40004800;
constexpr uint32_t UART4 = 0x40004C00, UART5 = 0x40005000, USART6 = 0x40011400;
constexpr uint32_t SPI1 = 0x40013000, SPI2 = 0x40003800, SPI3 = 0x40003C00;
constexpr uint32_t PWR = 0x40007000, FLASH_IF = 0x40023C00;

struct Chip {
  explicit Chip(f4sim::Options options = {}) : peripherals(options, &now) {}

  uint32_t read32(uint32_t a) { return peripherals.read(a, 4); }
  uint32_t read16(uint32_t a) { return peripherals.read(a, 2); }
  void write32(uint32_t a, uint32_t v) { peripherals.write(a, 4, v); }
  void write16(uint32_t a, uint32_t v) { peripherals.write(a, 2, v); }
  void set_bits(uint32_t a, uint32_t bits) { write32(a, read32(a) | bits); }
  void clear_bits(uint32_t a, uint32_t bits) { write32(a, read32(a) & ~bits); }

  uint64_t now = 0;
  f4sim::Peripherals peripherals;
};

}  // namespace f4test
