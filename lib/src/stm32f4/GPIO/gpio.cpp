// GPIO driver: pin handles onto the port registers (RM0090 8.4). No state,
// no allocation, no waiting: everything lives in the handle and the port.
#include "gpio.h"

#include "stm32f4xx.h"
#include "stm32f4xx_rcc.h"

namespace {

constexpr uint32_t GPIO_ALL_PINS = 0xFFFF;

// The handle's configuration fields.
constexpr uint32_t HANDLE_SPEED = 0x030000;
constexpr uint32_t HANDLE_DIR = 0x0C0000;
constexpr uint32_t HANDLE_OUTTYPE = 0x100000;
constexpr uint32_t HANDLE_PULL = 0x600000;
constexpr uint32_t HANDLE_CONFIG = HANDLE_SPEED | HANDLE_DIR | HANDLE_OUTTYPE | HANDLE_PULL;

using gpio_name::pin_count;
using gpio_name::port_count;
using gpio_name::whole_port;

// Small helpers are forced inline: -Os would otherwise call them out of
// line, which costs more than their bodies on the output paths. Only
// handles that gpio_name::names_pins accepts ever become a register
// address or a shift.
[[gnu::always_inline]] inline GPIO_TypeDef* port_block(gpio_t gpio) {
  return GPIO_PORT(gpio_name::port(gpio));
}

// The bits of the output registers that the handle names; 0 when it names none.
[[gnu::always_inline]] inline uint32_t output_mask(gpio_t gpio) {
  if (gpio_name::port(gpio) >= port_count) return 0;
  const uint32_t pin = gpio_name::pin(gpio);
  if (pin < pin_count) return 1u << pin;
  return pin == whole_port ? GPIO_ALL_PINS : 0;
}

// One configuration register and the handle field that mirrors it.
struct config_field {
  volatile uint32_t GPIO_TypeDef::*reg;
  uint8_t bits_per_pin;
  uint8_t handle_shift;

  constexpr uint32_t pin_mask() const { return GPIO_PIN_FIELD_MASK(0, bits_per_pin); }
  constexpr uint32_t handle_mask() const { return pin_mask() << handle_shift; }
};

constexpr config_field MODE_FIELD = {&GPIO_TypeDef::MODER, GPIO_MODER_BITS, 18};
constexpr config_field SPEED_FIELD = {&GPIO_TypeDef::OSPEEDR, GPIO_OSPEEDR_BITS, 16};
constexpr config_field OUTTYPE_FIELD = {&GPIO_TypeDef::OTYPER, GPIO_OTYPER_BITS, 20};
constexpr config_field PULL_FIELD = {&GPIO_TypeDef::PUPDR, GPIO_PUPDR_BITS, 21};
static_assert(MODE_FIELD.handle_mask() == HANDLE_DIR && SPEED_FIELD.handle_mask() == HANDLE_SPEED);
static_assert(OUTTYPE_FIELD.handle_mask() == HANDLE_OUTTYPE && PULL_FIELD.handle_mask() == HANDLE_PULL);

// The handle's values are the device header's codes, shifted into their fields.
constexpr uint32_t handle_value(const config_field& field, uint32_t code) {
  return code << field.handle_shift;
}
static_assert(gpiooutdir == handle_value(MODE_FIELD, GPIO_MODER_OUTPUT) &&
              gpioaf == handle_value(MODE_FIELD, GPIO_MODER_AF) &&
              gpioan == handle_value(MODE_FIELD, GPIO_MODER_ANALOG));
static_assert(gpiohighspeed == handle_value(SPEED_FIELD, GPIO_OSPEEDR_HIGH) &&
              gpiomediumspeed == handle_value(SPEED_FIELD, GPIO_OSPEEDR_MEDIUM));
static_assert(gpioopendraintype == handle_value(OUTTYPE_FIELD, GPIO_OTYPER_OPEN_DRAIN));
static_assert(gpiopulluptype == handle_value(PULL_FIELD, GPIO_PUPDR_UP) &&
              gpiopulldowntype == handle_value(PULL_FIELD, GPIO_PUPDR_DOWN));

// Is the value one of the field's enumerators (a code shifted into the field
// and nothing else)?
[[gnu::always_inline]] inline bool is_field_value(const config_field& field, uint32_t value) {
  return (value & ~field.handle_mask()) == 0;
}

// The register of the handle's pin or of all 16 pins in ascending order,
// then the handle's own field; the handle's other bits are kept. Each pin
// gets two read-modify-write cycles, clear then set, so it passes through
// code 0 on its way to any other code. One body serves all four fields:
// the field's record says which register and how wide a pin's share is.
void apply_code(gpio_t* gpio, const config_field& field, uint32_t code) {
  const gpio_t handle = *gpio;
  uint32_t pin = gpio_name::pin(handle);
  uint32_t last = pin;
  if (pin == whole_port) {
    pin = 0;
    last = pin_count - 1;
  } else if (pin >= pin_count) {
    return;
  }
  if (gpio_name::port(handle) >= port_count) return;
  volatile uint32_t& reg = port_block(handle)->*field.reg;
  const uint32_t width = field.bits_per_pin;
  const uint32_t pin_mask = field.pin_mask();
  for (; pin <= last; ++pin) {
    reg = reg & ~GPIO_PIN_FIELD(pin, width, pin_mask);
    reg = reg | GPIO_PIN_FIELD(pin, width, code);
  }
  *gpio = (*gpio & ~field.handle_mask()) | (code << field.handle_shift);
}

// A value outside the enumeration counts as the field's code 0.
[[gnu::always_inline]] inline uint32_t code_or_zero(const config_field& field, uint32_t value) {
  return is_field_value(field, value) ? value >> field.handle_shift : 0;
}

}  // namespace

extern "C" {

gpio_t gpioopen(uint32_t gpio) {
  gpio_t handle = gpio & ~HANDLE_CONFIG;
  if (!gpio_name::names_pins(handle)) return handle;
  // A port whose clock is still off ignores these writes.
  gpiosetconfig(&handle);
  RCC_AHB1PeriphClockCmd(RCC_AHB1ENR_GPIOAEN << gpio_name::port(handle), ENABLE);
  return handle;
}

void gpioclose(gpio_t gpio) { (void)gpio; }

void gpiosetconfig(gpio_t* gpio) {
  gpiosetdir(gpio, static_cast<gpiodir_t>(*gpio & HANDLE_DIR));
  gpiosetspeed(gpio, static_cast<gpiospeed_t>(*gpio & HANDLE_SPEED));
  gpiosetouttype(gpio, static_cast<gpioouttype_t>(*gpio & HANDLE_OUTTYPE));
  gpiosetpulltype(gpio, static_cast<gpiopulltype_t>(*gpio & HANDLE_PULL));
}

void gpiosetdir(gpio_t* gpio, gpiodir_t dir) { apply_code(gpio, MODE_FIELD, code_or_zero(MODE_FIELD, dir)); }

// Unlike the other fields, a speed outside the enumeration changes nothing.
void gpiosetspeed(gpio_t* gpio, gpiospeed_t speed) {
  if (!is_field_value(SPEED_FIELD, speed)) return;
  apply_code(gpio, SPEED_FIELD, speed >> SPEED_FIELD.handle_shift);
}

void gpiosetouttype(gpio_t* gpio, gpioouttype_t outtype) {
  apply_code(gpio, OUTTYPE_FIELD, code_or_zero(OUTTYPE_FIELD, outtype));
}

// Code 11 is reserved (RM0090 8.4.4): both pull bits set counts as no pull.
void gpiosetpulltype(gpio_t* gpio, gpiopulltype_t pulltype) {
  const uint32_t value = pulltype == HANDLE_PULL ? gpionopulltype : pulltype;
  apply_code(gpio, PULL_FIELD, code_or_zero(PULL_FIELD, value));
}

// BSRR's halves change only the outputs named in the written value, in one
// write: no read-modify-write of ODR.
void gpioset(gpio_t gpio) {
  const uint32_t mask = output_mask(gpio);
  if (mask != 0) port_block(gpio)->BSRRL = static_cast<uint16_t>(mask);
}

void gpioclr(gpio_t gpio) {
  const uint32_t mask = output_mask(gpio);
  if (mask != 0) port_block(gpio)->BSRRH = static_cast<uint16_t>(mask);
}

void gpiosetval(gpio_t gpio, int val) {
  if (!gpio_name::names_pins(gpio)) return;
  GPIO_TypeDef* const port = port_block(gpio);
  const uint32_t pin = gpio_name::pin(gpio);
  if (pin == whole_port) {
    port->ODR = static_cast<uint32_t>(val);
    return;
  }
  const uint32_t bit = 1u << pin;
  port->ODR = (port->ODR & ~bit) | ((static_cast<uint32_t>(val) & 1u) << pin);
}

int gpiogetval(gpio_t gpio) {
  if (!gpio_name::names_pins(gpio)) return 0;
  const uint32_t levels = port_block(gpio)->IDR;
  const uint32_t pin = gpio_name::pin(gpio);
  if (pin == whole_port) return static_cast<int>(levels);
  return static_cast<int>((levels >> pin) & 1u);
}

}  // extern "C"
