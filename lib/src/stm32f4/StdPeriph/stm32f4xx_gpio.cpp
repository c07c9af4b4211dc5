// Peripheral-library layer: pin configuration and alternate functions.
#include "stm32f4xx_gpio.h"

namespace {

constexpr unsigned pins_per_port = 16;
constexpr unsigned pins_per_afr = 8;
constexpr unsigned af_field_bits = 4;
constexpr uint32_t af_field_mask = 0xF;

// Replaces the fields of `mask` in a register with `value`, keeping the rest.
void write_fields(volatile uint32_t &reg, uint32_t mask, uint32_t value) {
  reg = (reg & ~mask) | (value & mask);
}

} // namespace

extern "C" {

void GPIO_Init(GPIO_TypeDef *GPIOx, GPIO_InitTypeDef *GPIO_InitStruct) {
  // Collect the fields of every pin of the mask, then change each register
  // once: pins outside the mask keep theirs.
  uint32_t field2_mask = 0, mode = 0, speed = 0, pull = 0;
  uint32_t type_mask = 0, type = 0;
  for (unsigned pin = 0; pin < pins_per_port; ++pin) {
    if (!(GPIO_InitStruct->GPIO_Pin & (1u << pin))) continue;
    const unsigned shift = 2 * pin;
    field2_mask |= 3u << shift;
    mode |= uint32_t{GPIO_InitStruct->GPIO_Mode} << shift;
    speed |= uint32_t{GPIO_InitStruct->GPIO_Speed} << shift;
    pull |= uint32_t{GPIO_InitStruct->GPIO_PuPd} << shift;
    type_mask |= 1u << pin;
    type |= uint32_t{GPIO_InitStruct->GPIO_OType} << pin;
  }
  if (field2_mask == 0) return;

  // Speed and output type only mean something to a driven pin.
  const bool drives = GPIO_InitStruct->GPIO_Mode == GPIO_Mode_OUT ||
                      GPIO_InitStruct->GPIO_Mode == GPIO_Mode_AF;
  if (drives) {
    write_fields(GPIOx->OSPEEDR, field2_mask, speed);
    write_fields(GPIOx->OTYPER, type_mask, type);
  }
  write_fields(GPIOx->PUPDR, field2_mask, pull);
  // The mode last, so that the pin changes role fully configured.
  write_fields(GPIOx->MODER, field2_mask, mode);
}

void GPIO_PinAFConfig(GPIO_TypeDef *GPIOx, uint16_t GPIO_PinSource, uint8_t GPIO_AF) {
  // AFRL holds pins 0-7, AFRH pins 8-15, four bits per pin.
  const unsigned shift = (GPIO_PinSource % pins_per_afr) * af_field_bits;
  write_fields(GPIOx->AFR[GPIO_PinSource / pins_per_afr], af_field_mask << shift,
               uint32_t{GPIO_AF} << shift);
}

} // extern "C"
