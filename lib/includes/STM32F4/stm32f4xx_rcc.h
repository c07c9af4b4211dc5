// Peripheral-library layer: reset and clock control.
#ifndef STM32F4XX_RCC_H
#define STM32F4XX_RCC_H

#include "stm32f4xx.h"

// Bus clock frequencies in Hz, as the clock registers give them now.
struct RCC_ClocksTypeDef {
  uint32_t SYSCLK_Frequency;
  uint32_t HCLK_Frequency;
  uint32_t PCLK1_Frequency;
  uint32_t PCLK2_Frequency;
};

// A peripheral's bit: the same position in the bus's reset and enable register.
constexpr uint32_t RCC_AHB1Periph_GPIOA = 0x00000001u;
constexpr uint32_t RCC_AHB1Periph_GPIOB = 0x00000002u;
constexpr uint32_t RCC_AHB1Periph_GPIOC = 0x00000004u;
constexpr uint32_t RCC_AHB1Periph_GPIOD = 0x00000008u;
constexpr uint32_t RCC_AHB1Periph_GPIOE = 0x00000010u;
constexpr uint32_t RCC_AHB1Periph_GPIOF = 0x00000020u;
constexpr uint32_t RCC_AHB1Periph_GPIOG = 0x00000040u;
constexpr uint32_t RCC_AHB1Periph_GPIOH = 0x00000080u;
constexpr uint32_t RCC_AHB1Periph_GPIOI = 0x00000100u;

constexpr uint32_t RCC_APB1Periph_SPI2 = 0x00004000u;
constexpr uint32_t RCC_APB1Periph_SPI3 = 0x00008000u;
constexpr uint32_t RCC_APB1Periph_USART2 = 0x00020000u;
constexpr uint32_t RCC_APB1Periph_USART3 = 0x00040000u;
constexpr uint32_t RCC_APB1Periph_UART4 = 0x00080000u;
constexpr uint32_t RCC_APB1Periph_UART5 = 0x00100000u;
constexpr uint32_t RCC_APB1Periph_PWR = 0x10000000u;

constexpr uint32_t RCC_APB2Periph_USART1 = 0x00000010u;
constexpr uint32_t RCC_APB2Periph_USART6 = 0x00000020u;
constexpr uint32_t RCC_APB2Periph_SPI1 = 0x00001000u;

extern "C" {
// Hold (ENABLE) or release (DISABLE) the peripherals of the mask in reset.
void RCC_APB1PeriphResetCmd(uint32_t RCC_APB1Periph, FunctionalState NewState);
void RCC_APB2PeriphResetCmd(uint32_t RCC_APB2Periph, FunctionalState NewState);
// Switch the clocks of the peripherals of the mask on (ENABLE) or off.
void RCC_AHB1PeriphClockCmd(uint32_t RCC_AHB1Periph, FunctionalState NewState);
void RCC_APB1PeriphClockCmd(uint32_t RCC_APB1Periph, FunctionalState NewState);
void RCC_APB2PeriphClockCmd(uint32_t RCC_APB2Periph, FunctionalState NewState);
// Fill the record from the clock registers of the moment (crystal: OSC0).
void RCC_GetClocksFreq(RCC_ClocksTypeDef *RCC_Clocks);
}

#endif
