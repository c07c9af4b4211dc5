// Reset values, clock gating, peripheral reset and the access log.
#include <gtest/gtest.h>

#include "chip.hpp"

using namespace f4test;

namespace {

struct ResetValue {
  const char* name;
  uint32_t address;
  uint32_t value;
};

const ResetValue reset_values[] = {
    {"RCC_CR", RCC_CR, 0x00000083},
    {"RCC_PLLCFGR", RCC_PLLCFGR, 0x24003010},
    {"RCC_CFGR", RCC_CFGR, 0},
    {"RCC_AHB1ENR", RCC_AHB1ENR, 0x00100000},
    {"RCC_APB1ENR", RCC_APB1ENR, 0},
    {"RCC_AHB1LPENR", RCC + 0x50, 0x7E6791FF},
    {"RCC_APB1LPENR", RCC + 0x60, 0x36FEC9FF},
    {"RCC_APB2LPENR", RCC + 0x64, 0x00075F33},
    {"RCC_CSR", RCC + 0x74, 0x0E000000},
    {"RCC_PLLI2SCFGR", RCC + 0x84, 0x20003000},
    {"PWR_CR", PWR, 0x00004000},
    {"FLASH_ACR", FLASH_IF, 0},
    {"FLASH_CR", FLASH_IF + 0x10, 0x80000000},
    {"GPIOA_MODER", gpio('A'), 0xA8000000},
    {"GPIOA_PUPDR", gpio('A') + 0x0C, 0x64000000},
    {"GPIOB_MODER", gpio('B'), 0x00000280},
    {"GPIOB_OSPEEDR", gpio('B') + 0x08, 0x000000C0},
    {"GPIOB_PUPDR", gpio('B') + 0x0C, 0x00000100},
    {"GPIOD_MODER", gpio('D'), 0},
    {"GPIOI_ODR", gpio('I') + 0x14, 0},
    {"USART1_SR", USART1, 0x00C0},
    {"UART5_SR", UART5, 0x00C0},
    {"USART6_BRR", USART6 + 0x08, 0},
    {"SPI2_SR", SPI2 + 0x08, 0x0002},
    {"SPI2_CRCPR", SPI2 + 0x10, 7},
    {"SPI3_I2SPR", SPI3 + 0x20, 2},
    {"unmodelled CRC block", 0x40023000, 0},
};

TEST(Front, RegistersStartAtTheirResetValues) {
  Chip chip;
  for (const ResetValue& r : reset_values) EXPECT_EQ(chip.read32(r.address), r.value) << r.name;
}

TEST(Front, RegionsCoverEveryBlockInWholePages) {
  Chip chip;
  const auto regions = chip.peripherals.regions();
  auto mapped = [&](uint32_t a) {
    for (const f4sim::Region& r : regions)
      if (a >= r.base && a - r.base < r.size) return true;
    return false;
  };
  for (const f4sim::Region& r : regions) {
    EXPECT_EQ(r.base % 0x1000, 0u);
    EXPECT_EQ(r.size % 0x1000, 0u);
  }
  for (uint32_t a : {RCC, FLASH_IF, PWR, gpio('A'), gpio('I'), USART1, USART2, USART3, UART4,
                     UART5, USART6, SPI1, SPI2, SPI3})
    EXPECT_TRUE(mapped(a)) << std::hex << a;
  EXPECT_FALSE(mapped(0x40000000));  // TIM2: not modelled
}

// A block's enable register, its bit, and a register that stores what is written.
struct GatedBlock {
  const char* name;
  uint32_t enable_register;
  uint32_t reset_register;
  uint32_t bit;
  uint32_t stored;  // register address
  uint32_t value;
};

const GatedBlock gated_blocks[] = {
    {"GPIOD", RCC_AHB1ENR, RCC_AHB1RSTR, 1u << 3, gpio('D') + 0x14, 0x1234},
    {"USART3", RCC_APB1ENR, RCC_APB1RSTR, 1u << 18, USART3 + 0x08, 0x16C},
    {"USART6", RCC_APB2ENR, RCC_APB2RSTR, 1u << 5, USART6 + 0x08, 0x2D9},
    {"SPI1", RCC_APB2ENR, RCC_APB2RSTR, 1u << 12, SPI1 + 0x10, 0x31},
    {"SPI3", RCC_APB1ENR, RCC_APB1RSTR, 1u << 15, SPI3 + 0x10, 0x31},
    {"PWR", RCC_APB1ENR, RCC_APB1RSTR, 1u << 28, PWR, 0x4100},
};

TEST(Front, BlockWithItsClockOffTakesNoWrites) {
  for (const GatedBlock& b : gated_blocks) {
    Chip chip;
    const uint32_t before = chip.read32(b.stored);
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), before) << b.name;
    chip.set_bits(b.enable_register, b.bit);
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), b.value) << b.name;
  }
}

TEST(Front, BlockHeldInResetReturnsToResetValuesAndStaysThere) {
  for (const GatedBlock& b : gated_blocks) {
    Chip chip;
    chip.set_bits(b.enable_register, b.bit);
    const uint32_t reset_value = chip.read32(b.stored);
    chip.write32(b.stored, b.value);
    chip.set_bits(b.reset_register, b.bit);
    EXPECT_EQ(chip.read32(b.stored), reset_value) << b.name;
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), reset_value) << b.name << " while held";
    chip.clear_bits(b.reset_register, b.bit);
    chip.write32(b.stored, b.value);
    EXPECT_EQ(chip.read32(b.stored), b.value) << b.name << " released";
  }
}

TEST(Front, ResetOfOneBlockLeavesItsNeighbours) {
  Chip chip;
  chip.set_bits(RCC_APB1ENR, (1u << 17) | (1u << 18));
  chip.write16(USART2 + 0x08, 0x111);
  chip.write16(USART3 + 0x08, 0x222);
  chip.set_bits(RCC_APB1RSTR, 1u << 18);
  EXPECT_EQ(chip.read16(USART2 + 0x08), 0x111u);
  EXPECT_EQ(chip.read16(USART3 + 0x08), 0u);
}

TEST(Front, LogHoldsTheCoreAccessesInOrderButNotTheDebuggers) {
  Chip chip;
  chip.now = 7;
  chip.write32(RCC_AHB1ENR, 0x00100008);
  chip.now = 9;
  chip.peripherals.write(gpio('D') + 0x1A, 2, 0x1000);
  chip.peripherals.peek(RCC_CR, 4);
  chip.peripherals.poke(gpio('D') + 0x14, 4, 0xFF);
  const uint32_t cr = chip.peripherals.read(RCC_CR, 1);
  const auto& log = chip.peripherals.accesses();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].at, 7u);
  EXPECT_TRUE(log[0].write);
  EXPECT_EQ(log[0].address, RCC_AHB1ENR);
  EXPECT_EQ(log[0].value, 0x00100008u);
  EXPECT_EQ(log[1].at, 9u);
  EXPECT_EQ(log[1].width, 2);
  EXPECT_EQ(log[1].value, 0x1000u);
  EXPECT_FALSE(log[2].write);
  EXPECT_EQ(log[2].width, 1);
  EXPECT_EQ(log[2].value, cr);
  EXPECT_EQ(cr, 0x83u);
  EXPECT_EQ(chip.read32(gpio('D') + 0x14), 0xFFu);  // the debugger's write took effect
}

TEST(Front, LoggingCanBeSwitchedOff) {
  f4sim::Options options;
  options.log_accesses = false;
  Chip chip(options);
  chip.write32(RCC_AHB1ENR, 1);
  chip.read32(RCC_CR);
  EXPECT_TRUE(chip.peripherals.accesses().empty());
}

TEST(Front, ResetClearsRegistersAndKeepsRecordsAndDrivenPins) {
  Chip chip;
  chip.set_bits(RCC_AHB1ENR, 1u << 3);
  chip.write32(gpio('D'), 0x01000000);  // PD12 output
  chip.write32(gpio('D') + 0x14, 0x1000);
  chip.peripherals.drive_pin('E', 2, true);
  chip.peripherals.reset();
  EXPECT_FALSE(chip.peripherals.pin_changes().empty()) << "a system reset keeps what left the chip";
  chip.peripherals.clear_records();
  EXPECT_EQ(chip.read32(RCC_AHB1ENR), 0x00100000u);
  EXPECT_EQ(chip.peripherals.peek(gpio('D') + 0x14, 4), 0u);
  EXPECT_TRUE(chip.peripherals.pin_changes().empty());
  EXPECT_EQ(chip.peripherals.accesses().size(), 1u);  // the read just made
  EXPECT_TRUE(chip.peripherals.pin('E', 2));
}

}  // namespace
