// The road of newlib's formatted output to a stream device: set-up on first
// use, one write per flushed line, and standard error's silence while its
// slot is empty.
#include "support_image.hpp"

namespace syscalls_test {
namespace {

struct HookCall {
  std::string hook;
  uint32_t fd;        // r1: the descriptor of _fstat_r and _isatty_r; 0 for the device
  uint32_t heap_end;  // where the heap ended when the hook was entered
  bool operator==(const HookCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const HookCall& c) {
  return os << c.hook << "(" << c.fd << ") at heap end 0x" << std::hex << c.heap_end << std::dec;
}

class PrintfRoad : public SupportImage {
 protected:
  void SetUp() override {
    SupportImage::SetUp();
    install_recorder(1);
  }

  // Calls fn and answers which of the hooks it entered, in order.
  std::vector<HookCall> hooks_entered(const std::string& fn, const std::vector<uint32_t>& args,
                                      const std::vector<std::string>& hooks) {
    for (const std::string& h : hooks) board.set_breakpoint(sym(h));
    std::vector<HookCall> entered;
    try {
      board.call(fn, args);
      board.clear_breakpoints();
      return entered;
    } catch (const f4sim::RunError&) {
    }
    for (f4sim::Halt h = board.last_halt(); h.reason == f4sim::Stop::Breakpoint; h = board.run(START_BUDGET))
      entered.push_back(
          {h.symbol, h.symbol == "rec_write" ? 0 : board.reg(1), board.read32(sym("heap_end"))});
    EXPECT_EQ(board.last_halt().reason, f4sim::Stop::Returned);
    board.clear_breakpoints();
    return entered;
  }
};

// On first use standard output asks whether descriptor 1 is a character
// device, takes its 1024-byte buffer from the heap (heap_end is the heap
// hook's own), asks whether it is a terminal, and only then writes. (newlib
// may take its stream records from the heap before all that.)
TEST_F(PrintfRoad, FirstOutputAsksFstatTakesTheBufferAsksIsatty) {
  const std::vector<std::string> hooks = {"_fstat_r", "_isatty_r", "rec_write"};
  const std::vector<HookCall> entered = hooks_entered("printf", {put_text("%d\n"), 42}, hooks);
  const uint32_t after = board.read32(sym("heap_end"));
  ASSERT_EQ(entered.size(), 3u) << ::testing::PrintToString(entered);
  const uint32_t at_fstat = entered[0].heap_end;
  EXPECT_EQ(entered, (std::vector<HookCall>{
                         {"_fstat_r", 1, at_fstat}, {"_isatty_r", 1, after}, {"rec_write", 0, after}}));
  EXPECT_GE(after - at_fstat, 1024u);
  const uint32_t buffer = static_cast<uint32_t>(call("rec_stdout_buffer"));
  EXPECT_GE(buffer, at_fstat);
  EXPECT_LE(buffer + 1024, after);
  EXPECT_EQ(call("rec_stdout_buffer_size"), 1024);
  EXPECT_EQ(call("rec_stdout_line_buffered"), 1);

  // Set up once: the next line goes straight to the device.
  EXPECT_EQ(hooks_entered("printf", {put_text("%d\n"), 7}, hooks),
            (std::vector<HookCall>{{"rec_write", 0, after}}));
}

TEST_F(PrintfRoad, OneWritePerFlushedLine) {
  EXPECT_EQ(call("printf", {put_text("ab\ncd %d\n"), 42}), 9);
  EXPECT_EQ(call("printf", {put_text("tail")}), 4);
  EXPECT_GE(call("puts", {put_text("x")}), 0);

  const std::vector<WriteCall> calls = recorded_writes();
  ASSERT_EQ(calls.size(), 3u);
  const uint32_t buffer = static_cast<uint32_t>(call("rec_stdout_buffer"));
  const int32_t lengths[] = {3, 6, 6};
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("write " + std::to_string(i));
    EXPECT_EQ(calls[i].device, sym("rec_device"));
    EXPECT_EQ(calls[i].data, buffer);
    EXPECT_EQ(calls[i].size, 1);
    EXPECT_EQ(calls[i].n, lengths[i]);
  }
  EXPECT_EQ(recorded_bytes(), "ab\ncd 42\ntailx\n");
}

TEST_F(PrintfRoad, StandardErrorReachesNothingWhileSlotTwoIsEmpty) {
  const uint32_t err = static_cast<uint32_t>(call("rec_stderr"));
  EXPECT_EQ(call("fputs", {put_text("lost\n"), err}), -1);
  EXPECT_EQ(recorded_write_count(), 0);
}

TEST_F(PrintfRoad, StandardErrorReachesTheDeviceInSlotTwo) {
  set_slot(1, 0);
  install_recorder(2);
  const uint32_t err = static_cast<uint32_t>(call("rec_stderr"));
  EXPECT_GE(call("fputs", {put_text("seen\n"), err}), 0);
  EXPECT_EQ(recorded_bytes(), "seen\n");
}

}  // namespace
}  // namespace syscalls_test
