// GPIO pins through one-word handles.
//
// A handle carries the pin and its port, and the configuration the driver
// last gave it:
//   bits  0-7   pin 0-15, or 0xFF for all 16 pins of the port
//   bits  8-15  port index: 0 GPIOA ... 8 GPIOI
//   bits 16-17  speed        (gpiospeed_t)
//   bits 18-19  direction    (gpiodir_t)
//   bit  20     output type  (gpioouttype_t)
//   bits 21-22  pull         (gpiopulltype_t)
//   bits 23-31  the caller's: passed through untouched
// A pin is named (port << 8) | pin: 0x308 is PD8, 0x3FF the whole of GPIOD.
// Handles naming a pin 16-254 or a port above GPIOI are left alone: no
// register, no clock, and gpiogetval reads 0.
#pragma once

#include <stdint.h>

// The parts of a pin name, as the handle's bits 0-15 hold them.
namespace gpio_name {

constexpr uint32_t port_count = 9;  // GPIOA to GPIOI
constexpr uint32_t pin_count = 16;
constexpr uint32_t whole_port = 0xFF;

[[gnu::always_inline]] constexpr uint32_t pin(uint32_t name) { return name & 0xFF; }
[[gnu::always_inline]] constexpr uint32_t port(uint32_t name) { return (name >> 8) & 0xFF; }

// The name of a pin from its port's letter: of('D', 8) is PD8, 0x308.
constexpr uint32_t of(char port_letter, uint32_t pin) {
  return static_cast<uint32_t>(port_letter - 'A') << 8 | pin;
}

// One pin of GPIOA to GPIOI (not a pin above 15, nor the whole port).
[[gnu::always_inline]] constexpr bool names_one_pin(uint32_t name) {
  return port(name) < port_count && pin(name) < pin_count;
}

// One pin or the whole port of GPIOA to GPIOI: the names the driver acts on.
[[gnu::always_inline]] constexpr bool names_pins(uint32_t name) {
  return port(name) < port_count && (pin(name) < pin_count || pin(name) == whole_port);
}

static_assert(of('D', 8) == 0x308 && names_one_pin(0x80F) && !names_one_pin(0x3FF) && names_pins(0x3FF));

}  // namespace gpio_name

extern "C" {

typedef uint32_t gpio_t;

// Each value is the register code shifted into its field of the handle.
enum gpiospeed_t : uint32_t {
  gpiolowspeed = 0x00000,
  gpiomediumspeed = 0x10000,
  gpiofastspeed = 0x20000,
  gpiohighspeed = 0x30000,
};

enum gpiodir_t : uint32_t {
  gpioindir = 0x00000,
  gpiooutdir = 0x40000,
  gpioaf = 0x80000,  // alternate function
  gpioan = 0xC0000,  // analog
};

enum gpioouttype_t : uint32_t {
  gpiopushpulltype = 0x000000,
  gpioopendraintype = 0x100000,
};

enum gpiopulltype_t : uint32_t {
  gpionopulltype = 0x000000,
  gpiopulluptype = 0x200000,
  gpiopulldowntype = 0x400000,
};

// Turns a pin name into a handle: input, low speed, push-pull, no pull,
// written to the port before its clock is switched on (a port whose clock
// was off keeps its old configuration; apply yours after opening).
gpio_t gpioopen(uint32_t gpio);
void gpioclose(gpio_t gpio);

// Writes the handle's four fields to the port: direction, speed, output
// type, pull, each register done for every pin before the next.
void gpiosetconfig(gpio_t* gpio);

// Each writes its register, then its field of the handle. A value outside
// the enumeration counts as the code-0 value, but for speed, where it is
// ignored.
void gpiosetdir(gpio_t* gpio, gpiodir_t dir);
void gpiosetspeed(gpio_t* gpio, gpiospeed_t speed);
void gpiosetouttype(gpio_t* gpio, gpioouttype_t outtype);
void gpiosetpulltype(gpio_t* gpio, gpiopulltype_t pulltype);

// Output and input: these use only the pin and port of the handle.
void gpioset(gpio_t gpio);
void gpioclr(gpio_t gpio);
void gpiosetval(gpio_t gpio, int val);  // pin: bit 0 of val; port: all of val
int gpiogetval(gpio_t gpio);            // pin: 0 or 1; port: the whole IDR

}  // extern "C"
