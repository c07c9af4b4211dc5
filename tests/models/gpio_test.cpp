// Output data through ODR and BSRR, pin levels in IDR, and pin changes.
#include <gtest/gtest.h>

#include "chip.hpp"

using namespace f4test;

namespace {

const uint32_t D = gpio('D');

struct PortD : Chip {
  PortD() { set_bits(RCC_AHB1ENR, 1u << 3); }
};

struct BsrrCase {
  const char* name;
  uint32_t offset;
  unsigned width;
  uint32_t value;
  uint32_t odr;  // from ODR = 0x00F0
};

const BsrrCase bsrr_cases[] = {
    {"32-bit set", GPIO_BSRR, 4, 0x00001001, 0x10F1},
    {"32-bit reset", GPIO_BSRR, 4, 0x00300000, 0x00C0},
    {"32-bit set wins over reset", GPIO_BSRR, 4, 0x00F000F0 | 0x00010001, 0x00F1},
    {"16-bit set half", GPIO_BSRR, 2, 0x8000, 0x80F0},
    {"16-bit reset half", GPIO_BSRR + 2, 2, 0x0030, 0x00C0},
    {"8-bit set of the high byte", GPIO_BSRR + 1, 1, 0x80, 0x80F0},
    {"8-bit reset of pins 8-15", GPIO_BSRR + 3, 1, 0xFF, 0x00F0},
    {"8-bit ODR write keeps the other byte", GPIO_ODR + 1, 1, 0x12, 0x12F0},
};

TEST(Gpio, BitSetResetRegisterAndItsHalves) {
  for (const BsrrCase& c : bsrr_cases) {
    PortD chip;
    chip.write32(D + GPIO_ODR, 0x00F0);
    chip.peripherals.write(D + c.offset, c.width, c.value);
    EXPECT_EQ(chip.read32(D + GPIO_ODR), c.odr) << c.name;
  }
  PortD chip;
  chip.write32(D + GPIO_BSRR, 0xFFFF);
  EXPECT_EQ(chip.read32(D + GPIO_BSRR), 0u) << "write-only";
}

TEST(Gpio, InputDataFollowsOutputsDrivenLinesAndPulls) {
  PortD chip;
  // PD0 output push-pull, PD1 output open-drain, PD2 input pull-up, PD3 input,
  // PD4 alternate function, PD5 analog
  chip.write32(D + GPIO_MODER, 0b11'10'00'00'01'01);
  chip.write32(D + GPIO_OTYPER, 0b10);
  chip.write32(D + GPIO_PUPDR, 0b01'00'00);
  chip.write32(D + GPIO_ODR, 0xFFFF);
  EXPECT_EQ(chip.read32(D + GPIO_IDR), 0x05u);  // the open drain floats low: no pull, nobody drives

  chip.peripherals.drive_pin('D', 1, true);
  chip.peripherals.drive_pin('D', 3, true);
  chip.peripherals.drive_pin('D', 4, true);
  chip.peripherals.drive_pin('D', 5, true);
  EXPECT_EQ(chip.read32(D + GPIO_IDR), 0x1Fu);  // analog PD5 still reads 0
  chip.peripherals.drive_pin('D', 2, false);    // a driven line beats the pull-up
  chip.write32(D + GPIO_ODR, 0);
  EXPECT_EQ(chip.read32(D + GPIO_IDR), 0x18u);
  EXPECT_TRUE(chip.peripherals.pin('D', 3));
  EXPECT_FALSE(chip.peripherals.pin('D', 0));
}

TEST(Gpio, PinChangesAreRecordedForLevelsOnly) {
  PortD chip;
  chip.now = 10;
  chip.write16(D + GPIO_BSRR, 0x1000);  // PD12 still an input: its level stays 0
  EXPECT_TRUE(chip.peripherals.pin_changes().empty());
  chip.now = 20;
  chip.write32(D + GPIO_MODER, 1u << 24);  // PD12 output: it now shows ODR's 1
  chip.now = 30;
  chip.write16(D + GPIO_BSRR + 2, 0x1000);
  chip.write16(D + GPIO_BSRR + 2, 0x1000);  // no change, no record
  chip.now = 40;
  chip.peripherals.drive_pin('A', 0, true);
  chip.peripherals.drive_pin('A', 0, true);

  const auto& changes = chip.peripherals.pin_changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].at, 20u);
  EXPECT_EQ(changes[0].port, 'D');
  EXPECT_EQ(changes[0].pin, 12);
  EXPECT_TRUE(changes[0].level);
  EXPECT_EQ(changes[1].at, 30u);
  EXPECT_FALSE(changes[1].level);
  EXPECT_EQ(changes[2].port, 'A');
  EXPECT_EQ(changes[2].pin, 0);
  EXPECT_EQ(changes[2].at, 40u);
}

TEST(Gpio, PortResetDropsOutputLevels) {
  PortD chip;
  chip.write32(D + GPIO_MODER, 1u << 30);
  chip.write16(D + GPIO_BSRR, 0x8000);
  ASSERT_TRUE(chip.peripherals.pin('D', 15));
  chip.set_bits(RCC_AHB1RSTR, 1u << 3);
  EXPECT_FALSE(chip.peripherals.pin('D', 15));
  EXPECT_EQ(chip.peripherals.pin_changes().size(), 2u);
}

}  // namespace
