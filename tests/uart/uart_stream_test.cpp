// The UART stream device: the record uartmkstreamdev fills, and its four
// operations.
#include <climits>

#include "uart_board.hpp"

namespace uart_test {
namespace {

constexpr int PORT = 3;
// streamdevice: write, read, setpos, close, streamPt, _stream, mode.
constexpr uint32_t STREAM_WORDS = 7;

class UartStream : public UartBoard {
 protected:
  // Every test begins with port 3 open at 115200 and rec holding the address of its record, which
  // the stream record later refers to.
  void SetUp() override {
    start();
    rec = open_port(PORT, 115200);
  }

  // Reads the record as seven consecutive 32-bit words, so word 4 (offset 16) is streamPt, word 5
  // is _stream and word 6 (offset 24) is mode.
  std::vector<uint32_t> fields(uint32_t sd) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < STREAM_WORDS; ++i) words.push_back(board().read32(sd + 4 * i));
    return words;
  }
  // The stored pointers carry bit 0 set, so a comparison with the bare symbol address would fail;
  // the OR changes nothing if the bit is already there.
  uint32_t function(const std::string& name) { return sym(name) | 1; }  // Thumb

  uint32_t rec = 0;
};

TEST_F(UartStream, MakeFillsTheOperationsAndKeepsMode) {
  const uint32_t at = scratch(128);
  // The pattern exposes any field left unwritten: it would read back as 0xAAAAAAAA instead of the
  // expected word.
  for (uint32_t i = 0; i < STREAM_WORDS; ++i) board().write32(at + 4 * i, 0xAAAAAAAA);
  // Non-zero on purpose, so that the 0 expected below can only come from the call clearing it,
  // while the 7 in mode has to survive.
  board().write32(at + 16, 5);  // streamPt
  board().write32(at + 24, 7);  // mode
  board().clear_accesses();
  call("uartmkstreamdev", {rec, at});
  const std::vector<uint32_t> expected = {function("_uartstrwrite"),
                                          function("_uartstrread"),
                                          function("_uartstrsetpos"),
                                          function("_uartclose"),
                                          0,
                                          rec,
                                          7};
  EXPECT_EQ(fields(at), expected);
  EXPECT_TRUE(board().accesses().empty());
}

TEST_F(UartStream, WriteSendsSizeTimesCountBytesInMemoryOrder) {
  const uint32_t at = scratch(128);
  call("uartmkstreamdev", {rec, at});
  // One byte more than 4 x 3 = 12, so a write that ran past size times count would show 13 on the
  // line.
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const size_t mark = board().uart_frames(PORT).size();
  EXPECT_EQ(call("_uartstrwrite", {at, put_bytes(bytes), 4, 3}), 1);
  // The write returns before the last frame has left the shift register; without this wait the
  // final byte could be missing from the frames.
  call("uart_probe_spin", {20000});
  EXPECT_EQ(text_of(frames_since(board(), PORT, mark)), std::string(bytes.begin(), bytes.begin() + 12));
}

TEST_F(UartStream, SetposChangesNothing) {
  const uint32_t at = scratch(128);
  call("uartmkstreamdev", {rec, at});
  const auto before = fields(at);
  for (int32_t pos : {0, 1, -1, INT_MIN, INT_MAX}) {
    board().clear_accesses();
    EXPECT_EQ(call("_uartstrsetpos", {at, static_cast<uint32_t>(pos)}), 1) << pos;
    EXPECT_TRUE(board().accesses().empty());
  }
  EXPECT_EQ(fields(at), before);
}

TEST_F(UartStream, CloseHoldsTheUsartInResetAndKeepsTheRecord) {
  const uint32_t at = scratch(128);
  call("uartmkstreamdev", {rec, at});
  const auto before = fields(at);
  EXPECT_EQ(call("_uartclose", {at}), 1);
  // Bit 18 of RCC_APB1RSTR holds USART3, the block behind port 3, in reset.
  EXPECT_TRUE(board().read32(RCC_APB1RSTR) & (1u << 18));
  EXPECT_EQ(fields(at), before);
  EXPECT_EQ(read_record(rec).dev, usart(PORT));

  // A record over no USART block: 0, nothing done.
  write_record(record(1), {0x20000000, 41, 115200});
  const uint32_t other = scratch(160);
  call("uartmkstreamdev", {record(1), other});
  const auto other_before = fields(other);
  board().clear_accesses();
  EXPECT_EQ(call("_uartclose", {other}), 0);
  EXPECT_TRUE(board().accesses().empty());
  EXPECT_EQ(fields(other), other_before);
}

// A port held in reset, or with its transmitter (receiver) off, would take
// bytes and move none: the stream write (read) answers 0, once for the call,
// without touching DR.
TEST_F(UartStream, WriteAndReadFailWhereThePortCannotMoveBytes) {
  struct Case {
    const char* what;
    const char* then;  // a driver call on the open port, or ""
    uint16_t cr1;      // written over CR1 when not 0
    int32_t write, read;
  };
  // The CR1 values combine UE (0x2000), TE (0x8) and RE (0x4): 0x2004 lacks TE, so only the read
  // works; 0x2008 lacks RE, so only the write does; 0x000C lacks UE, so neither does.
  const Case cases[] = {
      {"open", "", 0, 1, 1},
      {"closed", "uartclose", 0, 0, 0},
      {"disabled", "uartdisable", 0, 0, 0},
      {"transmitter off", "", 0x2004, 0, 1},
      {"receiver off", "", 0x2008, 1, 0},
      {"UE off", "", 0x000C, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a fresh start, since the one before may have left the port closed, disabled
    // or with unread bytes.
    start();
    rec = open_port(PORT, 115200);
    const uint32_t sd = scratch(128);
    call("uartmkstreamdev", {rec, sd});
    if (*c.then) call(c.then, {rec});
    if (c.cr1) set_usart_reg(PORT, USART_CR1, c.cr1);
    const size_t mark = board().uart_frames(PORT).size();
    const uint32_t text = put_text("abc");
    const uint32_t buffer = put_bytes(std::vector<uint8_t>(4, 0xEE), text + 64);
    // Counts reads and writes of DR alike since the log was last cleared, hence the clearing
    // before each of the two calls: three for the write of "abc", two for the read of "xy".
    const auto dr_accesses = [&] {
      size_t n = 0;
      for (const f4sim::Access& a : usart_accesses(PORT)) n += a.address == usart(PORT) + USART_DR;
      return n;
    };

    board().clear_accesses();
    EXPECT_EQ(call("_uartstrwrite", {sd, text, 1, 3}), c.write);
    EXPECT_EQ(dr_accesses(), c.write ? 3u : 0u);
    board().uart_receive(PORT, "xy");
    board().clear_accesses();
    EXPECT_EQ(call("_uartstrread", {sd, buffer, 1, 2}), c.read);
    EXPECT_EQ(dr_accesses(), c.read ? 2u : 0u);
    // 0xEE is the filler put there beforehand, so finding it again shows that a refused read
    // stored nothing.
    EXPECT_EQ(board().read8(buffer), c.read ? 'x' : 0xEE);
    call("uart_probe_spin", {20000});
    EXPECT_EQ(text_of(frames_since(board(), PORT, mark)), c.write ? "abc" : "");
  }
}

}  // namespace
}  // namespace uart_test
