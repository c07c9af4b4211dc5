// The library's hot-path figures on the support image, each measured one
// way and held to one goal: the tests assert the goals, the bench prints
// the same figures against them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "waits.hpp"

namespace f4test {

constexpr uint64_t GPIOSET_ONE_PIN_GOAL = 16;
constexpr uint64_t WRITE_R_TO_DEVICE_GOAL = 15;
constexpr double CONSOLE_BYTE_GOAL = 6;  // instructions per byte outside the TXE polls

constexpr int CONSOLE_PORT = 3;              // USART3, by the board's numbering
constexpr int32_t FASTEST_RATE = 5'250'000;  // OVER8 and a divider of 1 on PCLK1
constexpr uint32_t PD12 = 0x30C;             // a gpio.h pin name: port D, pin 12

// Descriptor 1's stream device, and the uart_t behind it.
inline uint32_t console_device(f4sim::Board& board) { return board.read32(board.symbol("__files__") + 4); }
inline uint32_t console_uart(f4sim::Board& board) {
  return board.read32(console_device(board) + chip::STREAMDEVICE_STREAM);
}

// The driver's work per byte is the same at any rate; at the fastest the polls are shortest.
inline void make_console_fastest(f4sim::Board& board) {
  const uint32_t cr1 = chip::USART3 + chip::USART_CR1;
  board.write16(cr1, board.read16(cr1) | chip::USART_CR1_OVER8);
  if (board.call("uartsetspeed", {console_uart(board), static_cast<uint32_t>(FASTEST_RATE)}) != 1)
    throw std::runtime_error("the console refused its fastest rate");
}

// gpioset for one pin, from entry to return, range test included.
inline uint64_t gpioset_one_pin(f4sim::Board& board) {
  const uint64_t before = board.instructions();
  board.call("gpioset", {PD12});
  return board.instructions() - before;
}

// From _write_r's first instruction up to (not including) the first of
// descriptor 1's write operation: range test, table lookup, the call.
inline uint64_t write_r_to_device(f4sim::Board& board, uint32_t data, uint32_t length) {
  board.set_breakpoint(board.read32(console_device(board)) & ~1u);
  const uint32_t reent = board.read32(board.symbol("_impure_ptr"));
  const uint64_t before = board.instructions();
  try {
    board.call("_write_r", {reent, 1, data, length});
  } catch (const f4sim::RunError&) {
    // Stopped at the breakpoint, as intended.
  }
  board.clear_breakpoints();
  if (board.last_halt().reason != f4sim::Stop::Breakpoint)
    throw std::runtime_error("_write_r did not reach the device's write: " + board.last_halt().detail);
  return board.instructions() - before;
}

// Bytes through the console: all instructions, and those of them in TXE polls.
struct ConsoleRoad {
  uint64_t bytes = 0;
  uint64_t instructions = 0;  // entry to return
  uint64_t waiting = 0;       // of which in the TXE polls
  double per_byte() const { return static_cast<double>(instructions - waiting) / static_cast<double>(bytes); }
};

// Instructions of the access log spent in the console's TXE polls.
inline uint64_t console_waiting(const f4sim::Board& board) {
  return waiting_on(board.accesses(), chip::USART3 + chip::USART_SR, chip::USART3, chip::USART_BLOCK_SIZE)
      .instructions();
}

// The road since `before`, read from an access log cleared at its start.
inline ConsoleRoad road_since(f4sim::Board& board, uint64_t bytes, uint64_t before) {
  return {bytes, board.instructions() - before, console_waiting(board)};
}

// `length` bytes at `data` to descriptor 1 through _write_r.
inline ConsoleRoad write_r_road(f4sim::Board& board, uint32_t data, uint32_t length) {
  board.clear_accesses();
  const uint32_t reent = board.read32(board.symbol("_impure_ptr"));
  const uint64_t before = board.instructions();
  if (board.call("_write_r", {reent, 1, data, length}) != length)
    throw std::runtime_error("_write_r wrote short");
  return road_since(board, length, before);
}

}  // namespace f4test
