// Figures of the output path, counted in guest instructions on the board.
#include <iostream>

#include "figures.hpp"
#include "gpio_board.hpp"

namespace gpio_test {
namespace {

TEST_F(GpioBoard, BenchmarkGpiosetOnePin) {
  const uint64_t instructions = f4test::gpioset_one_pin(board);
  std::cout << "[ figure   ] gpioset, one pin: " << instructions << " instructions (goal "
            << f4test::GPIOSET_ONE_PIN_GOAL << ")\n";
  RecordProperty("gpioset_one_pin_instructions", static_cast<int>(instructions));
  EXPECT_LE(instructions, f4test::GPIOSET_ONE_PIN_GOAL);
}

}  // namespace
}  // namespace gpio_test
