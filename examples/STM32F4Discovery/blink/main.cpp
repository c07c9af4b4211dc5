// blink: lights the board's four user LEDs (PD12 to PD15) one after the
// other, for ever, by writing port D's bit set/reset register.
#include <stdint.h>

#include "stm32f4xx.h"

namespace {

// The LEDs in the order they light up (green, orange, red, blue).
constexpr uint16_t kLedPins[] = {0x1000, 0x2000, 0x4000, 0x8000};
constexpr unsigned kLedCount = sizeof(kLedPins) / sizeof(kLedPins[0]);
constexpr unsigned kFirstLedPin = 12;

constexpr int kDelayLimit = 0xFFFFF;  // 1048576 increments per step

// PD12 to PD15 become push-pull outputs; the console's PD8 and PD9 and every
// other pin of port D keep their set-up. The port's clock is already on: the
// console's pins are on this port.
void make_leds_outputs() {
  uint32_t moder = GPIOD->MODER;
  uint32_t otyper = GPIOD->OTYPER;
  for (unsigned led = 0; led < kLedCount; ++led) {
    const unsigned pin = kFirstLedPin + led;
    moder = (moder & ~GPIO_MODE_MASK(pin)) | GPIO_MODE(pin, GPIO_MODER_OUTPUT);
    otyper &= ~GPIO_PIN_FIELD_MASK(pin, GPIO_OTYPER_BITS);
  }
  GPIOD->OTYPER = otyper;
  GPIOD->MODER = moder;
}

// A counted busy wait: the volatile counter keeps every increment in memory.
void delay() {
  volatile int count = 0;
  while (count <= kDelayLimit) count = count + 1;
}

// Four single-pin writes in pin order: the step's LED is set, the others reset.
void show_only(unsigned lit) {
  for (unsigned led = 0; led < kLedCount; ++led) {
    if (led == lit)
      GPIOD->BSRRL = kLedPins[led];
    else
      GPIOD->BSRRH = kLedPins[led];
  }
}

}  // namespace

int main() {
  make_leds_outputs();
  for (;;) {
    for (unsigned lit = 0; lit < kLedCount; ++lit) {
      delay();
      show_only(lit);
    }
  }
}
