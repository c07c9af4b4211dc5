// The peripheral-library calls the drivers and buspulse rely on, each seen
// in the registers: its own bits changed, every other bit kept.
#include <string>
#include <vector>

#include "chip.hpp"

namespace {

constexpr uint32_t kEnable = 1, kDisable = 0;

class StdPeriph : public ::testing::Test {
 protected:
  void SetUp() override {
    chip::boot_to_main(board, "startup-probe");
    scratch = board.symbol("_end");  // free SRAM behind the data
  }

  // Writes of the last call, in order.
  std::vector<f4sim::Access> writes() const {
    std::vector<f4sim::Access> w;
    for (const f4sim::Access& a : board.accesses())
      if (a.write) w.push_back(a);
    return w;
  }

  f4sim::Board board;
  uint32_t scratch = 0;
};

// Reset and clock switches: one read-modify-write of the bus's register.
TEST_F(StdPeriph, ResetAndClockSwitchesChangeOnlyTheirBit) {
  struct Case {
    const char* call;
    uint32_t reg;
    uint32_t bit;     // the peripheral's bit
    uint32_t others;  // bits already set that must stay
  };
  const Case cases[] = {
      {"RCC_APB1PeriphResetCmd", chip::RCC_APB1RSTR, 1u << 18 /* USART3 */, 0x00120000},
      {"RCC_APB2PeriphResetCmd", chip::RCC_APB2RSTR, 1u << 4 /* USART1 */, 0x00001020},
      {"RCC_AHB1PeriphClockCmd", chip::RCC_AHB1ENR, 1u << 3 /* GPIOD */, 0x00100101},
      {"RCC_APB1PeriphClockCmd", chip::RCC_APB1ENR, 1u << 14 /* SPI2 */, 0x10020000},
      {"RCC_APB2PeriphClockCmd", chip::RCC_APB2ENR, 1u << 5 /* USART6 */, 0x00001010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    board.write32(c.reg, c.others);
    board.clear_accesses();
    board.call(c.call, {c.bit, kEnable});
    EXPECT_EQ(board.read32(c.reg), c.others | c.bit);
    board.call(c.call, {c.bit, kDisable});
    EXPECT_EQ(board.read32(c.reg), c.others);
    for (const f4sim::Access& w : writes()) EXPECT_EQ(w.address, c.reg);
  }
}

// RCC_GetClocksFreq takes the crystal from OSC0 at the time of the call.
TEST_F(StdPeriph, ClockFrequenciesFollowOsc0) {
  board.write32(board.symbol("OSC0"), 16'000'000);  // M 8, N 336, P 2: 336 MHz
  const uint32_t record = board.symbol("probe_clocks");
  board.call("RCC_GetClocksFreq", {record});
  EXPECT_EQ(board.read32(record + 0), 336'000'000u);
  EXPECT_EQ(board.read32(record + 4), 336'000'000u);
  EXPECT_EQ(board.read32(record + 8), 84'000'000u);
  EXPECT_EQ(board.read32(record + 12), 168'000'000u);
}

// The pin's four bits in AFRL (pins 0-7) or AFRH (pins 8-15), no other.
TEST_F(StdPeriph, PinAFConfigWritesOnlyThePinsField) {
  struct Case {
    uint32_t source, af;
    uint32_t afrl, afrh;  // expected after the call
  };
  constexpr uint32_t before = 0x12345678;
  const Case cases[] = {
      {0, 7, 0x12345677, before},  {7, 5, 0x52345678, before},
      {8, 7, before, 0x12345677},  {13, 5, before, 0x12545678},
      {15, 0, before, 0x02345678}, {3, 0x1A, 0x1234A678, before},  // AF is a 4-bit field
  };
  board.write32(chip::RCC_AHB1ENR, board.read32(chip::RCC_AHB1ENR) | 0x2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    board.write32(chip::GPIOB + chip::GPIO_AFRL, before);
    board.write32(chip::GPIOB + chip::GPIO_AFRH, before);
    board.call("GPIO_PinAFConfig", {chip::GPIOB, c.source, c.af});
    EXPECT_EQ(board.read32(chip::GPIOB + chip::GPIO_AFRL), c.afrl);
    EXPECT_EQ(board.read32(chip::GPIOB + chip::GPIO_AFRH), c.afrh);
  }
}

// GPIO_Init: mode and pull for every pin of the mask; speed and output type
// only for output and alternate-function pins; other pins untouched.
TEST_F(StdPeriph, GpioInitConfiguresThePinsOfTheMask) {
  struct Case {
    const char* what;
    uint32_t pins;
    uint8_t mode, speed, otype, pupd;
    uint32_t moder, ospeedr, otyper, pupdr;  // expected
  };
  // Before each call: every pin analog, 25 MHz, alternately push-pull and
  // open drain, pull-down.
  const Case cases[] = {
      {"buspulse: PB13-15 AF 50 MHz push-pull no pull", 0xE000, 2, 2, 0, 0, 0xABFFFFFF, 0xA9555555, 0x1555,
       0x02AAAAAA},
      {"PB0 input with pull-up: speed and type kept", 0x0001, 0, 0, 0, 1, 0xFFFFFFFC, 0x55555555, 0x5555,
       0xAAAAAAA9},
      {"PB4 and PB9 outputs, 2 MHz open drain, pull-up", 0x0210, 1, 0, 1, 1, 0xFFF7FDFF, 0x55515455, 0x5755,
       0xAAA6A9AA},
      {"no pin", 0x0000, 3, 3, 1, 2, 0xFFFFFFFF, 0x55555555, 0x5555, 0xAAAAAAAA},
  };
  board.write32(chip::RCC_AHB1ENR, board.read32(chip::RCC_AHB1ENR) | 0x2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.write32(chip::GPIOB + chip::GPIO_MODER, 0xFFFFFFFF);
    board.write32(chip::GPIOB + chip::GPIO_OSPEEDR, 0x55555555);
    board.write32(chip::GPIOB + chip::GPIO_OTYPER, 0x5555);
    board.write32(chip::GPIOB + chip::GPIO_PUPDR, 0xAAAAAAAA);
    board.write32(scratch, c.pins);
    board.write(scratch + 4, {c.mode, c.speed, c.otype, c.pupd});
    board.call("GPIO_Init", {chip::GPIOB, scratch});
    EXPECT_EQ(board.read32(chip::GPIOB + chip::GPIO_MODER), c.moder);
    EXPECT_EQ(board.read32(chip::GPIOB + chip::GPIO_OSPEEDR), c.ospeedr);
    EXPECT_EQ(board.read32(chip::GPIOB + chip::GPIO_OTYPER), c.otyper);
    EXPECT_EQ(board.read32(chip::GPIOB + chip::GPIO_PUPDR), c.pupdr);
  }
}

// buspulse's SPI2 set-up, its enable and its transmit loop's two calls, all
// through 16-bit accesses.
TEST_F(StdPeriph, SpiSetUpEnableAndTransmit) {
  constexpr uint32_t cr1 = chip::SPI2 + chip::SPI_CR1, dr = chip::SPI2 + chip::SPI_DR;
  constexpr uint32_t crcpr = chip::SPI2 + chip::SPI_CRCPR, i2scfgr = chip::SPI2 + chip::SPI_I2SCFGR;
  board.write32(chip::RCC_APB1ENR, board.read32(chip::RCC_APB1ENR) | (1u << 14));
  board.write16(i2scfgr, 0x0800);  // left in I2S mode
  board.clear_accesses();

  // Direction, mode, data size, CPOL, CPHA, NSS, prescaler, first bit, CRC polynomial.
  const std::vector<uint16_t> init = {0x0000, 0x0104, 0x0000, 0x0002, 0x0001, 0x0200, 0x0008, 0x0000, 7};
  for (size_t i = 0; i < init.size(); ++i) board.write16(scratch + 2 * i, init[i]);
  board.call("SPI_Init", {chip::SPI2, scratch});
  EXPECT_EQ(board.read16(cr1), 0x030F);
  EXPECT_EQ(board.read16(i2scfgr) & 0x0800, 0) << "SPI, not I2S";
  EXPECT_EQ(board.read16(crcpr), 7);

  board.call("SPI_Cmd", {chip::SPI2, kEnable});
  EXPECT_EQ(board.read16(cr1), 0x034F);

  EXPECT_EQ(board.call("SPI_I2S_GetFlagStatus", {chip::SPI2, 0x0002}), 1u) << "TXE: SET";
  EXPECT_EQ(board.call("SPI_I2S_GetFlagStatus", {chip::SPI2, 0x0001}), 0u) << "RXNE: RESET";

  board.clear_accesses();
  board.call("SPI_I2S_SendData", {chip::SPI2, 0x5A});
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0].address, dr);
  EXPECT_EQ(writes()[0].width, 2);
  EXPECT_EQ(writes()[0].value, 0x005Au);

  board.call("SPI_Cmd", {chip::SPI2, kDisable});
  EXPECT_EQ(board.read16(cr1), 0x030F);
  for (const f4sim::Access& a : board.accesses())
    if (a.address >= chip::SPI2 && a.address < chip::SPI2 + chip::SPI_BLOCK_SIZE) {
      EXPECT_EQ(a.width, 2) << "at 0x" << std::hex << a.address;
    }
}

}  // namespace
