// Figures of the write path, counted in guest instructions on the board.
#include <iostream>

#include "figures.hpp"
#include "support_image.hpp"

namespace syscalls_test {
namespace {

// The recording device's write is the one the count stops at.
TEST_F(SupportImage, BenchmarkWriteRToTheDevice) {
  install_recorder(1);
  const uint64_t instructions = f4test::write_r_to_device(board, put_text("bench\n"), 6);
  EXPECT_EQ(board.last_halt().symbol, "rec_write");
  std::cout << "[ figure   ] _write_r entry to the device's write: " << instructions << " instructions (goal "
            << f4test::WRITE_R_TO_DEVICE_GOAL << ")\n";
  RecordProperty("write_r_to_device_instructions", static_cast<int>(instructions));
  EXPECT_LE(instructions, f4test::WRITE_R_TO_DEVICE_GOAL);
}

}  // namespace
}  // namespace syscalls_test
