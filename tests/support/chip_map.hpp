// The chip as the tests and the bench read RM0090: memory regions, block
// addresses of the memory map and register offsets. Written here on
// its own, from the manual, so that a wrong address in the firmware's device
// header or in the board cannot hide behind a shared one.
#pragma once

#include <cstdint>

namespace chip {

// Memory.
constexpr uint32_t FLASH_BASE = 0x08000000;
constexpr uint32_t CCM_BASE = 0x10000000, CCM_SIZE = 64 * 1024;  // no image uses it: room for test data
constexpr uint32_t SRAM_BASE = 0x20000000, SRAM_SIZE = 128 * 1024;

// Peripheral blocks: each spans 1 KiB of the map (a few span more).
constexpr uint32_t BLOCK_SPAN = 0x400;

// APB1.
constexpr uint32_t TIM2 = 0x40000000;
constexpr uint32_t SPI2 = 0x40003800, SPI3 = 0x40003C00;
constexpr uint32_t USART2 = 0x40004400, USART3 = 0x40004800, UART4 = 0x40004C00, UART5 = 0x40005000;
constexpr uint32_t PWR = 0x40007000;
// APB2.
constexpr uint32_t USART1 = 0x40011000, USART6 = 0x40011400;
constexpr uint32_t SPI1 = 0x40013000;
// AHB1.
constexpr uint32_t GPIOA = 0x40020000, GPIO_STRIDE = BLOCK_SPAN;
constexpr uint32_t RCC = 0x40023800;
constexpr uint32_t FLASH_IF = 0x40023C00;

constexpr uint32_t gpio(char port) { return GPIOA + GPIO_STRIDE * static_cast<uint32_t>(port - 'A'); }
constexpr uint32_t GPIOB = gpio('B'), GPIOD = gpio('D');

// USARTs and SPIs by the board's numbering: USART1 to USART6, SPI1 to SPI3.
constexpr uint32_t usart(int n) {
  constexpr uint32_t blocks[] = {USART1, USART2, USART3, UART4, UART5, USART6};
  return blocks[n - 1];
}
constexpr uint32_t spi(int n) {
  constexpr uint32_t blocks[] = {SPI1, SPI2, SPI3};
  return blocks[n - 1];
}

// RCC.
constexpr uint32_t RCC_CR = RCC + 0x00, RCC_PLLCFGR = RCC + 0x04, RCC_CFGR = RCC + 0x08, RCC_CIR = RCC + 0x0C;
constexpr uint32_t RCC_AHB1RSTR = RCC + 0x10, RCC_APB1RSTR = RCC + 0x20, RCC_APB2RSTR = RCC + 0x24;
constexpr uint32_t RCC_AHB1ENR = RCC + 0x30, RCC_APB1ENR = RCC + 0x40, RCC_APB2ENR = RCC + 0x44;
constexpr uint32_t RCC_AHB1LPENR = RCC + 0x50, RCC_APB1LPENR = RCC + 0x60, RCC_APB2LPENR = RCC + 0x64;
constexpr uint32_t RCC_CSR = RCC + 0x74, RCC_PLLI2SCFGR = RCC + 0x84;

// Flash interface and power control.
constexpr uint32_t FLASH_ACR = FLASH_IF + 0x00, FLASH_SR = FLASH_IF + 0x0C, FLASH_CR = FLASH_IF + 0x10;
constexpr uint32_t PWR_CR = PWR + 0x00;

// GPIO port registers: offsets in a port's block.
constexpr uint32_t GPIO_MODER = 0x00, GPIO_OTYPER = 0x04, GPIO_OSPEEDR = 0x08, GPIO_PUPDR = 0x0C;
constexpr uint32_t GPIO_IDR = 0x10, GPIO_ODR = 0x14, GPIO_BSRR = 0x18;
constexpr uint32_t GPIO_BSRRL = 0x18, GPIO_BSRRH = 0x1A;  // BSRR's set and reset halves
constexpr uint32_t GPIO_AFRL = 0x20, GPIO_AFRH = 0x24;

// USART registers: offsets; the block's registers end at 0x1C.
constexpr uint32_t USART_SR = 0x00, USART_DR = 0x04, USART_BRR = 0x08;
constexpr uint32_t USART_CR1 = 0x0C, USART_CR2 = 0x10, USART_CR3 = 0x14, USART_GTPR = 0x18;
constexpr uint32_t USART_BLOCK_SIZE = 0x1C;
constexpr uint16_t USART_SR_RXNE = 1u << 5, USART_SR_TC = 1u << 6, USART_SR_TXE = 1u << 7;
constexpr uint16_t USART_CR1_OVER8 = 1u << 15;

// SPI registers: offsets; the block's registers end at 0x24.
constexpr uint32_t SPI_CR1 = 0x00, SPI_CR2 = 0x04, SPI_SR = 0x08, SPI_DR = 0x0C, SPI_CRCPR = 0x10;
constexpr uint32_t SPI_I2SCFGR = 0x1C, SPI_I2SPR = 0x20;
constexpr uint32_t SPI_BLOCK_SIZE = 0x24;

// System control space (ARMv7-M architecture manual).
constexpr uint32_t SYST_CSR = 0xE000E010;
constexpr uint32_t NVIC_ISER0 = 0xE000E100, NVIC_IPR0 = 0xE000E400;
constexpr uint32_t SCB_VTOR = 0xE000ED08, SCB_AIRCR = 0xE000ED0C, SCB_CCR = 0xE000ED14,
                   SCB_SHCSR = 0xE000ED24;
constexpr uint32_t SCB_CFSR = 0xE000ED28, SCB_HFSR = 0xE000ED2C, SCB_BFAR = 0xE000ED38,
                   SCB_CPACR = 0xE000ED88;

// The firmware's stream device record (lib's streamdevices.h) on the ARM
// target: four operation pointers and streamPt come before the driver object.
constexpr uint32_t STREAMDEVICE_STREAM = 20;

}  // namespace chip
