// The support image on the board, idle after start-up, with the GPIO
// register map and a handle cell in the image's scratch RAM.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "f4sim/board.hpp"
#include "images.hpp"

namespace gpio_test {

constexpr uint32_t GPIO_BASE = 0x40020000;
constexpr uint32_t GPIO_STRIDE = 0x400;
constexpr uint32_t MODER = 0x00, OTYPER = 0x04, OSPEEDR = 0x08, PUPDR = 0x0C;
constexpr uint32_t IDR = 0x10, ODR = 0x14, BSRRL = 0x18, BSRRH = 0x1A;
constexpr uint32_t RCC_AHB1ENR = 0x40023830;
constexpr int PORT_A = 0, PORT_D = 3, PORT_I = 8;

// Handle fields and values, as a program names them.
constexpr uint32_t SPEED_FIELD = 0x30000, DIR_FIELD = 0xC0000, OUTTYPE_FIELD = 0x100000, PULL_FIELD = 0x600000;
constexpr uint32_t CONFIG_FIELDS = SPEED_FIELD | DIR_FIELD | OUTTYPE_FIELD | PULL_FIELD;
constexpr uint32_t GPIO_AF = 0x80000, GPIO_OUT = 0x40000, GPIO_HIGHSPEED = 0x30000, GPIO_FASTSPEED = 0x20000;
constexpr uint32_t GPIO_OPENDRAIN = 0x100000, GPIO_PULLUP = 0x200000;

constexpr uint32_t reg(int port, uint32_t offset) {
  return GPIO_BASE + static_cast<uint32_t>(port) * GPIO_STRIDE + offset;
}

// One register access as the tests compare them.
struct Seen {
  uint32_t address;
  bool write;
  uint32_t value;
  uint8_t width;
  bool operator==(const Seen&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << (s.write ? "W " : "R ") << std::hex << "0x" << s.address << " = 0x" << s.value << std::dec << " ("
            << int(s.width) << ")";
}

class GpioBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    board.load(f4test::image("support-test"));
    const f4sim::Halt halt = board.run(50'000'000);
    ASSERT_EQ(halt.reason, f4sim::Stop::SelfLoop) << halt.detail;
  }

  uint32_t sym(const std::string& name) const { return board.symbol(name); }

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
      const bool gpio = a.address >= GPIO_BASE && a.address < GPIO_BASE + 9 * GPIO_STRIDE;
      const bool rcc = a.address >= 0x40023800 && a.address < 0x40023C00;
      if (gpio || rcc) out.push_back({a.address, a.write, a.value, a.width});
    }
    return out;
  }
  std::vector<Seen> writes() const {
    std::vector<Seen> out;
    for (const Seen& s : seen())
      if (s.write) out.push_back(s);
    return out;
  }

  f4sim::Board board;
};

}  // namespace gpio_test
