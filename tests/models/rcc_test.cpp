// Oscillator ready flags, the system clock switch and the bus clocks.
#include <gtest/gtest.h>

#include "chip.hpp"

using namespace f4test;

namespace {

// Plays start-up code against the clock model: it switches oscillators on, polls their ready
// flags, selects a system clock and checks the resulting frequencies. Nothing here advances `now`;
// ready flags and clock switches move on with the core's register reads, so polls_until both
// drives the model and measures its delay. A source must be ready before the system clock can move
// to it, which fixes the order of steps in the tests.
constexpr uint32_t HSION = 1u << 0, HSIRDY = 1u << 1, HSEON = 1u << 16, HSERDY = 1u << 17;
constexpr uint32_t PLLON = 1u << 24, PLLRDY = 1u << 25, PLLI2SON = 1u << 26, PLLI2SRDY = 1u << 27;
// SWS shows the clock in use in bits 2 and 3, coded as SW is in bits 0 and 1, so SW_PLL << 2 = 8
// is the value to wait for.
constexpr uint32_t SW_HSE = 1, SW_PLL = 2, SWS_MASK = 0xC;

// Reads RCC_CR until `flag` shows; the count of reads, or 0 if it never did within `limit`.
unsigned polls_until(Chip& chip, uint32_t address, uint32_t mask, uint32_t value, unsigned limit = 100) {
  // Counts from 1, so a match on the first read gives 1 and 0 is left to mean no match. The bits
  // under `mask` must all match in the same read.
  for (unsigned i = 1; i <= limit; ++i)
    if ((chip.read32(address) & mask) == value) return i;
  return 0;
}

TEST(Rcc, ReadyFlagsShowAfterReadyDelayReads) {
  for (unsigned delay : {0u, 1u, 4u, 10u}) {
    f4sim::Options options;
    options.ready_delay = delay;
    Chip chip(options);
    chip.set_bits(RCC_CR, HSEON);
    // A delay of 0 also gives 1, since a flag cannot be seen before the first read.
    EXPECT_EQ(polls_until(chip, RCC_CR, HSERDY, HSERDY), std::max(delay, 1u)) << delay;
    chip.set_bits(RCC_PLLCFGR, 1u << 22);  // PLL from HSE
    chip.set_bits(RCC_CR, PLLON | PLLI2SON);
    const uint32_t both = PLLRDY | PLLI2SRDY;
    EXPECT_EQ(polls_until(chip, RCC_CR, both, both), std::max(delay, 1u)) << delay;
  }
}

TEST(Rcc, DebuggerReadsCountNoPoll) {
  Chip chip;
  chip.set_bits(RCC_CR, HSEON);
  // Twenty peeks are more than the default delay, yet four core reads are still needed afterwards.
  for (int i = 0; i < 20; ++i) chip.peripherals.peek(RCC_CR, 4);
  EXPECT_EQ(polls_until(chip, RCC_CR, HSERDY, HSERDY), 4u);
}

TEST(Rcc, WithoutCrystalHseNeverBecomesReadyNorDoesAPllOnIt) {
  f4sim::Options options;
  options.crystal = false;
  Chip chip(options);
  chip.write32(RCC_PLLCFGR, 0x07405408);  // PLL from HSE
  chip.set_bits(RCC_CR, HSEON | PLLON);
  // Matches only if HSE is ready and the PLL is not. Both flags together would also give 0, so the
  // next check is needed to rule that out.
  EXPECT_EQ(polls_until(chip, RCC_CR, HSERDY | PLLRDY, HSERDY), 0u);
  EXPECT_EQ(chip.read32(RCC_CR) & (HSERDY | PLLRDY), 0u);
}

TEST(Rcc, PllLocksOnlyOnceItsSourceIsReady) {
  Chip chip;
  chip.write32(RCC_PLLCFGR, 0x07405408);  // PLL from HSE, HSE still off
  chip.set_bits(RCC_CR, PLLON);
  EXPECT_EQ(polls_until(chip, RCC_CR, PLLRDY, PLLRDY, 50), 0u);
  chip.set_bits(RCC_CR, HSEON);
  // four reads for HSE, then four more for the PLL, the fourth of HSE's counting
  EXPECT_EQ(polls_until(chip, RCC_CR, PLLRDY, PLLRDY), 7u);
  // Losing its source also unlocks the PLL, at the very next read and with PLLON still set.
  chip.clear_bits(RCC_CR, HSEON);
  EXPECT_EQ(chip.read32(RCC_CR) & (HSERDY | PLLRDY), 0u);
}

TEST(Rcc, HsiReadyFollowsHsiOn) {
  Chip chip;
  chip.write32(RCC_CFGR, SW_HSE);
  chip.set_bits(RCC_CR, HSEON);
  polls_until(chip, RCC_CR, HSERDY, HSERDY);
  polls_until(chip, RCC_CFGR, SWS_MASK, SW_HSE << 2);
  // HSI can go off only because the polls above moved the system clock to HSE.
  chip.clear_bits(RCC_CR, HSION);
  EXPECT_EQ(chip.read32(RCC_CR) & (HSION | HSIRDY), 0u);
  chip.set_bits(RCC_CR, HSION);
  EXPECT_EQ(chip.read32(RCC_CR) & (HSION | HSIRDY), HSION | HSIRDY);
}

TEST(Rcc, SystemClockFollowsSwOnlyToAReadySource) {
  Chip chip;
  chip.write32(RCC_CFGR, SW_HSE);  // HSE off: no switch
  EXPECT_EQ(polls_until(chip, RCC_CFGR, SWS_MASK, SW_HSE << 2, 50), 0u);
  EXPECT_EQ(chip.peripherals.sysclk_hz(), 16'000'000u);
  chip.set_bits(RCC_CR, HSEON);
  polls_until(chip, RCC_CR, HSERDY, HSERDY);
  // The request made while HSE was off is still in SW, so the switch follows without a second
  // write to RCC_CFGR.
  EXPECT_EQ(polls_until(chip, RCC_CFGR, SWS_MASK, SW_HSE << 2), 4u);
  EXPECT_EQ(chip.peripherals.sysclk_hz(), 8'000'000u);
}

TEST(Rcc, OscillatorDrivingTheSystemClockCannotBeSwitchedOff) {
  Chip chip;
  chip.clear_bits(RCC_CR, HSION);  // HSI drives SYSCLK after reset
  EXPECT_EQ(chip.read32(RCC_CR) & (HSION | HSIRDY), HSION | HSIRDY);

  chip.write32(RCC_PLLCFGR, 0x07405408);
  chip.set_bits(RCC_CR, HSEON | PLLON);
  polls_until(chip, RCC_CR, PLLRDY, PLLRDY);
  chip.write32(RCC_CFGR, SW_PLL);
  polls_until(chip, RCC_CFGR, SWS_MASK, SW_PLL << 2);
  // The PLL runs from HSE here, so both drive the system clock and both on bits must stay set.
  chip.clear_bits(RCC_CR, HSEON | PLLON);
  EXPECT_EQ(chip.read32(RCC_CR) & (HSEON | PLLON), HSEON | PLLON);
  chip.clear_bits(RCC_CR, HSION);  // now free to go
  EXPECT_EQ(chip.read32(RCC_CR) & HSION, 0u);
}

struct ClockCase {
  const char* name;
  uint32_t pllcfgr;
  uint32_t cfgr;  // SW in bits 0-1
  uint32_t sysclk, hclk, pclk1, pclk2;
};

// 0x07405408 holds M 8, N 336, P 2 with HSE as source: 8 MHz / 8 * 336 / 2 = 168 MHz. In the last
// row 31,250 / 8 is 3906.25, and the fraction is dropped.
const ClockCase clock_cases[] = {
    {"reset: HSI", 0x24003010, 0x0, 16'000'000, 16'000'000, 16'000'000, 16'000'000},
    {"HSE, AHB /2", 0x24003010, 0x81, 8'000'000, 4'000'000, 4'000'000, 4'000'000},
    {"PLL 168 MHz, APB1 /4, APB2 /2", 0x07405408, 0x9402, 168'000'000, 168'000'000, 42'000'000, 84'000'000},
    {"PLL from HSI M16 N192 P4, APB1 /16", 0x24013010, 0x1C02, 48'000'000, 48'000'000, 3'000'000, 48'000'000},
    {"HSI, AHB /512, APB2 /8", 0x24003010, 0xC0F0, 16'000'000, 31'250, 31'250, 3'906},
};

TEST(Rcc, BusClocksFromSourcePllAndPrescalers) {
  for (const ClockCase& c : clock_cases) {
    Chip chip;
    chip.write32(RCC_PLLCFGR, c.pllcfgr);
    EXPECT_EQ(chip.read32(RCC_PLLCFGR), c.pllcfgr) << c.name;
    chip.set_bits(RCC_CR, HSEON | PLLON);
    polls_until(chip, RCC_CR, PLLRDY, PLLRDY);
    chip.write32(RCC_CFGR, c.cfgr);
    // The frequencies below follow SWS, not SW, so the switch must be complete first. With SW 0
    // the first read already matches.
    polls_until(chip, RCC_CFGR, SWS_MASK, (c.cfgr & 3) << 2);
    EXPECT_EQ(chip.peripherals.sysclk_hz(), c.sysclk) << c.name;
    EXPECT_EQ(chip.peripherals.hclk_hz(), c.hclk) << c.name;
    EXPECT_EQ(chip.peripherals.pclk1_hz(), c.pclk1) << c.name;
    EXPECT_EQ(chip.peripherals.pclk2_hz(), c.pclk2) << c.name;
  }
}

}  // namespace
