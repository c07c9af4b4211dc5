// The support image on the board, idle after start-up, with the GPIO
// register map and a handle cell in the image's scratch RAM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "chip_map.hpp"
#include "support_fixture.hpp"

namespace gpio_test {

using namespace chip;

constexpr int PORT_A = 0, PORT_D = 3, PORT_I = 8;

// Handle fields and values, as a program names them.
constexpr uint32_t SPEED_FIELD = 0x30000, DIR_FIELD = 0xC0000, OUTTYPE_FIELD = 0x100000,
                   PULL_FIELD = 0x600000;
constexpr uint32_t CONFIG_FIELDS = SPEED_FIELD | DIR_FIELD | OUTTYPE_FIELD | PULL_FIELD;
constexpr uint32_t GPIO_AF = 0x80000, GPIO_OUT = 0x40000, GPIO_HIGHSPEED = 0x30000, GPIO_FASTSPEED = 0x20000;
constexpr uint32_t GPIO_OPENDRAIN = 0x100000, GPIO_PULLUP = 0x200000;

constexpr uint32_t reg(int port, uint32_t offset) { return gpio(static_cast<char>('A' + port)) + offset; }

// One register access as the tests compare them.
struct Seen {
  uint32_t address;
  bool write;
  uint32_t value;
  uint8_t width;
  bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << (s.write ? "W " : "R ") << std::hex << "0x" << s.address << " = 0x" << s.value << std::dec
            << " (" << int(s.width) << ")";
}

class GpioBoard : public f4test::SupportImage {
 protected:
  // The caller's handle, for the operations that take its address.
  uint32_t handle_cell() const { return sym("rec_scratch"); }
  uint32_t handle() { return board.read32(handle_cell()); }
  void set_handle(uint32_t h) { board.write32(handle_cell(), h); }

  bool clock_on(int port) { return (board.read32(RCC_AHB1ENR) >> port) & 1u; }
  void switch_clock_on(int port) { board.write32(RCC_AHB1ENR, board.read32(RCC_AHB1ENR) | (1u << port)); }

  // Runs one operation with a clean log and answers what it did to GPIO and RCC.
  uint32_t run_op(const std::string& op, const std::vector<uint32_t>& args) {
    board.clear_accesses();
    return board.call(op, args);
  }
  std::vector<Seen> seen() const {
    std::vector<Seen> out;
    for (const f4sim::Access& a : board.accesses()) {
      const bool on_gpio = a.address >= GPIOA && a.address < gpio('J');
      const bool on_rcc = a.address >= RCC && a.address < FLASH_IF;
      if (on_gpio || on_rcc) out.push_back({a.address, a.write, a.value, a.width});
    }
    return out;
  }
  std::vector<Seen> writes() const {
    std::vector<Seen> out;
    for (const Seen& s : seen())
      if (s.write) out.push_back(s);
    return out;
  }
};

}  // namespace gpio_test
