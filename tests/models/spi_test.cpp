// SPI master frames: timing, TXE, RXNE, OVR, BSY, mode fault, and frames
// cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chip.hpp"

using namespace f4test;

namespace {

// Checks the simulated SPI2 master by writing its registers, moving the cycle counter `now` by
// hand and comparing status flags and recorded frames with exact cycle counts. A word written to
// DR enters the shift register if that is free and otherwise waits, which is what TXE shows. The
// flags follow `now`, so a test sets the time before it reads them. Reading SR or DR also takes
// part in clearing flags, so the order of accesses in a test is part of what it checks.
constexpr uint32_t RXNE = 1u << 0, TXE = 1u << 1, MODF = 1u << 5, OVR = 1u << 6, BSY = 1u << 7;
constexpr uint32_t CPHA = 1u << 0, CPOL = 1u << 1, MSTR = 1u << 2, SPE = 1u << 6, LSBFIRST = 1u << 7,
                   SSI = 1u << 8, SSM = 1u << 9, DFF = 1u << 11;
constexpr uint32_t BR_DIV4 = 1u << 3;

// SPI2 on APB1 at HCLK / 4, set up as the bus master of the buspulse example.
struct Spi2 : Chip {
  // The port's clock goes on before CR1 is written, because a port without its clock takes no
  // register writes. CFGR 0x1400 holds 101 in bits 12 to 10, which divides HCLK by 4 for APB1. The
  // default CR1 already has SPE set, so a DR write sends at once.
  explicit Spi2(uint32_t cr1 = 0x034F) {
    set_bits(RCC_APB1ENR, 1u << 14);
    write32(RCC_CFGR, 0x1400);
    write16(SPI2 + SPI_CR1, cr1);
  }
  // Not a plain getter: the read counts as the SR access in the sequences that clear OVR and MODF.
  uint32_t sr() { return read16(SPI2 + SPI_SR); }
  const std::vector<f4sim::Frame>& frames() { return peripherals.spi_frames(2); }
};

TEST(Spi, FramesBackToBackWithTxeAndBusy) {
  Spi2 chip;
  // 128 cycles of `now`, so the two frames run from 1000 to 1128 and from 1128 to 1256.
  const uint64_t frame = 8 * 4 * 4;  // 8 bits, SCK = PCLK1 / 4, PCLK1 = HCLK / 4
  chip.now = 1000;
  chip.write16(SPI2 + SPI_DR, 0x5A);
  EXPECT_EQ(chip.sr() & (TXE | BSY | RXNE), TXE | BSY) << "moved to the shift register";
  // The shift register is taken, so this word stays in DR and TXE falls until the first frame
  // ends.
  chip.write16(SPI2 + SPI_DR, 0xA5);
  EXPECT_EQ(chip.sr() & TXE, 0u);
  chip.now = 1000 + frame - 1;
  EXPECT_EQ(chip.sr() & (TXE | RXNE), 0u);
  // At 1128 the first word is received, 0xA5 leaves DR and its frame starts, all in the same
  // cycle, so BSY shows no gap.
  chip.now = 1000 + frame;
  EXPECT_EQ(chip.sr() & (TXE | RXNE | BSY), TXE | RXNE | BSY);
  // DR was not read after the first frame, so the word that completes at 1256 finds RXNE still set
  // and raises OVR. Nothing waits to be sent, so BSY falls.
  chip.now = 1000 + 2 * frame;
  EXPECT_EQ(chip.sr() & (BSY | OVR), OVR);

  const auto& frames = chip.frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].at, 1000u);
  EXPECT_EQ(frames[0].length, frame);
  EXPECT_EQ(frames[0].data, 0x5A);
  EXPECT_EQ(frames[0].bits, 8);
  EXPECT_EQ(frames[1].at, 1000 + frame);
  EXPECT_EQ(frames[1].data, 0xA5);
}

TEST(Spi, FrameLengthFromDataSizeAndPrescaler) {
  // The length is bits times BR divider times 4, giving 64, 8192 and 256 cycles. The test writes
  // 0x1234 in each case; without DFF the low byte 0x34 is what goes out.
  const struct {
    uint32_t cr1;
    uint64_t length;  // PCLK1 = HCLK / 4
    uint16_t data;
  } cases[] = {
      {MSTR | SSI | SSM | SPE, 8 * 2 * 4, 0x34},                // BR 000: /2
      {MSTR | SSI | SSM | SPE | (7u << 3), 8 * 256 * 4, 0x34},  // BR 111: /256
      {MSTR | SSI | SSM | SPE | DFF | BR_DIV4, 16 * 4 * 4, 0x1234},
  };
  for (const auto& c : cases) {
    Spi2 chip(c.cr1);
    chip.write16(SPI2 + SPI_DR, 0x1234);
    ASSERT_EQ(chip.frames().size(), 1u);
    EXPECT_EQ(chip.frames()[0].length, c.length) << std::hex << c.cr1;
    EXPECT_EQ(chip.frames()[0].data, c.data) << std::hex << c.cr1;
    EXPECT_EQ(chip.frames()[0].bits, (c.cr1 & DFF) ? 16 : 8);
  }
}

TEST(Spi, OverrunKeepsTheOlderWordUntilDrThenSrIsRead) {
  Spi2 chip;
  const uint64_t frame = 8 * 4 * 4;
  chip.write16(SPI2 + SPI_DR, 1);
  chip.now += frame;
  chip.write16(SPI2 + SPI_DR, 2);
  chip.now += frame;
  // This SR read comes before the DR read, so it does not complete the clearing sequence and OVR
  // survives it.
  EXPECT_EQ(chip.sr() & (RXNE | OVR), RXNE | OVR);
  EXPECT_EQ(chip.read16(SPI2 + SPI_DR), 0xFFu);  // MISO idles high
  EXPECT_EQ(chip.sr() & (RXNE | OVR), OVR) << "this read clears OVR";
  EXPECT_EQ(chip.sr() & OVR, 0u);
}

TEST(Spi, NoFrameUntilEnabledAsMaster) {
  Spi2 chip(0x030F);  // master, SPE still clear
  chip.write16(SPI2 + SPI_DR, 0x5A);
  chip.now += 10'000;
  EXPECT_TRUE(chip.frames().empty());
  EXPECT_EQ(chip.sr() & TXE, 0u);
  // Setting SPE starts the waiting word's frame at the current time, not at the time of the DR
  // write 10,000 cycles earlier.
  chip.write16(SPI2 + SPI_CR1, 0x034F);
  EXPECT_EQ(chip.frames().size(), 1u);
  EXPECT_EQ(chip.frames()[0].at, chip.now);
}

TEST(Spi, MasterWithSoftwareSlaveSelectLowFaults) {
  // With SSM set, SSI takes the place of the select pin. Left clear it reads as low, and an
  // enabled master then sets MODF and loses MSTR and SPE.
  Spi2 chip(MSTR | SSM | SPE);
  EXPECT_EQ(chip.read16(SPI2 + SPI_CR1) & (MSTR | SPE), 0u);
  // This SR read is also the first half of clearing MODF. The CR1 write after it is the second
  // half, and because it sets SSI the port becomes master again without a new fault.
  EXPECT_EQ(chip.sr() & MODF, MODF);
  chip.write16(SPI2 + SPI_CR1, MSTR | SSM | SSI | SPE);
  EXPECT_EQ(chip.sr() & MODF, 0u);
  EXPECT_EQ(chip.read16(SPI2 + SPI_CR1), MSTR | SSM | SSI | SPE);
}

TEST(Spi, ModeFaultOnlyForAnEnabledMasterWithItsSlaveSelectLow) {
  struct Step {
    uint32_t cr1;
    bool status_first = false;  // SR read before this CR1 write
  };
  // `cr1` is what CR1 reads back, which differs from the last write when a fault clears bits:
  // 0x244 (MSTR | SSM | SPE) reads back as 0x200 (SSM). While MODF stays set, a write still
  // changes SSI but cannot set MSTR or SPE.
  const struct {
    const char* name;
    std::vector<Step> steps;
    bool modf;
    uint32_t cr1;
  } cases[] = {
      {"master, SSI low, not enabled", {{MSTR | SSM}}, false, MSTR | SSM},
      {"master, SSM, SSI, then SPE",
       {{MSTR}, {MSTR | SSM}, {MSTR | SSM | SSI}, {MSTR | SSM | SSI | SPE}},
       false,
       MSTR | SSM | SSI | SPE},
      {"enabled with SSI low", {{MSTR | SSM | SPE}}, true, SSM},
      {"SSI cleared while enabled", {{MSTR | SSM | SSI | SPE}, {MSTR | SSM | SPE}}, true, SSM},
      {"hardware slave select: the pin reads high", {{MSTR | SPE}}, false, MSTR | SPE},
      {"slave with SSI low", {{SSM | SPE}}, false, SSM | SPE},
      {"no SR access: MODF stays, SPE and MSTR cannot be set",
       {{MSTR | SSM | SPE}, {MSTR | SSM | SSI | SPE}},
       true,
       SSM | SSI},
      {"SR access, then CR1: cleared, SPE and MSTR set again",
       {{MSTR | SSM | SPE}, {MSTR | SSM | SSI | SPE, true}},
       false,
       MSTR | SSM | SSI | SPE},
      {"cleared with SSI still low: faults again", {{MSTR | SSM | SPE}, {MSTR | SSM | SPE, true}}, true, SSM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Spi2 chip(0);
    for (const Step& step : c.steps) {
      // Called for its side effect: without this read the next CR1 write leaves MODF set.
      if (step.status_first) chip.sr();
      chip.write16(SPI2 + SPI_CR1, step.cr1);
    }
    EXPECT_EQ(chip.sr() & MODF, c.modf ? MODF : 0u);
    EXPECT_EQ(chip.read16(SPI2 + SPI_CR1), c.cr1);
    chip.write16(SPI2 + SPI_DR, 0x5A);
    EXPECT_EQ(chip.frames().size(), (c.cr1 & (MSTR | SPE)) == (MSTR | SPE) ? 1u : 0u);
  }
}

TEST(Spi, AFrameOnTheLineIsCutByResetClockStopRateAndFormat) {
  const uint64_t frame = 8 * 4 * 4;
  // Being constexpr, it can be used in the lambdas without a capture, and they must stay
  // captureless to convert to function pointers.
  constexpr uint32_t set_up = 0x034F;  // master, /4, SSM, SSI, CPOL, CPHA, enabled
  using f4sim::Cut;
  // `cut` is the result for a change in mid-frame. A mode fault counts as Disabled because it
  // clears MSTR and SPE. The BR case flips 001 to 010, from /4 to /8.
  const struct {
    const char* name;
    void (*act)(Spi2&);
    Cut cut;
  } cases[] = {
      {"reset bit", [](Spi2& c) { c.set_bits(RCC_APB1RSTR, 1u << 14); }, Cut::Reset},
      {"clock off", [](Spi2& c) { c.clear_bits(RCC_APB1ENR, 1u << 14); }, Cut::ClockOff},
      {"SPE cleared", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up & ~SPE); }, Cut::Disabled},
      {"MSTR cleared", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up & ~MSTR); }, Cut::Disabled},
      {"mode fault", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up & ~SSI); }, Cut::Disabled},
      {"BR", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up ^ (3u << 3)); }, Cut::Rate},
      {"DFF", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up | DFF); }, Cut::Format},
      {"CPOL", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up & ~CPOL); }, Cut::Format},
      {"CPHA", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up & ~CPHA); }, Cut::Format},
      {"LSBFIRST", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up | LSBFIRST); }, Cut::Format},
      {"CR1 written as it was", [](Spi2& c) { c.write16(SPI2 + SPI_CR1, set_up); }, Cut::None},
  };
  for (const auto& c : cases) {
    // The change comes at cycle 64 or at cycle 128. At 128 the frame is already complete, so no
    // change may mark it as cut.
    for (const bool ended : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ended ? " after the frame" : " mid-frame"));
      Spi2 chip(set_up);
      chip.write16(SPI2 + SPI_DR, 0x5A);
      chip.now += ended ? frame : frame / 2;
      c.act(chip);
      ASSERT_EQ(chip.frames().size(), 1u);
      EXPECT_EQ(chip.frames()[0].cut, ended ? Cut::None : c.cut);
    }
  }
}

TEST(Spi, AStoppedMasterReceivesNothingAndIsNotBusy) {
  Spi2 chip;
  chip.write16(SPI2 + SPI_DR, 0x5A);
  chip.write16(SPI2 + SPI_DR, 0xA5);
  chip.now += 8 * 4 * 4 / 2;
  chip.write16(SPI2 + SPI_CR1, 0x030F);  // SPE cleared
  EXPECT_EQ(chip.sr() & (RXNE | BSY | TXE), 0u) << "0xA5 still waits";
  // Zero means there is no frame end to wait for; a word held in DR does not count while the port
  // is off.
  EXPECT_EQ(chip.peripherals.lines_idle_at(), 0u);
  // Enabling sends 0xA5 at once, with no idle frame as on the USART. The abandoned frame stays in
  // the record as entry 0.
  chip.write16(SPI2 + SPI_CR1, 0x034F);
  ASSERT_EQ(chip.frames().size(), 2u);
  EXPECT_EQ(chip.frames()[1].data, 0xA5);
  EXPECT_EQ(chip.frames()[1].at, chip.now);
}

}  // namespace
