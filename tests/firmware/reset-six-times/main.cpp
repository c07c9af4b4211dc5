// Each boot leaves a trace on the console, a pin and SPI2, waits until all of
// it has left the chip, then asks for a system reset; the seventh boot halts.
// The boot count lives at the top of CCM RAM: no start-up code touches it
// and a reset keeps it.
#include <cstdint>

namespace {

template <typename T>
volatile T& reg(uint32_t address) {
  return *reinterpret_cast<volatile T*>(address);
}

constexpr uint32_t rcc = 0x40023800, gpiod = 0x40020C00, usart3 = 0x40004800, spi2 = 0x40003800;
constexpr uint32_t boot_magic = 0xB007C0DE;
constexpr uint32_t last_boot = 6;

volatile uint32_t& magic() { return reg<uint32_t>(0x1000FFF8); }
volatile uint32_t& boots() { return reg<uint32_t>(0x1000FFFC); }

void put(char c) {
  while (!(reg<uint16_t>(usart3 + 0x00) & (1u << 7))) {
  }  // TXE
  reg<uint16_t>(usart3 + 0x04) = static_cast<uint8_t>(c);
}

void start_peripherals() {
  reg<uint32_t>(rcc + 0x30) |= 1u << 3;                            // GPIODEN
  reg<uint32_t>(rcc + 0x40) |= (1u << 18) | (1u << 14);            // USART3EN, SPI2EN
  reg<uint32_t>(gpiod + 0x00) |= 1u << 24;                         // PD12 output
  reg<uint16_t>(usart3 + 0x08) = 0x10;                             // a fast line: 16 bus clocks a bit
  reg<uint16_t>(usart3 + 0x0C) = (1u << 13) | (1u << 3);           // UE, TE
  reg<uint16_t>(spi2 + 0x00) = (1u << 9) | (1u << 8) | (1u << 2);  // SSM, SSI, MSTR
  reg<uint16_t>(spi2 + 0x00) |= 1u << 6;                           // SPE
}

void wait_until_sent() {
  while (!(reg<uint16_t>(usart3 + 0x00) & (1u << 6))) {
  }  // TC
  while (reg<uint16_t>(spi2 + 0x08) & (1u << 7)) {
  }  // BSY
}

}  // namespace

int main() {
  if (magic() != boot_magic) {
    magic() = boot_magic;
    boots() = 0;
  }
  const uint32_t n = boots();
  start_peripherals();
  for (const char c : "boot ")
    if (c) put(c);
  put(static_cast<char>('0' + n));
  put('\n');
  reg<uint32_t>(gpiod + 0x18) = 1u << 12;         // PD12 high
  reg<uint32_t>(gpiod + 0x18) = 1u << (12 + 16);  // and low
  reg<uint16_t>(spi2 + 0x0C) = static_cast<uint16_t>(n);
  wait_until_sent();
  if (n == last_boot)
    for (;;) {
    }
  boots() = n + 1;
  reg<uint32_t>(0xE000ED0C) = 0x05FA0004;  // AIRCR: VECTKEY, SYSRESETREQ
  for (;;) {
  }
}
