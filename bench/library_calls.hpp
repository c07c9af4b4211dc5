// Figures of single library calls and of the console road, measured on the
// support image (every library function linked, idle after start-up).
#pragma once

#include <cstdint>
#include <string>

#include "figures.hpp"

namespace f4bench {

using f4test::ConsoleRoad;

struct LineUse {
  uint64_t bytes = 0;
  uint64_t frames = 0;
  uint64_t busy = 0;  // the frames' lengths summed
  uint64_t span = 0;  // first frame's start to the last frame's end
  uint32_t bit_rate = 0;
  double share() const { return span == 0 ? 0.0 : static_cast<double>(busy) / static_cast<double>(span); }
};

uint64_t gpioset_one_pin(const std::string& image);
uint64_t write_r_to_device(const std::string& image);
// 1 KiB to descriptor 1 through _write_r, and through printf as a whole,
// on the console sped up to its fastest rate (the driver's work per byte
// is the same at any rate; the polls are shorter).
ConsoleRoad write_r_road(const std::string& image);
ConsoleRoad printf_road(const std::string& image);
// 4 KiB through printf, in lines of 64 bytes, at the console's own rate or
// at its fastest, where the instructions between frames begin to show.
LineUse console_line_use(const std::string& image, bool fastest);

}  // namespace f4bench
