// Figures of the three example images, each run on its own board.
#pragma once

#include <cstdint>
#include <string>

#include "build_tree.hpp"

namespace f4bench {

struct Footprint {
  uint32_t text = 0;  // vector table, code, constants: flash up to the initial values of .data
  uint32_t data = 0;  // initialised data: in flash and in RAM
  uint32_t bss = 0;
  uint32_t heap = 0;   // heap end after the run minus _end
  uint32_t stack = 0;  // initial SP minus the lowest SP of the run
  uint32_t flash() const { return text + data; }
  uint32_t static_ram() const { return data + bss; }
};

struct ResetToMain {
  uint64_t working;  // the board's ready flags set at their first read
  uint64_t polling;  // extra with the board's default ready delay
};

struct MemcardFigures {
  Footprint footprint;
  uint64_t mbropen = 0;                 // entry to return, all of it
  uint64_t mbropen_waiting = 0;         // of which waiting for TXE
  uint64_t to_main_return = 0;          // reset to main's return, ready flags up at once
  uint64_t to_main_return_waiting = 0;  // of which waiting for TXE
};

struct BlinkFigures {
  Footprint footprint;
  uint64_t step = 0;  // one LED lit to the next
};

struct BuspulseFigures {
  Footprint footprint;
  uint64_t frame = 0;         // frame start to frame start on SPI2
  uint64_t sending_pass = 0;  // the loop's pass that refills the transmit buffer
  uint64_t polling_pass = 0;  // a pass that finds it still full
};

ResetToMain reset_to_main(const std::string& image);
MemcardFigures measure_memcard(const BuildTree& tree);
BlinkFigures measure_blink(const BuildTree& tree);
BuspulseFigures measure_buspulse(const BuildTree& tree);

}  // namespace f4bench
