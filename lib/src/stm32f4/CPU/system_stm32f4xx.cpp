// Clock set-up of the STM32F405/407 at reset: 168 MHz from the board's
// 8 MHz crystal through the main PLL, or the internal 16 MHz oscillator when
// the crystal does not start.
#include "stm32f4xx.h"
#include "stm32f4xx_clocktree.h"

namespace {

// How often the crystal's ready flag is read before giving up on it.
constexpr uint32_t hse_startup_reads = 0x500;

constexpr uint32_t pllcfgr_reset_value = 0x24003010u;

// Main PLL for an 8 MHz crystal: 8 MHz / M = 1 MHz VCO input,
// x N = 336 MHz VCO, / P = 168 MHz system clock, / Q = 48 MHz for USB/SDIO.
constexpr uint32_t pll_m = 8;
constexpr uint32_t pll_n = 336;
constexpr uint32_t pll_p = 2;
constexpr uint32_t pll_q = 7;
constexpr uint32_t pllcfgr_168mhz = pll_m | (pll_n << RCC_PLLCFGR_PLLN_Pos) |
                                    (((pll_p >> 1) - 1) << RCC_PLLCFGR_PLLP_Pos) | RCC_PLLCFGR_PLLSRC_HSE |
                                    (pll_q << RCC_PLLCFGR_PLLQ_Pos);
static_assert(pllcfgr_168mhz == 0x07405408u);

// I2S PLL: 1 MHz VCO input (the main PLL's source / M) x 192 / 5 = 38.4 MHz.
constexpr uint32_t plli2s_n = 192;
constexpr uint32_t plli2s_r = 5;
constexpr uint32_t plli2scfgr =
    (plli2s_n << RCC_PLLI2SCFGR_PLLI2SN_Pos) | (plli2s_r << RCC_PLLI2SCFGR_PLLI2SR_Pos);

// Flash at 168 MHz and 3.3 V needs 5 wait states (RM0090 3, "Relation
// between CPU clock frequency and Flash memory read time"); both caches on,
// prefetch off.
constexpr uint32_t flash_acr_168mhz = FLASH_ACR_ICEN | FLASH_ACR_DCEN | FLASH_ACR_LATENCY_5WS;
static_assert(flash_acr_168mhz == 0x605u);

// HSI on and selected, everything else as after reset.
void reset_clock_tree() {
  RCC->CR |= RCC_CR_HSION;
  RCC->CFGR = 0;
  RCC->CR &= ~(RCC_CR_HSEON | RCC_CR_CSSON | RCC_CR_PLLON);
  RCC->PLLCFGR = pllcfgr_reset_value;
  RCC->CR &= ~RCC_CR_HSEBYP;  // writable only while HSE is off
  RCC->CIR = 0;
}

// Switches the crystal oscillator on; true when it became ready within the
// allowed number of reads of its flag.
bool start_crystal() {
  RCC->CR |= RCC_CR_HSEON;
  for (uint32_t reads = 0; reads < hse_startup_reads; ++reads) {
    if (RCC->CR & RCC_CR_HSERDY) return true;
  }
  return false;
}

void run_from_pll() {
  // Scale 1 regulator output is needed above 144 MHz (RM0090 5.1.3).
  RCC->APB1ENR |= RCC_APB1ENR_PWREN;
  PWR->CR |= PWR_CR_VOS;

  // HCLK = SYSCLK, PCLK2 = HCLK / 2 (84 MHz max), PCLK1 = HCLK / 4 (42 MHz max).
  RCC->CFGR |= RCC_CFGR_HPRE_DIV1;
  RCC->CFGR |= RCC_CFGR_PPRE2_DIV2;
  RCC->CFGR |= RCC_CFGR_PPRE1_DIV4;

  RCC->PLLCFGR = pllcfgr_168mhz;
  RCC->CR |= RCC_CR_PLLON;
  while (!(RCC->CR & RCC_CR_PLLRDY)) {
  }

  // Wait states before the faster clock arrives.
  FLASH->ACR = flash_acr_168mhz;

  RCC->CFGR = (RCC->CFGR & ~RCC_CFGR_SW) | RCC_CFGR_SW_PLL;
  while ((RCC->CFGR & RCC_CFGR_SWS) != RCC_CFGR_SWS_PLL) {
  }
}

void start_i2s_pll() {
  RCC->CFGR &= ~RCC_CFGR_I2SSRC;
  RCC->PLLI2SCFGR = plli2scfgr;
  RCC->CR |= RCC_CR_PLLI2SON;
  while (!(RCC->CR & RCC_CR_PLLI2SRDY)) {
  }
}

}  // namespace

extern "C" {

// The core clock SystemInit sets up with the crystal; SystemCoreClockUpdate
// replaces it with the clock of the moment.
uint32_t SystemCoreClock = 168000000u;

void SystemInit(void) {
  reset_clock_tree();
  // Without the crystal the chip stays on HSI, every prescaler at /1.
  if (start_crystal()) run_from_pll();
  start_i2s_pll();
  SCB->VTOR = FLASH_BASE;
}

void SystemCoreClockUpdate(void) {
  const uint32_t cfgr = RCC->CFGR;
  const uint32_t sysclk = clocktree::sysclk_hz(cfgr, RCC->PLLCFGR, OSC0);
  SystemCoreClock = sysclk >> clocktree::ahb_shift(cfgr);
}

}  // extern "C"
