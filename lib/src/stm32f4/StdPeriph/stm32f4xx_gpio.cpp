// Peripheral-library layer: pin configuration and alternate functions.
#include "stm32f4xx_gpio.h"

namespace {

constexpr unsigned pins_per_port = 16;

// Replaces the fields of `mask` in a register with `value`, keeping the rest.
void write_fields(volatile uint32_t &reg, uint32_t mask, uint32_t value) {
  reg = (reg & ~mask) | (value & mask);
}

}  // namespace

extern "C" {

void GPIO_Init(GPIO_TypeDef *GPIOx, GPIO_InitTypeDef *GPIO_InitStruct) {
  // Collect the fields of every pin of the mask, then change each register
  // once: pins outside the mask keep theirs.
  uint32_t field2_mask = 0, mode = 0, speed = 0, pull = 0;
  uint32_t type_mask = 0, type = 0;
  for (unsigned pin = 0; pin < pins_per_port; ++pin) {
    if (!(GPIO_InitStruct->GPIO_Pin & (1u << pin))) continue;
    field2_mask |= GPIO_MODE_MASK(pin);
    mode |= GPIO_MODE(pin, GPIO_InitStruct->GPIO_Mode);
    speed |= GPIO_PIN_FIELD(pin, GPIO_OSPEEDR_BITS, GPIO_InitStruct->GPIO_Speed);
    pull |= GPIO_PIN_FIELD(pin, GPIO_PUPDR_BITS, GPIO_InitStruct->GPIO_PuPd);
    type_mask |= GPIO_PIN_FIELD_MASK(pin, GPIO_OTYPER_BITS);
    type |= GPIO_PIN_FIELD(pin, GPIO_OTYPER_BITS, GPIO_InitStruct->GPIO_OType);
  }
  if (field2_mask == 0) return;

  // Speed and output type only mean something to a driven pin.
  const bool drives =
      GPIO_InitStruct->GPIO_Mode == GPIO_Mode_OUT || GPIO_InitStruct->GPIO_Mode == GPIO_Mode_AF;
  if (drives) {
    write_fields(GPIOx->OSPEEDR, field2_mask, speed);
    write_fields(GPIOx->OTYPER, type_mask, type);
  }
  write_fields(GPIOx->PUPDR, field2_mask, pull);
  // The mode last, so that the pin changes role fully configured.
  write_fields(GPIOx->MODER, field2_mask, mode);
}

void GPIO_PinAFConfig(GPIO_TypeDef *GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF) {
  write_fields(GPIOx->AFR[GPIO_PinSource / GPIO_AFR_PINS], GPIO_AFR_FIELD_MASK(GPIO_PinSource),
               GPIO_AFR_FIELD(GPIO_PinSource, GPIO_AF));
}

}  // extern "C"
