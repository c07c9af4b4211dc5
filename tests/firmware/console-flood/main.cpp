// A long run of console output: 8 MiB of a repeated line on USART3, with
// APB1 undivided and 8 bus clocks a bit, so the whole of it takes about
// 700 million instructions.
#include <cstdint>

namespace {

template <typename T>
volatile T& reg(uint32_t address) {
  return *reinterpret_cast<volatile T*>(address);
}

constexpr uint32_t rcc = 0x40023800, usart3 = 0x40004800;
constexpr uint32_t total = 8u << 20;
const char line[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-+\n";  // 64 bytes

}  // namespace

int main() {
  reg<uint32_t>(rcc + 0x08) &= ~(7u << 10);                            // CFGR.PPRE1: APB1 = HCLK
  reg<uint32_t>(rcc + 0x40) |= 1u << 18;                               // USART3EN
  reg<uint16_t>(usart3 + 0x08) = 0x10;                                 // OVER8: 8 bus clocks a bit
  reg<uint16_t>(usart3 + 0x0C) = (1u << 15) | (1u << 13) | (1u << 3);  // OVER8, UE, TE
  for (uint32_t sent = 0; sent < total; ++sent) {
    while (!(reg<uint16_t>(usart3 + 0x00) & (1u << 7))) {
    }  // TXE
    reg<uint16_t>(usart3 + 0x04) = static_cast<uint8_t>(line[sent % (sizeof line - 1)]);
  }
  while (!(reg<uint16_t>(usart3 + 0x00) & (1u << 6))) {
  }  // TC
  for (;;) {
  }
}
