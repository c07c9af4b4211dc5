#include "library_calls.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "figures.hpp"
#include "start.hpp"

namespace f4bench {
namespace {

using chip::CCM_BASE;
using f4test::START_BUDGET;

// The support image on a fresh board, idle after main.
std::unique_ptr<f4sim::Board> idle_board(const std::string& image, bool log_accesses = true) {
  f4sim::Options options;
  options.log_accesses = log_accesses;
  auto board = std::make_unique<f4sim::Board>(options);
  const f4sim::Halt halt = f4test::start_at(*board, image);
  if (halt.reason != f4sim::Stop::SelfLoop)
    throw std::runtime_error("support image did not start: " + halt.detail);
  return board;
}

// Printable text in lines of `line` bytes, the last byte of each a line end.
std::vector<uint8_t> text_lines(size_t total, size_t line) {
  std::vector<uint8_t> text(total);
  for (size_t i = 0; i < total; ++i)
    text[i] = (i + 1) % line == 0 ? '\n' : static_cast<uint8_t>('!' + i % 94);
  return text;
}

// printf("%s", text) with the format and the text in CCM RAM; returns the text's length.
uint32_t put_printf_call(f4sim::Board& board, std::vector<uint8_t> text) {
  board.write(CCM_BASE, {'%', 's', 0, 0});
  const uint32_t length = static_cast<uint32_t>(text.size());
  text.push_back(0);
  board.write(CCM_BASE + 4, text);
  return length;
}
uint32_t call_printf(f4sim::Board& board, uint64_t budget) {
  return board.call("printf", {CCM_BASE, CCM_BASE + 4}, budget);
}

// Sets stdout up (its first output asks fstat and isatty and takes its
// buffer from the heap), then lets the line fall idle.
void warm_up_stdout(f4sim::Board& board) {
  put_printf_call(board, {'\n'});
  call_printf(board, START_BUDGET);
  board.call("uart_probe_spin", {20'000});
}

}  // namespace

uint64_t gpioset_one_pin(const std::string& image) { return f4test::gpioset_one_pin(*idle_board(image)); }

uint64_t write_r_to_device(const std::string& image) {
  auto board = idle_board(image);
  board->write(CCM_BASE, {'b', 'e', 'n', 'c', 'h', '\n'});
  return f4test::write_r_to_device(*board, CCM_BASE, 6);
}

ConsoleRoad write_r_road(const std::string& image) {
  constexpr uint32_t kBytes = 1024;
  auto board = idle_board(image);
  f4test::make_console_fastest(*board);
  board->write(CCM_BASE, text_lines(kBytes, 64));
  board->call("uart_probe_spin", {1000});  // the line is idle before the count starts
  return f4test::write_r_road(*board, CCM_BASE, kBytes);
}

// One line of 1 KiB, its line end last: newlib writes it in one piece.
ConsoleRoad printf_road(const std::string& image) {
  auto board = idle_board(image);
  f4test::make_console_fastest(*board);
  warm_up_stdout(*board);
  const uint32_t length = put_printf_call(*board, text_lines(1024, 1024));
  board->clear_accesses();
  const uint64_t before = board->instructions();
  if (call_printf(*board, START_BUDGET) != length) throw std::runtime_error("printf printed short");
  return f4test::road_since(*board, length, before);
}

LineUse console_line_use(const std::string& image, bool fastest) {
  constexpr uint32_t kBytes = 4096;
  auto board = idle_board(image, false);  // frames are all this needs
  if (fastest) f4test::make_console_fastest(*board);
  warm_up_stdout(*board);
  const size_t first = board->uart_frames(f4test::CONSOLE_PORT).size();
  put_printf_call(*board, text_lines(kBytes, 64));
  if (call_printf(*board, 200'000'000) != kBytes) throw std::runtime_error("printf printed short");
  board->call("uart_probe_spin", {20'000});  // the last frames leave the shift register

  const std::vector<f4sim::Frame>& all = board->uart_frames(f4test::CONSOLE_PORT);
  LineUse use;
  use.bytes = kBytes;
  use.bit_rate = static_cast<uint32_t>(board->read32(f4test::console_uart(*board) + 8));
  use.frames = all.size() - first;
  if (use.frames == 0) return use;
  for (size_t i = first; i < all.size(); ++i) use.busy += all[i].length;
  use.span = all.back().at + all.back().length - all[first].at;
  return use;
}

}  // namespace f4bench
