// Peripheral-library layer: serial peripheral interface.
#ifndef STM32F4XX_SPI_H
#define STM32F4XX_SPI_H

#include "stm32f4xx.h"

// Each field holds its SPI_CR1 bits in place; SPI_Init ORs them together.
struct SPI_InitTypeDef {
  uint16_t SPI_Direction;
  uint16_t SPI_Mode;
  uint16_t SPI_DataSize;
  uint16_t SPI_CPOL;
  uint16_t SPI_CPHA;
  uint16_t SPI_NSS;
  uint16_t SPI_BaudRatePrescaler;
  uint16_t SPI_FirstBit;
  uint16_t SPI_CRCPolynomial;  // loaded into SPI_CRCPR
};
static_assert(sizeof(SPI_InitTypeDef) == 18);

constexpr uint16_t SPI_Direction_2Lines_FullDuplex = 0x0000;
constexpr uint16_t SPI_Direction_2Lines_RxOnly = SPI_CR1_RXONLY;
constexpr uint16_t SPI_Direction_1Line_Rx = SPI_CR1_BIDIMODE;
constexpr uint16_t SPI_Direction_1Line_Tx = SPI_CR1_BIDIMODE | SPI_CR1_BIDIOE;

constexpr uint16_t SPI_Mode_Master = SPI_CR1_MSTR | SPI_CR1_SSI;  // SSI: NSS stays high
constexpr uint16_t SPI_Mode_Slave = 0x0000;

constexpr uint16_t SPI_DataSize_8b = 0x0000;
constexpr uint16_t SPI_DataSize_16b = SPI_CR1_DFF;

constexpr uint16_t SPI_CPOL_Low = 0x0000;
constexpr uint16_t SPI_CPOL_High = SPI_CR1_CPOL;
constexpr uint16_t SPI_CPHA_1Edge = 0x0000;
constexpr uint16_t SPI_CPHA_2Edge = SPI_CR1_CPHA;

constexpr uint16_t SPI_NSS_Soft = SPI_CR1_SSM;
constexpr uint16_t SPI_NSS_Hard = 0x0000;

// SPI_CR1's BR field: f_PCLK / 2 ... / 256.
constexpr uint16_t SPI_BaudRatePrescaler_2 = 0 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_4 = 1 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_8 = 2 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_16 = 3 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_32 = 4 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_64 = 5 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_128 = 6 << SPI_CR1_BR_Pos;
constexpr uint16_t SPI_BaudRatePrescaler_256 = 7 << SPI_CR1_BR_Pos;
static_assert(SPI_BaudRatePrescaler_256 == SPI_CR1_BR);

constexpr uint16_t SPI_FirstBit_MSB = 0x0000;
constexpr uint16_t SPI_FirstBit_LSB = SPI_CR1_LSBFIRST;

// Status flags (SPI_SR bits).
constexpr uint16_t SPI_I2S_FLAG_RXNE = SPI_SR_RXNE;
constexpr uint16_t SPI_I2S_FLAG_TXE = SPI_SR_TXE;
constexpr uint16_t SPI_I2S_FLAG_OVR = SPI_SR_OVR;
constexpr uint16_t SPI_I2S_FLAG_BSY = SPI_SR_BSY;

extern "C" {
// Set the mode bits of SPI_CR1 from the record, select SPI (not I2S) mode
// and load the CRC polynomial. The peripheral stays off.
void SPI_Init(SPI_TypeDef *SPIx, SPI_InitTypeDef *SPI_InitStruct);
// Switch the peripheral on (ENABLE) or off.
void SPI_Cmd(SPI_TypeDef *SPIx, FunctionalState NewState);
// SET when the status flag of the mask is 1.
FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef *SPIx, uint16_t SPI_I2S_FLAG);
// Write a frame to the transmit buffer.
void SPI_I2S_SendData(SPI_TypeDef *SPIx, uint16_t Data);
}

#endif
