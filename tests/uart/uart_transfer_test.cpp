// Moving bytes: each send writes USART_DR first and waits for TXE after,
// each receive waits for RXNE and reads the low 8 bits; counts of 0 touch
// nothing and impossible counts are refused.
#include <climits>

#include "uart_board.hpp"

namespace uart_test {
namespace {

constexpr int PORT = 3;

class UartTransfer : public UartBoard {
 protected:
  void SetUp() override {
    start();
    rec = open_port(PORT, 115200);
  }

  uint32_t stream() {
    const uint32_t sd = scratch(128);
    call("uartmkstreamdev", {rec, sd});
    return sd;
  }

  // The port's accesses since the log was cleared: per byte one 16-bit DR
  // write of it, then SR reads until one shows TXE, and nothing else; a
  // stream write first reads CR1 once to see that the port can send.
  void expect_write_then_wait(const std::string& bytes, bool checks_port = false) {
    const auto log = usart_accesses(PORT);
    size_t i = 0;
    if (checks_port) {
      ASSERT_FALSE(log.empty());
      EXPECT_FALSE(log[0].write);
      EXPECT_EQ(log[0].address, usart(PORT) + USART_CR1);
      EXPECT_EQ(log[0].width, 2);
      i = 1;
    }
    for (unsigned char byte : bytes) {
      ASSERT_LT(i, log.size());
      EXPECT_TRUE(log[i].write);
      EXPECT_EQ(log[i].address, usart(PORT) + USART_DR);
      EXPECT_EQ(log[i].width, 2);
      EXPECT_EQ(log[i].value, byte);
      bool txe = false;
      for (++i; i < log.size() && !txe; ++i) {
        EXPECT_FALSE(log[i].write);
        EXPECT_EQ(log[i].address, usart(PORT) + USART_SR);
        EXPECT_EQ(log[i].width, 2);
        txe = log[i].value & USART_SR_TXE;
      }
      EXPECT_TRUE(txe);
    }
    EXPECT_EQ(i, log.size());
  }

  size_t frame_mark() { return board().uart_frames(PORT).size(); }
  std::string sent_since(size_t mark) {
    call("uart_probe_spin", {20000});  // the last frame leaves the shift register
    return text_of(frames_since(board(), PORT, mark));
  }

  uint32_t rec = 0;
};

TEST_F(UartTransfer, SendWritesFirstThenWaitsAndTranslatesNothing) {
  const size_t mark = frame_mark();
  board().clear_accesses();
  EXPECT_EQ(call("uartputc", {rec, 'A'}), 1);
  expect_write_then_wait("A");

  board().clear_accesses();
  EXPECT_EQ(call("_uartstrwrite", {stream(), put_text("ok\n"), 1, 3}), 1);
  expect_write_then_wait("ok\n", true);
  EXPECT_EQ(sent_since(mark), "Aok\n");  // no carriage return added
}

TEST_F(UartTransfer, PutsStopsAtZeroWhilePutncSendsIt) {
  const size_t mark = frame_mark();
  EXPECT_EQ(call("uartputs", {rec, put_bytes({0x41, 0x42, 0x00, 0x43})}), 1);
  EXPECT_EQ(call("uartputnc", {rec, put_bytes({0x41, 0x00, 0x42}), 3}), 1);
  EXPECT_EQ(sent_since(mark), std::string("ABA\0B", 5));
}

TEST_F(UartTransfer, NineBitWordsArriveAsTheirLowEightBits) {
  ASSERT_EQ(call("uartsetdatabits", {rec, 12}), 1);
  board().uart_receive(PORT, std::vector<uint16_t>{0x1A5, 0x0FF});
  EXPECT_EQ(board().call("uartgetc", {rec}), 0xA5u);
  EXPECT_EQ(board().call("uartgetc", {rec}), 0xFFu);  // 255, not sign-extended
  const size_t mark = frame_mark();
  EXPECT_EQ(call("uartputc", {rec, 0xA5}), 1);
  const auto frames = frames_since(board(), PORT, mark);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bits, 9);
  EXPECT_EQ(frames[0].data, 0x0A5);
}

TEST_F(UartTransfer, GetcOfFFIs255) {
  board().uart_receive(PORT, std::string("\xFF"));
  EXPECT_EQ(board().call("uartgetc", {rec}), 255u);
}

// uartgets with the buffer's length, the 0x00 counted: a string that fits
// with its 0x00 is stored whole (1) and nothing after it is read; a byte
// other than 0x00 for the last place is dropped and the buffer ends there
// (0); the rest stays on the line.
TEST_F(UartTransfer, GetsStaysInsideItsBuffer) {
  struct Case {
    std::string incoming;
    int32_t length;
    std::string stored;  // the buffer's bytes afterwards, up to the first untouched one
    int32_t result;
    std::string left;  // what a later read still finds on the line
  };
  const Case cases[] = {
      {std::string("hi\r\n\0", 5), 16, std::string("hi\r\n\0", 5), 1, ""},
      {std::string("\0x", 2), 16, std::string("\0", 1), 1, "x"},
      {std::string("ab\0c", 4), 3, std::string("ab\0", 3), 1, "c"},  // exact fit
      {std::string("abc\0", 4), 3, std::string("ab\0", 3), 0, std::string("\0", 1)},
      {"abcdef", 4, std::string("abc\0", 4), 0, "ef"},  // 'd' dropped
      {std::string("\0z", 2), 1, std::string("\0", 1), 1, "z"},
      {"zy", 1, std::string("\0", 1), 0, "y"},
      {"z", 0, "", 0, "z"},
      {"z", -5, "", 0, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    const uint32_t buffer = put_bytes(std::vector<uint8_t>(20, 0xEE));
    board().uart_receive(PORT, c.incoming);
    EXPECT_EQ(call("uartgets", {rec, buffer, static_cast<uint32_t>(c.length)}), c.result);
    const std::vector<uint8_t> got = board().read(buffer, c.stored.size() + 1);
    EXPECT_EQ(std::string(got.begin(), got.end() - 1), c.stored);
    EXPECT_EQ(got.back(), 0xEE);
    for (unsigned char expected : c.left) EXPECT_EQ(board().call("uartgetc", {rec}), expected);
  }
}

TEST_F(UartTransfer, GetncAndStreamReadStoreExactlyTheCount) {
  board().uart_receive(PORT, "abcdefg");
  const uint32_t buffer = put_bytes(std::vector<uint8_t>(8, 0xEE));
  EXPECT_EQ(call("uartgetnc", {rec, buffer, 2}), 1);
  EXPECT_EQ(call("_uartstrread", {stream(), buffer + 2, 2, 2}), 1);
  const std::vector<uint8_t> got = board().read(buffer, 8);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 6), "abcdef");
  EXPECT_EQ(got[6], 0xEE);  // nothing appended
  EXPECT_EQ(board().call("uartgetc", {rec}), static_cast<uint32_t>('g'));
}

// Asking never waits and never takes the byte.
TEST_F(UartTransfer, AvailableDataNeitherWaitsNorConsumes) {
  board().clear_accesses();
  EXPECT_EQ(call("uartavailiabledata", {rec}), 0);
  auto log = usart_accesses(PORT);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].address, usart(PORT) + USART_SR);

  board().uart_receive(PORT, "Q");
  call("uart_probe_spin", {20000});  // one frame time
  board().clear_accesses();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call("uartavailiabledata", {rec}), 1);
  for (const f4sim::Access& a : usart_accesses(PORT)) EXPECT_EQ(a.address, usart(PORT) + USART_SR);
  board().clear_accesses();
  EXPECT_EQ(board().call("uartgetc", {rec}), static_cast<uint32_t>('Q'));
  log = usart_accesses(PORT);
  ASSERT_EQ(log.size(), 2u);  // one SR read found RXNE at once, then DR
  EXPECT_EQ(log[1].address, usart(PORT) + USART_DR);
  EXPECT_EQ(call("uartavailiabledata", {rec}), 0);
}

// Nothing to move: done, no register touched. A negative count or a size x n
// beyond an int: refused, no register touched.
TEST_F(UartTransfer, EmptyAndImpossibleCountsTouchNoRegister) {
  struct Case {
    const char* op;
    int32_t a, b;  // n, or size and n
    int32_t result;
  };
  const Case cases[] = {
      {"uartputnc", 0, 0, 1},
      {"uartgetnc", 0, 0, 1},
      {"_uartstrwrite", 0, 5, 1},
      {"_uartstrwrite", 5, 0, 1},
      {"_uartstrread", 0, 5, 1},
      {"_uartstrread", 5, 0, 1},
      {"uartputs", 0, 0, 1},
      {"uartputnc", -1, 0, 0},
      {"uartgetnc", INT_MIN, 0, 0},
      {"_uartstrwrite", -1, 1, 0},
      {"_uartstrwrite", 1, -1, 0},
      {"_uartstrwrite", -2, -2, 0},
      {"_uartstrwrite", 0x10000, 0x8000, 0},
      {"_uartstrwrite", INT_MAX, 2, 0},
      {"_uartstrread", -1, 4, 0},
      {"_uartstrread", 0x10000, 0x10000, 0},
  };
  const uint32_t sd = stream();
  const uint32_t data = put_text("");
  const size_t mark = frame_mark();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    board().clear_accesses();
    const std::string op = c.op;
    int32_t result;
    if (op == "uartputs")
      result = call(c.op, {rec, data});
    else if (op[0] == '_')
      result = call(c.op, {sd, data, static_cast<uint32_t>(c.a), static_cast<uint32_t>(c.b)});
    else
      result = call(c.op, {rec, data, static_cast<uint32_t>(c.a)});
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(board().accesses().empty());
  }
  EXPECT_EQ(sent_since(mark), "");
}

}  // namespace
}  // namespace uart_test
