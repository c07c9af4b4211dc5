// The board's own speed, for the benchmark table: guest instructions per
// second (wall clock) on the firmware delay loop of an image that has one,
// with the access log off. Defined beside the stand-alone speed benchmark.
#pragma once

#include <string>

namespace f4bench {

struct BoardSpeed {
  double per_second;
  double instructions;
  double seconds;
  std::string loop;  // what the loop does
};

BoardSpeed board_speed(const std::string& image);

}  // namespace f4bench
