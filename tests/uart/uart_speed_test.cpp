// The bit rate: USART_BRR from the live bus clock, the fraction carried
// when it rounds up to a whole step, the rates refused (beyond the divider,
// or beyond what the far end's receiver tolerates), and the rate the board
// measures on the line.
#include <climits>
#include <cmath>
#include <optional>

#include "uart_board.hpp"

namespace uart_test {
namespace {

constexpr uint16_t BRR_MARKER = 0x1234;
constexpr int32_t SPEED_MARKER = 777;

struct SpeedCase {
  const char* what;
  int port;  // 1 and 6 run on PCLK2 (84 MHz), the others on PCLK1 (42 MHz)
  bool over8;
  int32_t speed;
  std::optional<uint16_t> brr;  // none: refused
};

const SpeedCase SPEED_CASES[] = {
    {"console rate", 3, false, 115200, 0x16C},
    {"console rate, OVER8", 3, true, 115200, 0x2D5},
    {"APB2", 1, false, 115200, 0x2D9},
    {"APB2, USART6", 6, false, 115200, 0x2D9},
    {"9600 on UART4", 4, false, 9600, 0x1117},
    {"fraction rounds to 16: carried", 3, false, 101000, 0x1A0},
    {"fraction rounds to 8: carried", 3, true, 101000, 0x340},
    {"slowest that fits, APB1", 3, false, 641, 0xFFF3},
    {"slowest that fits, APB2", 1, false, 1282, 0xFFF3},
    {"fastest, divider 1", 3, false, 2625000, 0x10},
    {"divider just below 1, carried to 1", 3, false, 2625001, 0x10},
    {"fastest with OVER8", 3, true, 5250000, 0x10},
    {"2.98 % fast: within the tolerance", 3, false, 2549000, 0x10},
    {"3.02 % fast: beyond it", 3, false, 2548000, std::nullopt},
    {"1.4 % fast, OVER8", 3, true, 4600000, 0x11},
    {"4.5 % slow, OVER8", 3, true, 4400000, std::nullopt},
    {"6.7 % fast, OVER8", 3, true, 4919781, std::nullopt},
    {"mantissa over 12 bits, APB1", 3, false, 640, std::nullopt},
    {"mantissa over 12 bits, APB2", 1, false, 1281, std::nullopt},
    {"600 bit/s", 3, false, 600, std::nullopt},
    {"zero", 3, false, 0, std::nullopt},
    {"negative", 3, false, -115200, std::nullopt},
    {"INT_MIN", 3, false, INT_MIN, std::nullopt},
    {"divider below 1", 3, false, 2750000, std::nullopt},
    {"divider below 1, OVER8", 3, true, 5600000, std::nullopt},
    {"4 x rate wraps 32 bits", 3, false, 0x40000000 + 115200, std::nullopt},
    {"INT_MAX", 1, false, INT_MAX, std::nullopt},
};

class UartSpeed : public UartBoard {};

TEST_F(UartSpeed, DividerForEachRate) {
  start();
  for (const SpeedCase& c : SPEED_CASES) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.speed) + " bit/s");
    const uint32_t rec = record();
    ASSERT_EQ(call("uartopen", {static_cast<uint32_t>(c.port - 1), rec}), 1);
    if (c.over8) set_usart_reg(c.port, USART_CR1, usart_reg(c.port, USART_CR1) | USART_CR1_OVER8);
    set_usart_reg(c.port, USART_BRR, BRR_MARKER);
    board().write32(rec + 8, SPEED_MARKER);
    board().clear_accesses();

    const int32_t result = call("uartsetspeed", {rec, static_cast<uint32_t>(c.speed)});
    const auto writes = writes_in(usart(c.port), usart(c.port) + USART_BLOCK_SIZE);
    if (c.brr) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(usart_reg(c.port, USART_BRR), *c.brr);
      EXPECT_EQ(read_record(rec).speed, c.speed);
      ASSERT_EQ(writes.size(), 1u);  // BRR alone, replaced whole, port not disabled
      EXPECT_EQ(writes[0].address, usart(c.port) + USART_BRR);
      EXPECT_EQ(writes[0].width, 2);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(usart_reg(c.port, USART_BRR), BRR_MARKER);
      EXPECT_EQ(read_record(rec).speed, SPEED_MARKER);
      EXPECT_TRUE(writes.empty());
    }
  }
}

// 4,000 rates from the slowest to the fastest the divider reaches, with
// either oversampling: every rate accepted runs within 3 % of the rate asked (what
// the far end's receiver tolerates), every rate refused leaves BRR as it was,
// and every rate up to 1 Mbit/s, where the divider has steps to spare, is
// accepted.
TEST_F(UartSpeed, EveryAcceptedRateIsWithinTheReceiversTolerance) {
  f4sim::Options options;
  options.log_accesses = false;
  start("", options);
  const uint32_t rec = record();
  const double bus = board().pclk1_hz();
  for (bool over8 : {false, true}) {
    ASSERT_EQ(call("uartopen", {2, rec}), 1);
    if (over8) set_usart_reg(3, USART_CR1, usart_reg(3, USART_CR1) | USART_CR1_OVER8);
    const double slowest = over8 ? 1282 : 641, fastest = over8 ? 5'250'000 : 2'625'000;
    int refused = 0;
    for (int i = 0; i < 4000; ++i) {
      const int32_t speed = static_cast<int32_t>(slowest * std::pow(fastest / slowest, i / 3999.0));
      SCOPED_TRACE(std::to_string(speed) + " bit/s" + (over8 ? ", OVER8" : ""));
      set_usart_reg(3, USART_BRR, BRR_MARKER);
      if (call("uartsetspeed", {rec, static_cast<uint32_t>(speed)}) == 0) {
        ++refused;
        EXPECT_EQ(usart_reg(3, USART_BRR), BRR_MARKER);
        EXPECT_GT(speed, 1'000'000);
        continue;
      }
      const uint16_t brr = usart_reg(3, USART_BRR);
      const double period = over8 ? (brr >> 4) * 8 + (brr & 7) : brr;  // bus clocks per bit
      EXPECT_LE(std::fabs(bus / period - speed), 0.03 * speed) << "BRR " << hex(brr);
    }
    EXPECT_GT(refused, 0);
  }
}

// A refused rate makes uartsetconfig and uartopenandconfig answer 0, while
// their other steps still run: frame set, port enabled, pins routed.
TEST_F(UartSpeed, RefusedRateFailsTheConfigurationButNotItsOtherSteps) {
  start();
  const uint32_t rec = record();
  ASSERT_EQ(call("uartopen", {1, rec}), 1);
  set_usart_reg(2, USART_BRR, BRR_MARKER);
  write_record(rec, {usart(2), 0x4E, 0});  // 9 bits, even parity, two stop bits
  EXPECT_EQ(call("uartsetconfig", {rec}), 0);
  EXPECT_EQ(usart_reg(2, USART_BRR), BRR_MARKER);
  EXPECT_EQ(usart_reg(2, USART_CR1), CR1_ENABLE | 0x1400);
  EXPECT_EQ(usart_reg(2, USART_CR2) & 0x3000, 0x2000);

  EXPECT_EQ(call("uartopenandconfig", {1, rec, 0x4E, 100, 0x002, 0x003, NO_PIN, NO_PIN}), 0);
  EXPECT_EQ(usart_reg(2, USART_BRR), 0);  // fresh from the reset pulse
  EXPECT_EQ(usart_reg(2, USART_CR1), CR1_ENABLE | 0x1400);
  EXPECT_EQ((board().read32(gpio('A') + GPIO_AFRL) >> 8) & 0xFF, 0x77u);  // PA2 and PA3 routed
  const UartRecord r = read_record(rec);
  EXPECT_EQ(r.cfg, 0x4E);
  EXPECT_EQ(r.speed, 100);
}

struct LineCase {
  bool crystal;
  int port;
  int32_t speed;
};

// What the board measures on the line matches the rate asked, within one
// step of the divider, on the crystal (168 MHz) and on the internal 16 MHz
// oscillator.
TEST_F(UartSpeed, LineRateMatchesTheRateAsked) {
  const LineCase cases[] = {
      {true, 3, 115200},  {true, 1, 115200},  {true, 3, 9600},  {true, 6, 230400},
      {false, 3, 115200}, {false, 1, 115200}, {false, 3, 9600},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.crystal ? "crystal" : "internal oscillator") + ", port " +
                 std::to_string(c.port) + ", " + std::to_string(c.speed) + " bit/s");
    f4sim::Options options;
    options.crystal = c.crystal;
    options.log_accesses = false;
    start("", options);
    const uint32_t rec = open_port(c.port, c.speed);
    const uint32_t sysclk = board().sysclk_hz();
    EXPECT_EQ(sysclk, c.crystal ? 168'000'000u : 16'000'000u);
    const uint32_t bus = (c.port == 1 || c.port == 6) ? board().pclk2_hz() : board().pclk1_hz();

    const size_t first = board().uart_frames(c.port).size();
    const std::vector<uint8_t> bytes(12, 0x55);
    ASSERT_EQ(call("uartputnc", {rec, put_bytes(bytes), 12}, 200'000'000), 1);
    const auto frames = frames_since(board(), c.port, first);
    ASSERT_EQ(frames.size(), 12u);
    for (const f4sim::Frame& f : frames) EXPECT_EQ(f.bits, 8);

    const double measured = line_rate(frames, 10, sysclk);
    const double divider = bus / (16.0 * c.speed);
    const double step = c.speed / divider / 16.0;  // the rate change of one sixteenth
    EXPECT_LE(std::fabs(measured - c.speed), step) << "measured " << measured << " bit/s";
  }
}

}  // namespace
}  // namespace uart_test
