// Figures of the write path, counted in guest instructions on the board.
#include <iostream>

#include "support_image.hpp"

namespace syscalls_test {
namespace {

constexpr uint64_t WRITE_R_TO_DEVICE_GOAL = 15;

// From _write_r's first instruction up to (not including) the first one of
// the device's write operation: range test, table lookup, the call.
TEST_F(SupportImage, BenchmarkWriteRToTheDevice) {
  install_recorder(1);
  const uint32_t data = put_text("bench\n");
  board.set_breakpoint(sym("rec_write"));
  const uint64_t before = board.instructions();
  EXPECT_THROW(board.call("_write_r", {reent(), 1, data, 6}), f4sim::RunError);
  ASSERT_EQ(board.last_halt().reason, f4sim::Stop::Breakpoint);
  ASSERT_EQ(board.last_halt().symbol, "rec_write");
  const uint64_t instructions = board.instructions() - before;
  std::cout << "[ figure   ] _write_r entry to the device's write: " << instructions << " instructions (goal "
            << WRITE_R_TO_DEVICE_GOAL << ")\n";
  RecordProperty("write_r_to_device_instructions", static_cast<int>(instructions));
  EXPECT_LE(instructions, WRITE_R_TO_DEVICE_GOAL);
}

}  // namespace
}  // namespace syscalls_test
