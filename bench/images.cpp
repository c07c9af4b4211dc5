#include "images.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "chip_map.hpp"
#include "f4sim/board.hpp"
#include "figures.hpp"
#include "start.hpp"

namespace f4bench {
namespace {

using f4test::START_BUDGET;
constexpr int kBuspulsePort = 2;  // SPI2

void expect(const f4sim::Halt& halt, f4sim::Stop reason, const std::string& what) {
  if (halt.reason != reason) throw std::runtime_error(what + ": " + halt.detail);
}

// Sizes from the layout's symbols; heap and stack from the run so far.
Footprint footprint_of(f4sim::Board& board) {
  Footprint f;
  f.text = board.symbol("_sidata") - chip::FLASH_BASE;
  f.data = board.symbol("_edata") - board.symbol("_sdata");
  f.bss = board.symbol("_ebss") - board.symbol("_sbss");
  // The heap hook's end is null until its first call; an image that never
  // allocates may not link the hook at all.
  if (const auto heap_end = board.find_symbol("heap_end")) {
    const uint32_t end = board.read32(*heap_end);
    if (end != 0) f.heap = end - board.symbol("_end");
  }
  f.stack = board.symbol("_estack") - board.lowest_sp();
  return f;
}

// Runs on past the end of budget-sized slices until `done` holds.
template <typename Done>
void run_until(f4sim::Board& board, uint64_t slice, int slices, Done done) {
  for (int i = 0; i < slices && !done(); ++i) {
    const f4sim::Halt h = board.run(slice);
    if (h.reason != f4sim::Stop::Budget) throw std::runtime_error("image stopped: " + h.detail);
  }
  if (!done()) throw std::runtime_error("image did not get there within its budget");
}

uint64_t run_to_main(const std::string& image, unsigned ready_delay) {
  f4sim::Options options;
  options.ready_delay = ready_delay;
  options.log_accesses = false;
  f4sim::Board board(options);
  board.load(image);
  expect(board.run_to("main", START_BUDGET), f4sim::Stop::Breakpoint, image + " to main");
  return board.instructions();
}

// memcard from reset to main's return, ready flags up at once: all of it,
// and the TXE polls in it.
void measure_memcard_main(const BuildTree& tree, MemcardFigures& m) {
  f4sim::Options options;
  options.ready_delay = 0;
  f4sim::Board board(options);
  board.load(tree.image("memcard"));
  board.load_card(tree.sample_card());
  expect(board.run_to("main", START_BUDGET), f4sim::Stop::Breakpoint, "memcard to main");
  board.clear_breakpoints();
  board.set_breakpoint(board.reg(f4sim::LR) & ~1u);
  expect(board.run(START_BUDGET), f4sim::Stop::Breakpoint, "main's return");
  m.to_main_return = board.instructions();
  m.to_main_return_waiting = f4test::console_waiting(board);
}

}  // namespace

ResetToMain reset_to_main(const std::string& image) {
  const uint64_t working = run_to_main(image, 0);
  return {working, run_to_main(image, f4sim::Options{}.ready_delay) - working};
}

// memcard reads the sample card's MBR through mbropen, prints, and returns.
MemcardFigures measure_memcard(const BuildTree& tree) {
  MemcardFigures m;
  f4sim::Board board;
  board.load(tree.image("memcard"));
  board.load_card(tree.sample_card());
  expect(board.run_to("mbropen", START_BUDGET), f4sim::Stop::Breakpoint, "memcard to mbropen");
  board.clear_breakpoints();
  board.clear_accesses();
  const uint64_t entry = board.instructions();
  board.set_breakpoint(board.reg(f4sim::LR) & ~1u);
  expect(board.run(START_BUDGET), f4sim::Stop::Breakpoint, "mbropen's return");
  board.clear_breakpoints();
  m.mbropen = board.instructions() - entry;
  m.mbropen_waiting = f4test::console_waiting(board);
  expect(board.run(START_BUDGET), f4sim::Stop::SelfLoop, "memcard after main");
  m.footprint = footprint_of(board);
  measure_memcard_main(tree, m);
  return m;
}

// blink lights PD12 to PD15 in turn: a step runs from one LED going on to the next.
BlinkFigures measure_blink(const BuildTree& tree) {
  BlinkFigures b;
  f4sim::Options options;
  options.log_accesses = false;
  f4sim::Board board(options);
  board.load(tree.image("blink"));
  std::vector<uint64_t> lit;
  const auto three_lit = [&] {
    lit.clear();
    for (const f4sim::PinChange& c : board.pin_changes())
      if (c.port == 'D' && c.pin >= 12 && c.level) lit.push_back(c.at);
    return lit.size() >= 3;
  };
  run_until(board, 2'000'000, 50, three_lit);
  b.step = lit[2] - lit[1];
  b.footprint = footprint_of(board);
  return b;
}

// buspulse refills SPI2's transmit buffer whenever it empties, for ever.
BuspulseFigures measure_buspulse(const BuildTree& tree) {
  BuspulseFigures p;
  f4sim::Board board;
  board.load(tree.image("buspulse"));
  const auto many_frames = [&] { return board.spi_frames(kBuspulsePort).size() >= 64; };
  run_until(board, 100'000, 20, many_frames);
  const std::vector<f4sim::Frame>& frames = board.spi_frames(kBuspulsePort);
  p.frame = frames[frames.size() - 1].at - frames[frames.size() - 2].at;

  // The loop reads SR, and writes DR when it found TXE: a sending pass runs
  // from the read before a write to the read after it.
  std::vector<f4sim::Access> spi;
  for (const f4sim::Access& a : board.accesses())
    if (a.address >= chip::SPI2 && a.address < chip::SPI2 + chip::SPI_BLOCK_SIZE) spi.push_back(a);
  const size_t steady = spi.size() / 2;  // well after the set-up
  p.polling_pass = UINT64_MAX;
  for (size_t i = steady + 1; i + 1 < spi.size(); ++i) {
    const bool status_read = !spi[i].write && spi[i].address == chip::SPI2 + chip::SPI_SR;
    if (status_read && !spi[i - 1].write)
      p.polling_pass = std::min(p.polling_pass, spi[i].at - spi[i - 1].at);
    if (spi[i].write && spi[i].address == chip::SPI2 + chip::SPI_DR && !spi[i - 1].write &&
        !spi[i + 1].write && p.sending_pass == 0)
      p.sending_pass = spi[i + 1].at - spi[i - 1].at;
  }
  if (p.polling_pass == UINT64_MAX) p.polling_pass = 0;  // never found the buffer full
  p.footprint = footprint_of(board);
  return p;
}

}  // namespace f4bench
