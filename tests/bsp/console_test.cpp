// The console after start-up: descriptor 1 over USART3 at 115200 bit/s, its
// two records the first blocks of the heap, and what a second bsp_init does.
#include <cmath>

#include "bsp_board.hpp"

namespace bsp_test {
namespace {

class Console : public BspBoard {};

TEST_F(Console, StartUpLeavesTheConsoleOnDescriptorOne) {
  for (const char* image : {MEMCARD_BUILD, BLINK_BUILD}) {
    SCOPED_TRACE(image);
    start("", {}, image);
    const uint32_t sd = stream_of(1);
    const uint32_t uart = uart_of(1);
    const UartRecord r = read_record(uart);
    EXPECT_EQ(r.dev, usart(CONSOLE));
    EXPECT_EQ(r.cfg, 41);
    EXPECT_EQ(r.speed, 115200);
    EXPECT_EQ(board().read32(sd), sym("_uartstrwrite") | 1);
    EXPECT_EQ(board().read32(sd + 12), sym("_uartclose") | 1);
    // The uart_t first, then the streamdevice: the heap's first two blocks.
    const uint32_t heap_base = sym("_end");
    EXPECT_GT(uart, heap_base);
    EXPECT_LE(uart, heap_base + 16);
    EXPECT_GE(sd, uart + 12);
    EXPECT_LE(sd, uart + 32);
    for (int i = 0; i < 32; ++i) {
      if (i == 1) continue;
      EXPECT_EQ(slot(i), 0u) << "slot " << i;
    }
  }
}

TEST_F(Console, PrintfPutsExactlyItsBytesOnUsart3) {
  start();
  std::vector<size_t> marks;
  for (int n = 1; n <= 6; ++n) marks.push_back(frame_mark(n));
  EXPECT_EQ(call("printf", {text("x\n")}), 2);
  call("uart_probe_spin", {20000});
  for (int n = 1; n <= 6; ++n) {
    const auto frames = frames_since(board(), n, marks[n - 1]);
    if (n != CONSOLE) {
      EXPECT_TRUE(frames.empty()) << "port " << n;
      continue;
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].data, 0x78);
    EXPECT_EQ(frames[1].data, 0x0A);
    for (const f4sim::Frame& f : frames) EXPECT_EQ(f.bits, 8);
  }
}

// The divider comes from the live bus clock, so the console keeps its rate
// when the crystal does not start and the chip stays at 16 MHz.
TEST_F(Console, RunsAt115200WithAndWithoutTheCrystal) {
  for (bool crystal : {true, false}) {
    SCOPED_TRACE(crystal ? "crystal" : "internal oscillator");
    f4sim::Options options;
    options.crystal = crystal;
    options.log_accesses = false;
    start("", options);
    EXPECT_EQ(board().pclk1_hz(), crystal ? 42'000'000u : 16'000'000u);
    const size_t mark = frame_mark();
    print(std::string(15, 'U') + "\n");
    const auto frames = frames_since(board(), CONSOLE, mark);
    ASSERT_EQ(frames.size(), 16u);
    const double measured = line_rate(frames, 10, board().sysclk_hz());
    const double divider = board().pclk1_hz() / (16.0 * 115200);
    EXPECT_LE(std::fabs(measured - 115200), 115200 / divider / 16) << "measured " << measured;
  }
}

// A second bsp_init opens the console afresh over two new records; memcard's
// build keeps the other descriptors, blink's empties them.
TEST_F(Console, SecondBspInit) {
  for (const char* image : {MEMCARD_BUILD, BLINK_BUILD}) {
    SCOPED_TRACE(image);
    const bool blink = std::string(image) == BLINK_BUILD;
    start("", {}, image);
    ASSERT_EQ(open("UART1"), 2);
    const uint32_t old_sd = stream_of(1), old_uart = uart_of(1), opened = slot(2);
    const std::vector<uint8_t> old_records = board().read(old_uart, old_sd + 28 - old_uart);
    set_usart_reg(CONSOLE, USART_BRR, 0x1234);
    board().clear_accesses();

    call("bsp_init");
    EXPECT_NE(stream_of(1), old_sd);
    EXPECT_GT(uart_of(1), old_sd);  // new blocks, higher on the heap
    EXPECT_GT(stream_of(1), uart_of(1));
    EXPECT_EQ(board().read(old_uart, old_sd + 28 - old_uart), old_records);
    EXPECT_EQ(slot(2), blink ? 0u : opened);
    const auto rcc = writes_in(RCC_APB1RSTR, RCC_APB1RSTR + 4);
    ASSERT_EQ(rcc.size(), 2u);  // USART3 reset first
    EXPECT_EQ(rcc[0].value & (1u << 18), 1u << 18);
    EXPECT_EQ(usart_reg(CONSOLE, USART_BRR), 0x16C);

    const size_t mark = frame_mark();
    print("y\n");
    EXPECT_EQ(sent_since(mark), "y\n");
  }
}

// _close(1) holds the console's USART in reset: a later write fails instead
// of counting bytes that never leave, and printf reports the error.
TEST_F(Console, WriteAfterCloseFails) {
  start();
  ASSERT_EQ(call("_close", {1}), 1);
  const size_t mark = frame_mark();
  board().clear_accesses();
  EXPECT_EQ(call("_write", {1, text(std::string(100, 'w')), 100}), 0);
  for (const f4sim::Access& a : usart_accesses(CONSOLE)) EXPECT_NE(a.address, usart(CONSOLE) + USART_DR);
  EXPECT_LT(print("x\n"), 0);
  EXPECT_EQ(sent_since(mark), "");
}

}  // namespace
}  // namespace bsp_test
