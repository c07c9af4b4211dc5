// The frame on the line: parity, word length and stop bits from the
// settings word and from the single setters.
#include "uart_board.hpp"

namespace uart_test {
namespace {

constexpr int PORT = 3;
constexpr int32_t SPEED = 115200;
constexpr uint64_t BIT = 0x16C * 4;  // core clocks per bit at 115200 bit/s on PCLK1 = HCLK / 4

int parity_of(uint32_t v) { return __builtin_popcount(v) & 1; }

class UartFrame : public UartBoard {
 protected:
  void SetUp() override { start(); }

  // Sends one byte on the port and returns its frame.
  f4sim::Frame send(uint32_t rec, uint8_t byte) {
    const size_t first = board().uart_frames(PORT).size();
    EXPECT_EQ(call("uartputc", {rec, byte}), 1);  // back once the frame is on the line
    const auto frames = frames_since(board(), PORT, first);
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? f4sim::Frame{} : frames[0];
  }

  // Sends 0xB5 and checks the frame it makes on the line.
  void expect_frame_of_b5(uint32_t rec, uint8_t bits, uint16_t data, uint64_t half_bits) {
    const f4sim::Frame f = send(rec, 0xB5);
    EXPECT_EQ(f.bits, bits);
    EXPECT_EQ(f.data, data);
    EXPECT_EQ(f.length, half_bits * BIT / 2);
  }
};

struct ConfigCase {
  int32_t cfg;
  uint16_t cr1_frame;  // PCE, PS, M
  uint16_t stop;       // CR2 STOP
  uint8_t bits;        // on the line, parity included
  uint16_t data;       // the frame of 0xB5
  uint64_t half_bits;  // start + word + stop, in half bit times
};

TEST_F(UartFrame, SettingsWordMakesTheFrame) {
  const uint16_t b = 0xB5;
  const ConfigCase cases[] = {
      {0x29, 0x0000, 0x0000, 8, b, 20},                                                 // 8N1, the console
      {0x2A, 0x0400, 0x0000, 8, uint16_t((b & 0x7F) | parity_of(b & 0x7F) << 7), 20},   // 7 data + even
      {0x2B, 0x0600, 0x0000, 8, uint16_t((b & 0x7F) | !parity_of(b & 0x7F) << 7), 20},  // 7 data + odd
      {0x2E, 0x1400, 0x0000, 9, uint16_t(b | parity_of(b) << 8), 22},                   // 8 data + even
      {0x2F, 0x1600, 0x0000, 9, uint16_t(b | !parity_of(b) << 8), 22},                  // 8 data + odd
      {0x2D, 0x1000, 0x0000, 9, b, 22},                                                 // 9 data, ninth 0
      {0x25, 0x0000, 0x0000, 8, b, 20},                                 // 7 bits: an 8-bit word
      {0x19, 0x0000, 0x1000, 8, b, 19},                                 // half a stop bit
      {0x39, 0x0000, 0x3000, 8, b, 21},                                 // one and a half
      {0x49, 0x0000, 0x2000, 8, b, 22},                                 // two
      {0x00, 0x0000, 0x0000, 8, b, 20},                                 // every field 0
      {0x7F, 0x1600, 0x0000, 9, uint16_t(b | !parity_of(b) << 8), 22},  // stop 0x70 unknown: one
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE("cfg " + hex(c.cfg));
    const uint32_t rec = open_port(PORT, SPEED);
    board().write32(rec + 4, static_cast<uint32_t>(c.cfg));
    EXPECT_EQ(call("uartsetconfig", {rec}), 1);
    const UartRecord r = read_record(rec);
    EXPECT_EQ(r.cfg, c.cfg);
    EXPECT_EQ(r.speed, SPEED);
    EXPECT_EQ(usart_reg(PORT, USART_CR1), CR1_ENABLE | c.cr1_frame);
    EXPECT_EQ(usart_reg(PORT, USART_CR2) & 0x3000, c.stop);
    EXPECT_EQ(usart_reg(PORT, USART_BRR), 0x16C);
    expect_frame_of_b5(rec, c.bits, c.data, c.half_bits);
  }
}

// The single setters change the running port's frame on their own.
TEST_F(UartFrame, SingleSettersShapeTheFrame) {
  struct Case {
    const char* setter;
    uint32_t value;
    uint8_t bits;
    uint16_t data;  // the frame of 0xB5
    uint64_t half_bits;
  };
  const uint16_t b = 0xB5;
  const Case cases[] = {
      {"uartsetparity", 2, 8, uint16_t((b & 0x7F) | parity_of(b & 0x7F) << 7), 20},
      {"uartsetparity", 3, 8, uint16_t((b & 0x7F) | !parity_of(b & 0x7F) << 7), 20},
      {"uartsetdatabits", 12, 9, b, 22},
      {"uartsetstopbits", 16, 8, b, 19},
      {"uartsetstopbits", 48, 8, b, 21},
      {"uartsetstopbits", 64, 8, b, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setter) + " " + hex(c.value));
    const uint32_t rec = open_port(PORT, SPEED);
    board().write32(rec + 4, 0x29);
    ASSERT_EQ(call("uartsetconfig", {rec}), 1);
    ASSERT_EQ(call(c.setter, {rec, c.value}), 1);
    EXPECT_EQ(usart_reg(PORT, USART_CR1) & CR1_ENABLE, CR1_ENABLE);  // not disabled on the way
    expect_frame_of_b5(rec, c.bits, c.data, c.half_bits);
  }
}

// Each single setter replaces only its own field of cfg (a stray argument is
// masked to that field) and only its own register bits; an unknown value is
// refused with the bits left cleared, and its field of cfg cleared where the
// masked value is one uartsetconfig would apply.
TEST_F(UartFrame, SingleSettersChangeOnlyTheirField) {
  struct Case {
    const char* setter;
    uint32_t value;
    int32_t result;
    int32_t cfg;  // from 0x29
    uint16_t cr1_frame, stop;
  };
  const Case cases[] = {
      {"uartsetparity", 2, 1, 0x2A, 0x0400, 0},      {"uartsetparity", 3, 1, 0x2B, 0x0600, 0},
      {"uartsetparity", 1, 1, 0x29, 0x0000, 0},      {"uartsetparity", 0, 0, 0x28, 0x0000, 0},
      {"uartsetparity", 0xFE, 0, 0x28, 0x0000, 0},   {"uartsetparity", 0xFD, 0, 0x28, 0x0000, 0},
      {"uartsetdatabits", 12, 1, 0x2D, 0x1000, 0},   {"uartsetdatabits", 8, 1, 0x29, 0x0000, 0},
      {"uartsetdatabits", 4, 0, 0x25, 0x0000, 0},    {"uartsetdatabits", 0, 0, 0x21, 0x0000, 0},
      {"uartsetdatabits", 0x40, 0, 0x21, 0x0000, 0}, {"uartsetdatabits", 0x4C, 0, 0x21, 0x0000, 0},
      {"uartsetdatabits", 0x44, 0, 0x25, 0x0000, 0}, {"uartsetstopbits", 16, 1, 0x19, 0, 0x1000},
      {"uartsetstopbits", 48, 1, 0x39, 0, 0x3000},   {"uartsetstopbits", 64, 1, 0x49, 0, 0x2000},
      {"uartsetstopbits", 32, 1, 0x29, 0, 0},        {"uartsetstopbits", 0, 0, 0x09, 0, 0},
      {"uartsetstopbits", 0x83, 0, 0x09, 0, 0},      {"uartsetstopbits", 0x33, 0, 0x09, 0, 0},
      {"uartsetstopbits", 0x50, 0, 0x59, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setter) + " " + hex(c.value));
    const uint32_t rec = open_port(PORT, SPEED);
    board().write32(rec + 4, 0x29);
    ASSERT_EQ(call("uartsetconfig", {rec}), 1);
    // Leave a value in each field's bits, so clearing shows.
    set_usart_reg(PORT, USART_CR1, usart_reg(PORT, USART_CR1) | 0x1600);
    set_usart_reg(PORT, USART_CR2, usart_reg(PORT, USART_CR2) | 0x3000);
    const uint16_t cr1_other = usart_reg(PORT, USART_CR1) & ~0x1600,
                   cr2_other = usart_reg(PORT, USART_CR2) & ~0x3000;
    const uint16_t cr1_field = std::string(c.setter) == "uartsetparity"     ? 0x0600
                               : std::string(c.setter) == "uartsetdatabits" ? 0x1000
                                                                            : 0;
    const bool stop_setter = std::string(c.setter) == "uartsetstopbits";

    EXPECT_EQ(call(c.setter, {rec, c.value}), c.result);
    EXPECT_EQ(read_record(rec).cfg, c.cfg);
    EXPECT_EQ(usart_reg(PORT, USART_CR1) & cr1_field, c.cr1_frame);
    EXPECT_EQ(usart_reg(PORT, USART_CR1) & ~0x1600, cr1_other);  // UE, TE, RE untouched
    EXPECT_EQ(usart_reg(PORT, USART_CR1) & (0x1600 & ~cr1_field), 0x1600 & ~cr1_field);
    EXPECT_EQ(usart_reg(PORT, USART_CR2) & 0x3000, stop_setter ? c.stop : 0x3000);
    EXPECT_EQ(usart_reg(PORT, USART_CR2) & ~0x3000, cr2_other);
    EXPECT_EQ(usart_reg(PORT, USART_BRR), 0x16C);
  }
}

// After a refused setting, cfg describes what the registers hold: applying
// it again with uartsetconfig gives the same frame, not the one the stray
// value's field bits would name.
TEST_F(UartFrame, RefusedSettingLeavesCfgDescribingThePort) {
  struct Case {
    const char* setter;
    uint32_t value;
  };
  const Case cases[] = {
      {"uartsetparity", 0xFE},   {"uartsetparity", 0xFF},   {"uartsetparity", 0x80},
      {"uartsetdatabits", 0x4C}, {"uartsetdatabits", 0x48}, {"uartsetdatabits", 0x04},
      {"uartsetstopbits", 0x33}, {"uartsetstopbits", 0xC0}, {"uartsetstopbits", 0x74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setter) + " " + hex(c.value));
    const uint32_t rec = open_port(PORT, SPEED);
    board().write32(rec + 4, 0x4E);  // two stop bits, 9-bit word, even parity
    ASSERT_EQ(call("uartsetconfig", {rec}), 1);
    EXPECT_EQ(call(c.setter, {rec, c.value}), 0);
    const uint16_t cr1 = usart_reg(PORT, USART_CR1), cr2 = usart_reg(PORT, USART_CR2);
    EXPECT_EQ(call("uartsetconfig", {rec}), 1);
    EXPECT_EQ(usart_reg(PORT, USART_CR1), cr1);
    EXPECT_EQ(usart_reg(PORT, USART_CR2), cr2);
  }
}

}  // namespace
}  // namespace uart_test
