// The clock tree SystemInit leaves, with the board's crystal and without it.
#include <vector>

#include "chip.hpp"

namespace {

// PLLM, PLLN, PLLP, PLLSRC and PLLQ.
constexpr uint32_t kPllcfgrFields = 0x0F437FFF;

struct Clocks {
  uint32_t sysclk, hclk, pclk1, pclk2;
};

// RCC_GetClocksFreq as the drivers call it, into the probe's record.
Clocks clocks_of_the_moment(f4sim::Board& board) {
  const uint32_t record = board.symbol("probe_clocks");
  board.call("RCC_GetClocksFreq", {record});
  return {board.read32(record), board.read32(record + 4), board.read32(record + 8),
          board.read32(record + 12)};
}

uint32_t core_clock_update(f4sim::Board& board) {
  board.call("SystemCoreClockUpdate");
  return board.read32(board.symbol("SystemCoreClock"));
}

// The board's bus clocks, the driver's view of them and the core clock
// SystemCoreClockUpdate computes all agree.
void expect_clocks(f4sim::Board& board, const Clocks& want) {
  EXPECT_EQ(board.sysclk_hz(), want.sysclk);
  EXPECT_EQ(board.pclk1_hz(), want.pclk1);
  EXPECT_EQ(board.pclk2_hz(), want.pclk2);
  const Clocks c = clocks_of_the_moment(board);
  EXPECT_EQ(c.sysclk, want.sysclk);
  EXPECT_EQ(c.hclk, want.hclk);
  EXPECT_EQ(c.pclk1, want.pclk1);
  EXPECT_EQ(c.pclk2, want.pclk2);
  EXPECT_EQ(core_clock_update(board), want.hclk);
}

// Index of the first write to `address` whose value has all of `bits`, or -1.
long first_write(const std::vector<f4sim::Access>& log, uint32_t address, uint32_t bits) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].write && log[i].address == address && (log[i].value & bits) == bits)
      return static_cast<long>(i);
  return -1;
}

// Reads of RCC_CR right after the write that switched the crystal on.
unsigned crystal_ready_reads(const std::vector<f4sim::Access>& log) {
  const long on = first_write(log, chip::RCC_CR, chip::RCC_CR_HSEON);
  if (on < 0) return 0;
  unsigned reads = 0;
  for (size_t i = on + 1; i < log.size() && !log[i].write && log[i].address == chip::RCC_CR; ++i) ++reads;
  return reads;
}

TEST(ClockTree, WithTheCrystalRunsAt168MHzFromThePll) {
  f4sim::Board board;
  chip::boot_to_main(board, "startup-probe");

  // HSE, M 8, N 336, P 2, Q 7; the reserved bits read as the chip keeps them.
  EXPECT_GE(first_write(board.accesses(), chip::RCC_PLLCFGR, 0x07405408), 0);
  EXPECT_EQ(board.read32(chip::RCC_PLLCFGR) & kPllcfgrFields, 0x07405408u);
  // SWS = SW = PLL, AHB /1, APB1 /4, APB2 /2, I2S from its PLL, no clock output.
  EXPECT_EQ(board.read32(chip::RCC_CFGR), 0x0000940Au);
  EXPECT_EQ(board.read32(chip::FLASH_ACR), 0x605u);
  EXPECT_EQ(board.read32(chip::RCC_PLLI2SCFGR), 0x50003000u);  // N 192, R 5
  const uint32_t on = chip::RCC_CR_HSION | chip::RCC_CR_HSEON | chip::RCC_CR_HSERDY | chip::RCC_CR_PLLON |
                      chip::RCC_CR_PLLRDY | chip::RCC_CR_PLLI2SON | chip::RCC_CR_PLLI2SRDY;
  EXPECT_EQ(board.read32(chip::RCC_CR) & on, on);
  EXPECT_EQ(board.read32(chip::RCC_CR) & (chip::RCC_CR_HSEBYP | chip::RCC_CR_CSSON), 0u);
  EXPECT_EQ(board.read32(chip::RCC_CIR), 0u);
  EXPECT_NE(board.read32(chip::RCC_APB1ENR) & (1u << 28), 0u) << "power interface clock";
  EXPECT_NE(board.read32(chip::PWR_CR) & (1u << 14), 0u) << "regulator scale 1";
  EXPECT_EQ(board.read32(chip::SCB_VTOR), chip::FLASH_BASE);

  expect_clocks(board, {168'000'000, 168'000'000, 42'000'000, 84'000'000});
}

// The flash must wait 5 states before the core runs at 168 MHz, and the PLL
// must be configured before it is switched on.
TEST(ClockTree, SlowFlashAndPllSettingsComeFirst) {
  f4sim::Board board;
  chip::boot_to_main(board, "startup-probe");
  const auto& log = board.accesses();
  const long latency = first_write(log, chip::FLASH_ACR, 0x5);
  const long switch_to_pll = first_write(log, chip::RCC_CFGR, 0x2);
  const long pll_settings = first_write(log, chip::RCC_PLLCFGR, 0x07405408);
  const long pll_on = first_write(log, chip::RCC_CR, chip::RCC_CR_PLLON);
  ASSERT_GE(latency, 0);
  ASSERT_GE(pll_settings, 0);
  EXPECT_LT(latency, switch_to_pll);
  EXPECT_LT(pll_settings, pll_on);
}

TEST(ClockTree, WithoutTheCrystalStaysOnHsiAfter0x500Reads) {
  f4sim::Board board({.crystal = false});
  chip::boot_to_main(board, "startup-probe");
  const auto& log = board.accesses();

  EXPECT_EQ(crystal_ready_reads(log), 0x500u);
  EXPECT_EQ(board.read32(chip::RCC_CFGR), 0u) << "HSI, every prescaler /1";
  EXPECT_EQ(board.read32(chip::RCC_PLLCFGR), 0x24003010u) << "reset value";
  EXPECT_EQ(first_write(log, chip::RCC_PLLCFGR, 0x07405408), -1);
  EXPECT_EQ(board.read32(chip::RCC_CR) & chip::RCC_CR_PLLON, 0u);
  EXPECT_EQ(first_write(log, chip::FLASH_ACR, 0), -1) << "flash left alone";
  EXPECT_EQ(first_write(log, chip::PWR_CR, 0), -1) << "regulator left alone";
  // The I2S PLL runs from HSI / 16 instead: still N 192, R 5, on and ready.
  EXPECT_EQ(board.read32(chip::RCC_PLLI2SCFGR), 0x50003000u);
  const uint32_t i2s = chip::RCC_CR_PLLI2SON | chip::RCC_CR_PLLI2SRDY;
  EXPECT_EQ(board.read32(chip::RCC_CR) & i2s, i2s);
  EXPECT_EQ(board.read32(chip::SCB_VTOR), chip::FLASH_BASE);

  expect_clocks(board, {16'000'000, 16'000'000, 16'000'000, 16'000'000});
}

// The bound of the crystal wait, from both sides: ready at the last allowed
// read still brings up the PLL, one read later is too late.
TEST(ClockTree, CrystalReadyAtTheLastAllowedRead) {
  struct Case {
    unsigned ready_delay;
    unsigned reads;
    uint32_t sysclk;
  };
  for (const Case& c : {Case{0, 1, 168'000'000}, Case{4, 4, 168'000'000}, Case{0x500, 0x500, 168'000'000},
                        Case{0x501, 0x500, 16'000'000}}) {
    SCOPED_TRACE(c.ready_delay);
    f4sim::Board board({.ready_delay = c.ready_delay});
    chip::boot_to_main(board, "startup-minimal");
    EXPECT_EQ(crystal_ready_reads(board.accesses()), c.reads);
    EXPECT_EQ(board.sysclk_hz(), c.sysclk);
  }
}

}  // namespace
