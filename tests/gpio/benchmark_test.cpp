// Figures of the output path, counted in guest instructions on the board.
#include <iostream>

#include "gpio_board.hpp"

namespace gpio_test {
namespace {

constexpr uint64_t GPIOSET_ONE_PIN_GOAL = 16;

// gpioset for one pin from its first instruction to its return, range test
// included.
TEST_F(GpioBoard, BenchmarkGpiosetOnePin) {
  const uint64_t before = board.instructions();
  board.call("gpioset", {0x30C});
  const uint64_t instructions = board.instructions() - before;
  std::cout << "[ figure   ] gpioset, one pin: " << instructions << " instructions (goal " << GPIOSET_ONE_PIN_GOAL
            << ")\n";
  RecordProperty("gpioset_one_pin_instructions", static_cast<int>(instructions));
  EXPECT_LE(instructions, GPIOSET_ONE_PIN_GOAL);
}

}  // namespace
}  // namespace gpio_test
