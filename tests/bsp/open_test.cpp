// Opening a UART by name: "UART" and a character that picks USART1 to
// USART6, on the first free descriptor from 2; refusals allocate nothing and
// touch no peripheral.
#include "bsp_board.hpp"

namespace bsp_test {
namespace {

constexpr int32_t REFUSED = -1;

class Open : public BspBoard {
 protected:
  void SetUp() override { start(); }

  // The USART the descriptor's device drives, 1 to 6, or 0.
  int port_of(int descriptor) {
    const uint32_t dev = read_record(uart_of(descriptor)).dev;
    for (int n = 1; n <= 6; ++n)
      if (usart(n) == dev) return n;
    return 0;
  }
};

TEST_F(Open, DescriptorsCountUpFromTwo) {
  EXPECT_EQ(open("UART1"), 2);
  EXPECT_EQ(open("UART2"), 3);
  EXPECT_EQ(call("_close", {2}), 1);
  EXPECT_EQ(open("UART4"), 4);  // a closed descriptor stays taken
  EXPECT_EQ(port_of(2), 1);
  EXPECT_EQ(port_of(3), 2);
  EXPECT_EQ(port_of(4), 4);
  EXPECT_EQ(board().read32(stream_of(4)), sym("_uartstrwrite") | 1);
}

TEST_F(Open, NamesAndTheUsartTheyPick) {
  struct Case {
    std::string name;
    int port;  // 0: refused
  };
  const Case cases[] = {
      {"UART", 0},     {"uart1", 0},    {"COM1", 0},  {"UAR", 0},    {"", 0},      {"UART0", 0},
      {"UART7", 0},    {"UART8", 0},    {"UART9", 0}, {"UART:", 0},  {"UART!", 0}, {"UARTw", 0},
      {"UART\xB0", 0}, {"UART\xFF", 0}, {"UART1", 1}, {"UART12", 1}, {"UARTq", 1}, {"UART\xB1", 1},
      {"UART6", 6},    {"UART\xF6", 6}, {"UARTv", 6}, {"UART5x", 5}, {"UART2", 2},
  };
  int next = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    const uint32_t heap_before = heap_end();
    board().clear_accesses();
    const int32_t fd = open(c.name);
    if (c.port == 0) {
      EXPECT_EQ(fd, REFUSED);
      EXPECT_EQ(heap_end(), heap_before);       // nothing allocated
      EXPECT_TRUE(board().accesses().empty());  // no peripheral touched
      continue;
    }
    ASSERT_EQ(fd, next++);
    EXPECT_EQ(port_of(fd), c.port);
    EXPECT_EQ(usart_reg(c.port, USART_CR1), CR1_ENABLE);  // opened bare: reset frame, no rate
    EXPECT_EQ(usart_reg(c.port, USART_BRR), 0);
  }
}

TEST_F(Open, NullNameIsRefused) {
  const uint32_t heap_before = heap_end();
  EXPECT_EQ(call("_open", {0, 0, 0}), REFUSED);
  EXPECT_EQ(call("_open_r", {0, 0, 0, 0}), REFUSED);
  EXPECT_EQ(heap_end(), heap_before);
}

TEST_F(Open, FlagsAndModeChangeNothing) {
  const std::pair<int32_t, int32_t> pairs[] = {{0, 0}, {0x601, 0777}, {-1, -1}, {1 << 30, 5}};
  int next = 2;
  for (const auto& [flags, mode] : pairs) {
    SCOPED_TRACE("flags " + std::to_string(flags) + ", mode " + std::to_string(mode));
    EXPECT_EQ(open("UART2", flags, mode), next);
    EXPECT_EQ(port_of(next++), 2);
    EXPECT_EQ(open("COM2", flags, mode), REFUSED);
    // The reentrant form answers the same.
    EXPECT_EQ(call("_open_r",
                   {0xDEAD0000, text("UART2"), static_cast<uint32_t>(flags), static_cast<uint32_t>(mode)}),
              next);
    EXPECT_EQ(port_of(next++), 2);
  }
}

// Opening USART3 by name resets the console's registers; descriptor 1 keeps its device.
TEST_F(Open, Uart3ReopensTheConsolesUsart) {
  const uint32_t console = stream_of(1);
  ASSERT_EQ(usart_reg(CONSOLE, USART_BRR), 0x16C);
  const int32_t fd = open("UART3");
  EXPECT_EQ(fd, 2);
  EXPECT_EQ(port_of(fd), 3);
  EXPECT_EQ(usart_reg(CONSOLE, USART_BRR), 0);
  EXPECT_EQ(stream_of(1), console);
}

TEST_F(Open, StandardErrorReachesTheFirstUartOpened) {
  ASSERT_EQ(open("UART1"), 2);
  ASSERT_EQ(call("uartsetspeed", {uart_of(2), 115200}), 1);
  const size_t usart1 = frame_mark(1), console = frame_mark();
  const uint32_t err = board().call("rec_stderr");
  EXPECT_GE(call("fputs", {text("oops\n"), err}), 0);
  call("uart_probe_spin", {20000});
  EXPECT_EQ(text_of(frames_since(board(), 1, usart1)), "oops\n");
  EXPECT_EQ(sent_since(console), "");
}

// Thirty opens fill descriptors 2 to 31; the next is refused with a message
// whose carriage return waits in standard output's buffer for the next line
// end, and takes no record and touches no USART.
TEST_F(Open, FullTable) {
  print("ready\n");  // standard output's buffer is set up before the count starts
  for (int fd = 2; fd < 32; ++fd) ASSERT_EQ(open("UART2"), fd);
  for (const char* name : {"UART2", "UART3"}) {
    SCOPED_TRACE(name);
    const uint32_t heap_before = heap_end();
    const size_t mark = frame_mark();
    board().clear_accesses();
    EXPECT_EQ(open(name), REFUSED);
    EXPECT_EQ(heap_end(), heap_before);
    EXPECT_TRUE(writes_in(RCC, RCC + 0x400).empty());
    EXPECT_TRUE(usart_accesses(2).empty());
    EXPECT_EQ(usart_reg(CONSOLE, USART_BRR), 0x16C);  // the console was not reset
    EXPECT_EQ(sent_since(mark), "Too much files opened\n");
    EXPECT_EQ(call("rec_stdout_pending"), 1);
    print("\n");
    EXPECT_EQ(sent_since(mark), "Too much files opened\n\r\n");
  }
}

}  // namespace
}  // namespace bsp_test
