// Peripheral-library layer: peripheral reset, clock switches and the bus
// clock frequencies.
#include "stm32f4xx_rcc.h"
#include "stm32f4xx_clocktree.h"

namespace {

// Sets (ENABLE) or clears the bits of the mask and keeps every other bit.
void switch_bits(volatile uint32_t &reg, uint32_t mask, FunctionalState state) {
  // Only DISABLE clears; a state with any other value sets the bits.
  if (state != DISABLE) {
    reg |= mask;
  } else {
    reg &= ~mask;
  }
}

}  // namespace

extern "C" {

// The reset is a level, not a pulse: ENABLE holds the peripherals in reset until a call with
// DISABLE. uartopen makes both calls in turn, uartclose only the first.
void RCC_APB1PeriphResetCmd(uint32_t RCC_APB1Periph, FunctionalState NewState) {
  switch_bits(RCC->APB1RSTR, RCC_APB1Periph, NewState);
}

void RCC_APB2PeriphResetCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
  switch_bits(RCC->APB2RSTR, RCC_APB2Periph, NewState);
}

void RCC_AHB1PeriphClockCmd(uint32_t RCC_AHB1Periph, FunctionalState NewState) {
  switch_bits(RCC->AHB1ENR, RCC_AHB1Periph, NewState);
}

void RCC_APB1PeriphClockCmd(uint32_t RCC_APB1Periph, FunctionalState NewState) {
  switch_bits(RCC->APB1ENR, RCC_APB1Periph, NewState);
}

void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState) {
  switch_bits(RCC->APB2ENR, RCC_APB2Periph, NewState);
}

void RCC_GetClocksFreq(RCC_ClocksTypeDef *RCC_Clocks) {
  // Read once, so that all four frequencies come from the same prescaler settings.
  const uint32_t cfgr = RCC->CFGR;
  const uint32_t sysclk = clocktree::sysclk_hz(cfgr, RCC->PLLCFGR, OSC0);
  const uint32_t hclk = sysclk >> clocktree::ahb_shift(cfgr);
  RCC_Clocks->SYSCLK_Frequency = sysclk;
  RCC_Clocks->HCLK_Frequency = hclk;
  // Both APB clocks divide HCLK, not SYSCLK, by powers of two: with HCLK at 168 MHz, a shift of 2
  // gives 42 MHz.
  RCC_Clocks->PCLK1_Frequency = hclk >> clocktree::apb1_shift(cfgr);
  RCC_Clocks->PCLK2_Frequency = hclk >> clocktree::apb2_shift(cfgr);
}

}  // extern "C"
