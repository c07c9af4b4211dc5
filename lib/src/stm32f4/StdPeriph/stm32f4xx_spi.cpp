// Peripheral-library layer: SPI set-up and transfer (16-bit register accesses).
#include "stm32f4xx_spi.h"

namespace {

// SPI_CR1 bits that the init record does not describe: the enable and the
// CRC controls are kept as they are.
constexpr uint16_t cr1_kept = SPI_CR1_SPE | SPI_CR1_CRCNEXT | SPI_CR1_CRCEN;

}  // namespace

extern "C" {

void SPI_Init(SPI_TypeDef *SPIx, SPI_InitTypeDef *SPI_InitStruct) {
  const uint16_t mode = SPI_InitStruct->SPI_Direction | SPI_InitStruct->SPI_Mode |
                        SPI_InitStruct->SPI_DataSize | SPI_InitStruct->SPI_CPOL | SPI_InitStruct->SPI_CPHA |
                        SPI_InitStruct->SPI_NSS | SPI_InitStruct->SPI_BaudRatePrescaler |
                        SPI_InitStruct->SPI_FirstBit;
  SPIx->CR1 = static_cast<uint16_t>((SPIx->CR1 & cr1_kept) | (mode & ~cr1_kept));
  // The same block also serves as I2S: select SPI.
  SPIx->I2SCFGR = static_cast<uint16_t>(SPIx->I2SCFGR & ~SPI_I2SCFGR_I2SMOD);
  SPIx->CRCPR = SPI_InitStruct->SPI_CRCPolynomial;
}

void SPI_Cmd(SPI_TypeDef *SPIx, FunctionalState NewState) {
  if (NewState != DISABLE) {
    SPIx->CR1 = static_cast<uint16_t>(SPIx->CR1 | SPI_CR1_SPE);
  } else {
    SPIx->CR1 = static_cast<uint16_t>(SPIx->CR1 & ~SPI_CR1_SPE);
  }
}

FlagStatus SPI_I2S_GetFlagStatus(SPI_TypeDef *SPIx, uint16_t SPI_I2S_FLAG) {
  return (SPIx->SR & SPI_I2S_FLAG) ? SET : RESET;
}

void SPI_I2S_SendData(SPI_TypeDef *SPIx, uint16_t Data) { SPIx->DR = Data; }

}  // extern "C"
