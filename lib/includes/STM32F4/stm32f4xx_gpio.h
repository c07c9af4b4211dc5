// Peripheral-library layer: general-purpose I/O.
#ifndef STM32F4XX_GPIO_H
#define STM32F4XX_GPIO_H

#include "stm32f4xx.h"

enum GPIOMode_TypeDef : uint8_t {
  GPIO_Mode_IN = GPIO_MODER_INPUT,    // input
  GPIO_Mode_OUT = GPIO_MODER_OUTPUT,  // general-purpose output
  GPIO_Mode_AF = GPIO_MODER_AF,       // alternate function
  GPIO_Mode_AN = GPIO_MODER_ANALOG,   // analog
};

enum GPIOSpeed_TypeDef : uint8_t {
  GPIO_Speed_2MHz = GPIO_OSPEEDR_LOW,
  GPIO_Speed_25MHz = GPIO_OSPEEDR_MEDIUM,
  GPIO_Speed_50MHz = GPIO_OSPEEDR_FAST,
  GPIO_Speed_100MHz = GPIO_OSPEEDR_HIGH,
};

enum GPIOOType_TypeDef : uint8_t {
  GPIO_OType_PP = GPIO_OTYPER_PUSH_PULL,   // push-pull
  GPIO_OType_OD = GPIO_OTYPER_OPEN_DRAIN,  // open drain
};

enum GPIOPuPd_TypeDef : uint8_t {
  GPIO_PuPd_NOPULL = GPIO_PUPDR_NONE,
  GPIO_PuPd_UP = GPIO_PUPDR_UP,
  GPIO_PuPd_DOWN = GPIO_PUPDR_DOWN,
};

struct GPIO_InitTypeDef {
  uint32_t GPIO_Pin;  // mask of the pins to set up, bit n for pin n
  GPIOMode_TypeDef GPIO_Mode;
  GPIOSpeed_TypeDef GPIO_Speed;
  GPIOOType_TypeDef GPIO_OType;
  GPIOPuPd_TypeDef GPIO_PuPd;
};
static_assert(sizeof(GPIO_InitTypeDef) == 8);

constexpr uint16_t GPIO_Pin_0 = 0x0001;
constexpr uint16_t GPIO_Pin_1 = 0x0002;
constexpr uint16_t GPIO_Pin_2 = 0x0004;
constexpr uint16_t GPIO_Pin_3 = 0x0008;
constexpr uint16_t GPIO_Pin_4 = 0x0010;
constexpr uint16_t GPIO_Pin_5 = 0x0020;
constexpr uint16_t GPIO_Pin_6 = 0x0040;
constexpr uint16_t GPIO_Pin_7 = 0x0080;
constexpr uint16_t GPIO_Pin_8 = 0x0100;
constexpr uint16_t GPIO_Pin_9 = 0x0200;
constexpr uint16_t GPIO_Pin_10 = 0x0400;
constexpr uint16_t GPIO_Pin_11 = 0x0800;
constexpr uint16_t GPIO_Pin_12 = 0x1000;
constexpr uint16_t GPIO_Pin_13 = 0x2000;
constexpr uint16_t GPIO_Pin_14 = 0x4000;
constexpr uint16_t GPIO_Pin_15 = 0x8000;
constexpr uint16_t GPIO_Pin_All = 0xFFFF;

constexpr uint8_t GPIO_PinSource0 = 0;
constexpr uint8_t GPIO_PinSource1 = 1;
constexpr uint8_t GPIO_PinSource2 = 2;
constexpr uint8_t GPIO_PinSource3 = 3;
constexpr uint8_t GPIO_PinSource4 = 4;
constexpr uint8_t GPIO_PinSource5 = 5;
constexpr uint8_t GPIO_PinSource6 = 6;
constexpr uint8_t GPIO_PinSource7 = 7;
constexpr uint8_t GPIO_PinSource8 = 8;
constexpr uint8_t GPIO_PinSource9 = 9;
constexpr uint8_t GPIO_PinSource10 = 10;
constexpr uint8_t GPIO_PinSource11 = 11;
constexpr uint8_t GPIO_PinSource12 = 12;
constexpr uint8_t GPIO_PinSource13 = 13;
constexpr uint8_t GPIO_PinSource14 = 14;
constexpr uint8_t GPIO_PinSource15 = 15;

// Alternate-function numbers, the device header's.
constexpr uint8_t GPIO_AF_SPI1 = AF_SPI1;
constexpr uint8_t GPIO_AF_SPI2 = AF_SPI2;
constexpr uint8_t GPIO_AF_SPI3 = AF_SPI3;
constexpr uint8_t GPIO_AF_USART1 = AF_USART1;
constexpr uint8_t GPIO_AF_USART2 = AF_USART2;
constexpr uint8_t GPIO_AF_USART3 = AF_USART3;
constexpr uint8_t GPIO_AF_UART4 = AF_UART4;
constexpr uint8_t GPIO_AF_UART5 = AF_UART5;
constexpr uint8_t GPIO_AF_USART6 = AF_USART6;

extern "C" {
// Give every pin of the mask the record's mode and pull; output and
// alternate-function pins also its speed and output type.
void GPIO_Init(GPIO_TypeDef *GPIOx, GPIO_InitTypeDef *GPIO_InitStruct);
// Route a pin (source 0 to 15) to alternate function GPIO_AF (0 to 15).
void GPIO_PinAFConfig(GPIO_TypeDef *GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF);
}

#endif
