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
  uint16_t SPI_CRCPolynomial; // loaded into SPI_CRCPR
};
static_assert(sizeof(SPI_InitTypeDef) == 18);

constexpr uint16_t SPI_Direction_2Lines_FullDuplex = 0x0000;
constexpr uint16_t SPI_Direction_2Lines_RxOnly = 0x0400;
constexpr uint16_t SPI_Direction_1Line_Rx = 0x8000;
constexpr uint16_t SPI_Direction_1Line_Tx = 0xC000;

constexpr uint16_t SPI_Mode_Master = 0x0104; // MSTR with SSI, so NSS stays high
constexpr uint16_t SPI_Mode_Slave = 0x0000;

constexpr uint16_t SPI_DataSize_8b = 0x0000;
constexpr uint16_t SPI_DataSize_16b = 0x0800;

constexpr uint16_t SPI_CPOL_Low = 0x0000;
constexpr uint16_t SPI_CPOL_High = 0x0002;
constexpr uint16_t SPI_CPHA_1Edge = 0x0000;
constexpr uint16_t SPI_CPHA_2Edge = 0x0001;

constexpr uint16_t SPI_NSS_Soft = 0x0200;
constexpr uint16_t SPI_NSS_Hard = 0x0000;

constexpr uint16_t SPI_BaudRatePrescaler_2 = 0x0000;
constexpr uint16_t SPI_BaudRatePrescaler_4 = 0x0008;
constexpr uint16_t SPI_BaudRatePrescaler_8 = 0x0010;
constexpr uint16_t SPI_BaudRatePrescaler_16 = 0x0018;
constexpr uint16_t SPI_BaudRatePrescaler_32 = 0x0020;
constexpr uint16_t SPI_BaudRatePrescaler_64 = 0x0028;
constexpr uint16_t SPI_BaudRatePrescaler_128 = 0x0030;
constexpr uint16_t SPI_BaudRatePrescaler_256 = 0x0038;

constexpr uint16_t SPI_FirstBit_MSB = 0x0000;
constexpr uint16_t SPI_FirstBit_LSB = 0x0080;

// Status flags (SPI_SR bits).
constexpr uint16_t SPI_I2S_FLAG_RXNE = 0x0001;
constexpr uint16_t SPI_I2S_FLAG_TXE = 0x0002;
constexpr uint16_t SPI_I2S_FLAG_OVR = 0x0040;
constexpr uint16_t SPI_I2S_FLAG_BSY = 0x0080;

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
