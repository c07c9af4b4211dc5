// Routines that leave words in the serial lines' registers and then wait.
// The core runs on the 16 MHz internal oscillator, every bus at HCLK.
#include <cstdint>

namespace {

volatile uint16_t& reg16(uint32_t address) { return *reinterpret_cast<volatile uint16_t*>(address); }
volatile uint32_t& reg32(uint32_t address) { return *reinterpret_cast<volatile uint32_t*>(address); }

constexpr uint32_t RCC_APB1ENR = 0x40023840;
constexpr uint32_t USART3EN = 1u << 18, SPI2EN = 1u << 14;

constexpr uint32_t USART3 = 0x40004800;
constexpr uint32_t USART_SR = 0x00, USART_DR = 0x04, USART_BRR = 0x08, USART_CR1 = 0x0C;
constexpr uint16_t USART_SR_TXE = 1u << 7;
constexpr uint16_t USART_CR1_TE = 1u << 3, USART_CR1_UE = 1u << 13;

constexpr uint32_t SPI2 = 0x40003800;
constexpr uint32_t SPI_CR1 = 0x00, SPI_SR = 0x08, SPI_DR = 0x0C;
constexpr uint16_t SPI_SR_TXE = 1u << 1;
constexpr uint16_t SPI_CR1_MSTR = 1u << 2, SPI_CR1_BR_DIV4 = 1u << 3, SPI_CR1_SPE = 1u << 6,
                   SPI_CR1_SSI = 1u << 8, SPI_CR1_SSM = 1u << 9;

constexpr uint32_t SCB_AIRCR = 0xE000ED0C;
constexpr uint32_t AIRCR_VECTKEY = 0x05FAu << 16, AIRCR_SYSRESETREQ = 1u << 2;

constexpr char text[] = "tail\n";

// 16 MHz / 139: about 115200 bit/s.
void usart3_on() {
  reg32(RCC_APB1ENR) |= USART3EN;
  reg16(USART3 + USART_BRR) = 139;
  reg16(USART3 + USART_CR1) = USART_CR1_UE | USART_CR1_TE;
}

// The common driver style: wait until the data register is free, then
// write; the last byte is still in the data register when this returns.
void usart3_send(const char* s) {
  for (; *s != '\0'; ++s) {
    while ((reg16(USART3 + USART_SR) & USART_SR_TXE) == 0) {
    }
    reg16(USART3 + USART_DR) = static_cast<uint8_t>(*s);
  }
}

// Waits until the byte has moved on to the shift register: it is on the line.
void usart3_send_one(char c) {
  usart3_on();
  const char one[] = {c, '\0'};
  usart3_send(one);
  while ((reg16(USART3 + USART_SR) & USART_SR_TXE) == 0) {
  }
}

[[noreturn]] void spin() {
  for (;;) asm volatile("");
}

}  // namespace

extern "C" {

[[noreturn]] void send_then_spin() {
  usart3_on();
  usart3_send(text);
  spin();
}

[[noreturn]] void send_then_sleep() {
  usart3_on();
  usart3_send(text);
  for (;;) asm volatile("wfi");
}

// Master mode first, then software slave select, then SSI, then the enable:
// the slave select is high by the time the master is enabled.
[[noreturn]] void spi_send_then_spin() {
  reg32(RCC_APB1ENR) |= SPI2EN;
  reg16(SPI2 + SPI_CR1) = SPI_CR1_MSTR | SPI_CR1_BR_DIV4;
  reg16(SPI2 + SPI_CR1) = reg16(SPI2 + SPI_CR1) | SPI_CR1_SSM;
  reg16(SPI2 + SPI_CR1) = reg16(SPI2 + SPI_CR1) | SPI_CR1_SSI;
  reg16(SPI2 + SPI_CR1) = reg16(SPI2 + SPI_CR1) | SPI_CR1_SPE;
  for (const char* s = text; *s != '\0'; ++s) {
    while ((reg16(SPI2 + SPI_SR) & SPI_SR_TXE) == 0) {
    }
    reg16(SPI2 + SPI_DR) = static_cast<uint8_t>(*s);
  }
  spin();
}

// One wfi, then r0 = 1: the mark that the core went on past it.
[[noreturn]] void sleep_once() {
  asm volatile("movs r0, #0\n wfi\n movs r0, #1\n 1: b 1b" ::: "r0");
  __builtin_unreachable();
}

// The transmitter is switched off while its one byte is on the line.
[[noreturn]] void send_then_switch_off() {
  usart3_send_one('x');
  reg16(USART3 + USART_CR1) = USART_CR1_UE;
  spin();
}

// A system reset while the byte is on the line; the image restarts in
// Reset_Handler's loop.
[[noreturn]] void send_then_reset() {
  usart3_send_one('x');
  reg32(SCB_AIRCR) = AIRCR_VECTKEY | AIRCR_SYSRESETREQ;
  spin();
}
}
