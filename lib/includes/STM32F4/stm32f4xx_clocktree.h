// The clock tree as the RCC registers describe it (RM0090 7.2): the system
// clock from its source and the main PLL, then the AHB and APB prescalers.
// Shared by SystemCoreClockUpdate and RCC_GetClocksFreq.
#ifndef STM32F4XX_CLOCKTREE_H
#define STM32F4XX_CLOCKTREE_H

#include "stm32f4xx.h"

namespace clocktree {

constexpr uint32_t hsi_hz = 16000000u;  // the internal RC oscillator

// System clock from RCC_CFGR (SWS) and RCC_PLLCFGR; hse_hz is the crystal.
constexpr uint32_t sysclk_hz(uint32_t cfgr, uint32_t pllcfgr, uint32_t hse_hz) {
  switch (cfgr & RCC_CFGR_SWS) {
    case RCC_CFGR_SWS_HSE: return hse_hz;
    case RCC_CFGR_SWS_PLL: {
      const uint32_t source = (pllcfgr & RCC_PLLCFGR_PLLSRC) ? hse_hz : hsi_hz;
      const uint32_t m = pllcfgr & RCC_PLLCFGR_PLLM;
      const uint32_t n = (pllcfgr & RCC_PLLCFGR_PLLN) >> RCC_PLLCFGR_PLLN_Pos;
      const uint32_t p = (((pllcfgr & RCC_PLLCFGR_PLLP) >> RCC_PLLCFGR_PLLP_Pos) + 1u) * 2u;
      if (m == 0) return 0;  // M = 0 is not a valid divider: no clock
      // Divide first: the VCO input (1-2 MHz) times N fits in 32 bits.
      return source / m * n / p;
    }
    default: return hsi_hz;  // HSI, and the reserved value 0b11
  }
}

// AHB prescaler HPRE: 0xxx /1, then /2 /4 /8 /16 /64 /128 /256 /512. One
// table in flash: a table local to the function would be copied to the
// stack on every call.
inline constexpr uint8_t ahb_shifts[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};

constexpr uint32_t ahb_shift(uint32_t cfgr) {
  return ahb_shifts[(cfgr & RCC_CFGR_HPRE) >> RCC_CFGR_HPRE_Pos];
}

// APB prescaler field (PPRE1 or PPRE2): 0xx /1, then /2 /4 /8 /16.
constexpr uint32_t apb_shift(uint32_t field) { return field < 4 ? 0 : field - 3; }

constexpr uint32_t apb1_shift(uint32_t cfgr) {
  return apb_shift((cfgr & RCC_CFGR_PPRE1) >> RCC_CFGR_PPRE1_Pos);
}

constexpr uint32_t apb2_shift(uint32_t cfgr) {
  return apb_shift((cfgr & RCC_CFGR_PPRE2) >> RCC_CFGR_PPRE2_Pos);
}

// The reset values and the tree SystemInit sets up with an 8 MHz crystal.
static_assert(sysclk_hz(0x0, 0x24003010u, 8000000u) == 16000000u);
static_assert(sysclk_hz(0x8, 0x24003010u, 8000000u) == 96000000u);
static_assert(sysclk_hz(0x8, 0x07405408u, 8000000u) == 168000000u);
static_assert(apb1_shift(RCC_CFGR_PPRE1_DIV4) == 2 && apb2_shift(RCC_CFGR_PPRE2_DIV2) == 1);
static_assert(ahb_shift(RCC_CFGR_HPRE_DIV512) == 9 && ahb_shift(RCC_CFGR_HPRE_DIV1) == 0);

}  // namespace clocktree

#endif
