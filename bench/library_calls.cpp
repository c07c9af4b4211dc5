#include "library_calls.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include "chip.hpp"
#include "f4sim/board.hpp"
#include "waits.hpp"

namespace f4bench {
namespace {

constexpr uint64_t kStartBudget = 50'000'000;
constexpr int32_t kFastestRate = 5'250'000;  // OVER8 and a divider of 1 on PCLK1
constexpr uint32_t kPd12 = 0x30C;

// The support image on a fresh board, idle after main.
std::unique_ptr<f4sim::Board> idle_board(const std::string& image, bool log_accesses = true) {
  f4sim::Options options;
  options.log_accesses = log_accesses;
  auto board = std::make_unique<f4sim::Board>(options);
  board->load(image);
  const f4sim::Halt halt = board->run(kStartBudget);
  if (halt.reason != f4sim::Stop::SelfLoop) throw std::runtime_error("support image did not start: " + halt.detail);
  return board;
}

// Descriptor 1's stream device, and the uart_t behind it (the device's _stream).
uint32_t console_device(f4sim::Board& board) { return board.read32(board.symbol("__files__") + 4); }
uint32_t console_uart(f4sim::Board& board) { return board.read32(console_device(board) + 20); }

void make_console_fastest(f4sim::Board& board) {
  const uint32_t cr1 = chip::usart3 + chip::usart_cr1;
  board.write16(cr1, board.read16(cr1) | chip::usart_cr1_over8);
  if (board.call("uartsetspeed", {console_uart(board), static_cast<uint32_t>(kFastestRate)}) != 1)
    throw std::runtime_error("the console refused its fastest rate");
}

// Printable text in lines of `line` bytes, the last byte of each a line end.
std::vector<uint8_t> text_lines(size_t total, size_t line) {
  std::vector<uint8_t> text(total);
  for (size_t i = 0; i < total; ++i) text[i] = (i + 1) % line == 0 ? '\n' : static_cast<uint8_t>('!' + i % 94);
  return text;
}

// printf("%s", text) with the format and the text in CCM RAM; returns the text's length.
uint32_t put_printf_call(f4sim::Board& board, std::vector<uint8_t> text) {
  board.write(chip::ccm_base, {'%', 's', 0, 0});
  const uint32_t length = static_cast<uint32_t>(text.size());
  text.push_back(0);
  board.write(chip::ccm_base + 4, text);
  return length;
}
uint32_t call_printf(f4sim::Board& board, uint64_t budget) {
  return board.call("printf", {chip::ccm_base, chip::ccm_base + 4}, budget);
}

// Sets stdout up (its first output asks fstat and isatty and takes its
// buffer from the heap), then lets the line fall idle.
void warm_up_stdout(f4sim::Board& board) {
  put_printf_call(board, {'\n'});
  call_printf(board, kStartBudget);
  board.call("uart_probe_spin", {20'000});
}

ConsoleRoad road_of(f4sim::Board& board, uint64_t bytes, uint64_t before) {
  ConsoleRoad road;
  road.bytes = bytes;
  road.instructions = board.instructions() - before;
  road.waiting = waiting_on(board.accesses(), chip::usart3 + chip::usart_sr, chip::usart3, chip::usart_block_size)
                     .instructions();
  return road;
}

}  // namespace

// From entry to return, range test included.
uint64_t gpioset_one_pin(const std::string& image) {
  auto board = idle_board(image);
  const uint64_t before = board->instructions();
  board->call("gpioset", {kPd12});
  return board->instructions() - before;
}

// From _write_r's first instruction up to the first of the console device's write.
uint64_t write_r_to_device(const std::string& image) {
  auto board = idle_board(image);
  board->write(chip::ccm_base, {'b', 'e', 'n', 'c', 'h', '\n'});
  board->set_breakpoint(board->read32(console_device(*board)) & ~1u);
  const uint32_t reent = board->read32(board->symbol("_impure_ptr"));
  const uint64_t before = board->instructions();
  try {
    board->call("_write_r", {reent, 1, chip::ccm_base, 6});
  } catch (const f4sim::RunError&) {
    // Stopped at the breakpoint, as intended.
  }
  if (board->last_halt().reason != f4sim::Stop::Breakpoint)
    throw std::runtime_error("_write_r did not reach the console's write: " + board->last_halt().detail);
  return board->instructions() - before;
}

ConsoleRoad write_r_road(const std::string& image) {
  constexpr uint32_t kBytes = 1024;
  auto board = idle_board(image);
  make_console_fastest(*board);
  board->write(chip::ccm_base, text_lines(kBytes, 64));
  board->call("uart_probe_spin", {1000});  // the line is idle before the count starts
  board->clear_accesses();
  const uint32_t reent = board->read32(board->symbol("_impure_ptr"));
  const uint64_t before = board->instructions();
  if (board->call("_write_r", {reent, 1, chip::ccm_base, kBytes}) != kBytes)
    throw std::runtime_error("_write_r wrote short");
  return road_of(*board, kBytes, before);
}

// One line of 1 KiB, its line end last: newlib writes it in one piece.
ConsoleRoad printf_road(const std::string& image) {
  auto board = idle_board(image);
  make_console_fastest(*board);
  warm_up_stdout(*board);
  const uint32_t length = put_printf_call(*board, text_lines(1024, 1024));
  board->clear_accesses();
  const uint64_t before = board->instructions();
  if (call_printf(*board, kStartBudget) != length) throw std::runtime_error("printf printed short");
  return road_of(*board, length, before);
}

LineUse console_line_use(const std::string& image, bool fastest) {
  constexpr uint32_t kBytes = 4096;
  auto board = idle_board(image, false);  // frames are all this needs
  if (fastest) make_console_fastest(*board);
  warm_up_stdout(*board);
  const size_t first = board->uart_frames(chip::console_port).size();
  put_printf_call(*board, text_lines(kBytes, 64));
  if (call_printf(*board, 200'000'000) != kBytes) throw std::runtime_error("printf printed short");
  board->call("uart_probe_spin", {20'000});  // the last frames leave the shift register

  const std::vector<f4sim::Frame>& all = board->uart_frames(chip::console_port);
  LineUse use;
  use.bytes = kBytes;
  use.bit_rate = static_cast<uint32_t>(board->read32(console_uart(*board) + 8));
  use.frames = all.size() - first;
  if (use.frames == 0) return use;
  for (size_t i = first; i < all.size(); ++i) use.busy += all[i].length;
  use.span = all.back().at + all.back().length - all[first].at;
  return use;
}

}  // namespace f4bench
