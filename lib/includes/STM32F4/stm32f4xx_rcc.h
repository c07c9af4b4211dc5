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

// A peripheral's bit: the same position in the bus's reset and enable
// register, the device header's enable bit.
constexpr uint32_t RCC_AHB1Periph_GPIOA = RCC_AHB1ENR_GPIOAEN;
constexpr uint32_t RCC_AHB1Periph_GPIOB = RCC_AHB1ENR_GPIOBEN;
constexpr uint32_t RCC_AHB1Periph_GPIOC = RCC_AHB1ENR_GPIOCEN;
constexpr uint32_t RCC_AHB1Periph_GPIOD = RCC_AHB1ENR_GPIODEN;
constexpr uint32_t RCC_AHB1Periph_GPIOE = RCC_AHB1ENR_GPIOEEN;
constexpr uint32_t RCC_AHB1Periph_GPIOF = RCC_AHB1ENR_GPIOFEN;
constexpr uint32_t RCC_AHB1Periph_GPIOG = RCC_AHB1ENR_GPIOGEN;
constexpr uint32_t RCC_AHB1Periph_GPIOH = RCC_AHB1ENR_GPIOHEN;
constexpr uint32_t RCC_AHB1Periph_GPIOI = RCC_AHB1ENR_GPIOIEN;

constexpr uint32_t RCC_APB1Periph_SPI2 = RCC_APB1ENR_SPI2EN;
constexpr uint32_t RCC_APB1Periph_SPI3 = RCC_APB1ENR_SPI3EN;
constexpr uint32_t RCC_APB1Periph_USART2 = RCC_APB1ENR_USART2EN;
constexpr uint32_t RCC_APB1Periph_USART3 = RCC_APB1ENR_USART3EN;
constexpr uint32_t RCC_APB1Periph_UART4 = RCC_APB1ENR_UART4EN;
constexpr uint32_t RCC_APB1Periph_UART5 = RCC_APB1ENR_UART5EN;
constexpr uint32_t RCC_APB1Periph_PWR = RCC_APB1ENR_PWREN;

constexpr uint32_t RCC_APB2Periph_USART1 = RCC_APB2ENR_USART1EN;
constexpr uint32_t RCC_APB2Periph_USART6 = RCC_APB2ENR_USART6EN;
constexpr uint32_t RCC_APB2Periph_SPI1 = RCC_APB2ENR_SPI1EN;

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
