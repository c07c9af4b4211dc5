// UART driver for the STM32F4's USART1-3, UART4-5 and USART6 (RM0090 ch. 30).
// Polled, register level; the port's state lives in its registers and in the
// caller's uart_t.
#include "uart.h"

#include <stdint.h>

#include "gpio.h"
#include "stm32f4xx.h"
#include "stm32f4xx_gpio.h"
#include "stm32f4xx_rcc.h"

namespace {

enum class Bus : uint8_t { APB1, APB2 };

// One row per peripheral, in device-index order, eight bytes a row. The same
// bit serves the peripheral in RCC_APBxRSTR and RCC_APBxENR.
struct UartPort {
  uint32_t block;
  uint8_t rcc_bit;  // the bit's position
  Bus bus;          // also the clock the bit rate is derived from: PCLK1 or PCLK2
  uint8_t alternate_function;
  bool has_flow_control;  // only USART1-3 have CTS and RTS
};

constexpr uint8_t bit_of(uint32_t mask) { return static_cast<uint8_t>(__builtin_ctz(mask)); }

constexpr UartPort uart_ports[] = {
    {USART1_BASE, bit_of(RCC_APB2Periph_USART1), Bus::APB2, 7, true},
    {USART2_BASE, bit_of(RCC_APB1Periph_USART2), Bus::APB1, 7, true},
    {USART3_BASE, bit_of(RCC_APB1Periph_USART3), Bus::APB1, 7, true},
    {UART4_BASE, bit_of(RCC_APB1Periph_UART4), Bus::APB1, 8, false},
    {UART5_BASE, bit_of(RCC_APB1Periph_UART5), Bus::APB1, 8, false},
    {USART6_BASE, bit_of(RCC_APB2Periph_USART6), Bus::APB2, 8, false},
};
static_assert(sizeof(uart_ports) / sizeof(uart_ports[0]) == UART_PORT_COUNT);
static_assert(sizeof(UartPort) == 8);

constexpr uint16_t CR1_ENABLE = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
constexpr uint16_t CR1_PARITY = USART_CR1_PCE | USART_CR1_PS;
constexpr uint16_t CR3_FLOW_CONTROL = USART_CR3_RTSE | USART_CR3_CTSE;

constexpr uint32_t GPIO_PORT_STRIDE = GPIOB_BASE - GPIOA_BASE;

constexpr uint32_t BRR_MANTISSA_MAX = 0xFFF;

const UartPort* port_of(const uart_t* uart) {
  const uintptr_t block = reinterpret_cast<uintptr_t>(uart->_dev);
  for (const UartPort& port : uart_ports) {
    if (port.block == block) return &port;
  }
  return nullptr;
}

USART_TypeDef* usart(const uart_t* uart) { return static_cast<USART_TypeDef*>(uart->_dev); }

void reset_cmd(const UartPort& port, FunctionalState state) {
  const uint32_t mask = 1u << port.rcc_bit;
  if (port.bus == Bus::APB1) {
    RCC_APB1PeriphResetCmd(mask, state);
  } else {
    RCC_APB2PeriphResetCmd(mask, state);
  }
}

void clock_on(const UartPort& port) {
  const uint32_t mask = 1u << port.rcc_bit;
  if (port.bus == Bus::APB1) {
    RCC_APB1PeriphClockCmd(mask, ENABLE);
  } else {
    RCC_APB2PeriphClockCmd(mask, ENABLE);
  }
}

// A pin name is (port << 8) | pin; its port's register block follows from it.
GPIO_TypeDef* gpio_block(uint32_t pin_name) {
  const uint32_t port_index = (pin_name >> 8) & 0xFF;
  return reinterpret_cast<GPIO_TypeDef*>(GPIOA_BASE + port_index * GPIO_PORT_STRIDE);
}

uint16_t pin_source(uint32_t pin_name) { return static_cast<uint16_t>(pin_name & 0xF); }

// A pin's handle in alternate-function mode: low speed, push-pull, no pull.
gpio_t af_handle(uint32_t pin_name) { return gpioopen(pin_name) | gpioaf; }

void select_af(uint32_t pin_name, uint8_t alternate_function) {
  GPIO_PinAFConfig(gpio_block(pin_name), pin_source(pin_name), alternate_function);
}

// Each pin is in alternate-function mode before its function is selected.
void route_pin(uint32_t pin_name, uint8_t alternate_function) {
  gpio_t handle = af_handle(pin_name);
  gpiosetconfig(&handle);
  select_af(pin_name, alternate_function);
}

// Replaces one field of cfg; bits outside the field never change.
void set_cfg_field(uart_t* uart, int32_t mask, uint32_t value) {
  uart->cfg = (uart->cfg & ~mask) | (static_cast<int32_t>(value) & mask);
}

// USART_BRR for a rate: USARTDIV = clock / (16 x rate), or / (8 x rate)
// with OVER8, as mantissa and a fraction of 4 (OVER8: 3) bits rounded to the
// nearest step. Returns false when the divider is below 1 or its mantissa
// does not fit 12 bits.
bool brr_for(uint32_t apbclock, uint32_t speed, bool over8, uint16_t* brr) {
  // Above the bus clock the divider is far below 1; refusing here also keeps
  // the products below from wrapping.
  if (speed > apbclock) return false;
  // 100 x USARTDIV is 25 x clock / (4 x rate) with 16 fraction steps, or
  // / (2 x rate) with 8 under OVER8: one shift tells both apart.
  const uint32_t shift = over8 ? 1 : 2;
  const uint32_t integerdivider = (25 * apbclock) / (speed << shift);
  uint32_t mantissa = integerdivider / 100;
  const uint32_t fractionaldivider = integerdivider - 100 * mantissa;
  const uint32_t steps = 4u << shift;
  uint32_t fraction = (fractionaldivider * steps + 50) / 100;
  if (fraction == steps) {  // rounds up to the next whole divider
    ++mantissa;
    fraction = 0;
  }
  if (mantissa == 0 || mantissa > BRR_MANTISSA_MAX) return false;
  *brr = static_cast<uint16_t>((mantissa << 4) | fraction);
  return true;
}

// A byte count of size x n, or -1 when negative or beyond an int.
int byte_count(int size, int n) {
  int count;
  if (size < 0 || n < 0 || __builtin_mul_overflow(size, n, &count)) return -1;
  return count;
}

// Leaves the byte in USART_DR, then waits until it has moved on to the
// shift register; the line may still be busy with it afterwards.
inline void send_byte(USART_TypeDef* usart, uint8_t byte) {
  usart->DR = byte;
  while ((usart->SR & USART_SR_TXE) == 0) {
  }
}

inline uint8_t receive_byte(USART_TypeDef* usart) {
  while ((usart->SR & USART_SR_RXNE) == 0) {
  }
  return static_cast<uint8_t>(usart->DR);  // a 9-bit word loses its ninth bit
}

void send_bytes(USART_TypeDef* usart, const uint8_t* bytes, const uint8_t* end) {
  do {
    send_byte(usart, *bytes++);
  } while (bytes != end);
}

void receive_bytes(USART_TypeDef* usart, uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = receive_byte(usart);
}

uart_t* uart_of(const streamdevice* device) {
  return static_cast<uart_t*>(const_cast<void*>(device->_stream));
}

}  // namespace

extern "C" {

int uartopen(int count, uart_t* uart) {
  if (static_cast<unsigned>(count) >= UART_PORT_COUNT) return 0;
  const UartPort& port = uart_ports[count];
  uart->_dev = reinterpret_cast<void*>(port.block);
  reset_cmd(port, ENABLE);
  reset_cmd(port, DISABLE);
  clock_on(port);
  USART_TypeDef* regs = usart(uart);
  regs->CR3 &= static_cast<uint16_t>(~CR3_FLOW_CONTROL);
  regs->CR1 |= CR1_ENABLE;
  return 1;
}

int uartopenandconfig(int count, uart_t* uart, uint32_t cfg, uint32_t speed, uint32_t TXpin,
                      uint32_t RXpin, uint32_t RTSpin, uint32_t CTSpin) {
  if (!uartopen(count, uart)) return 0;
  uart->cfg = static_cast<int32_t>(cfg);
  uart->speed = static_cast<int32_t>(speed);
  const int configured = uartsetconfig(uart);
  uartsetpins(uart, TXpin, RXpin, RTSpin, CTSpin);
  return configured;
}

int uartclose(uart_t* uart) {
  const UartPort* port = port_of(uart);
  if (port == nullptr) return 0;
  reset_cmd(*port, ENABLE);  // held in reset until the next uartopen
  return 1;
}

int uartsetpins(uart_t* uart, uint32_t TXpin, uint32_t RXpin, uint32_t RTSpin, uint32_t CTSpin) {
  gpio_t tx = af_handle(TXpin);
  gpio_t rx = af_handle(RXpin);
  gpiosetconfig(&tx);
  gpiosetconfig(&rx);
  const UartPort* port = port_of(uart);
  if (port == nullptr) return 0;
  select_af(TXpin, port->alternate_function);
  select_af(RXpin, port->alternate_function);
  if (!port->has_flow_control) return 1;
  // Routed only: RTSE and CTSE stay clear.
  if (CTSpin != UART_NO_PIN) route_pin(CTSpin, port->alternate_function);
  if (RTSpin != UART_NO_PIN) route_pin(RTSpin, port->alternate_function);
  return 1;
}

int uartenable(uart_t* uart) {
  usart(uart)->CR1 |= CR1_ENABLE;
  return 1;
}

int uartdisable(uart_t* uart) {
  usart(uart)->CR1 &= static_cast<uint16_t>(~CR1_ENABLE);
  return 1;
}

int uartsetspeed(uart_t* uart, int speed) {
  if (speed <= 0) return 0;
  const UartPort* port = port_of(uart);
  RCC_ClocksTypeDef clocks;
  RCC_GetClocksFreq(&clocks);
  const bool on_apb2 = port != nullptr && port->bus == Bus::APB2;
  const uint32_t apbclock = on_apb2 ? clocks.PCLK2_Frequency : clocks.PCLK1_Frequency;
  USART_TypeDef* regs = usart(uart);
  const bool over8 = (regs->CR1 & USART_CR1_OVER8) != 0;
  uint16_t brr;
  if (!brr_for(apbclock, static_cast<uint32_t>(speed), over8, &brr)) return 0;
  uart->speed = speed;
  regs->BRR = brr;
  return 1;
}

int uartsetconfig(uart_t* uart) {
  uartdisable(uart);
  const int speed_set = uartsetspeed(uart, uart->speed);
  uartsetparity(uart, static_cast<uartparity_t>(uart->cfg & UART_CFG_PARITY_MASK));
  uartsetdatabits(uart, static_cast<uartbits_t>(uart->cfg & UART_CFG_BITS_MASK));
  uartsetstopbits(uart, static_cast<uartstopbits_t>(uart->cfg & UART_CFG_STOP_MASK));
  uartenable(uart);
  return speed_set;
}

int uartsetparity(uart_t* uart, uartparity_t parity) {
  set_cfg_field(uart, UART_CFG_PARITY_MASK, parity);
  USART_TypeDef* regs = usart(uart);
  regs->CR1 &= static_cast<uint16_t>(~CR1_PARITY);
  switch (parity) {
    case uartparitynone: return 1;
    case uartparityeven: regs->CR1 |= USART_CR1_PCE; return 1;
    case uartparityodd: regs->CR1 |= CR1_PARITY; return 1;
  }
  return 0;
}

int uartsetdatabits(uart_t* uart, uartbits_t databits) {
  set_cfg_field(uart, UART_CFG_BITS_MASK, databits);
  USART_TypeDef* regs = usart(uart);
  regs->CR1 &= static_cast<uint16_t>(~USART_CR1_M);
  switch (databits) {
    case uart8bits: return 1;
    case uart9bits: regs->CR1 |= USART_CR1_M; return 1;
    case uart7bits: return 0;
  }
  return 0;
}

int uartsetstopbits(uart_t* uart, uartstopbits_t stopbits) {
  set_cfg_field(uart, UART_CFG_STOP_MASK, stopbits);
  USART_TypeDef* regs = usart(uart);
  regs->CR2 &= static_cast<uint16_t>(~USART_CR2_STOP);
  switch (stopbits) {
    case uartonestop: return 1;
    case uarthalfstop: regs->CR2 |= USART_CR2_STOP_0; return 1;
    case uarttwostop: regs->CR2 |= USART_CR2_STOP_1; return 1;
    case uartonehalfstop: regs->CR2 |= USART_CR2_STOP; return 1;
  }
  return 0;
}

int uartputc(uart_t* uart, char c) {
  send_byte(usart(uart), static_cast<uint8_t>(c));
  return 1;
}

char uartgetc(uart_t* uart) { return static_cast<char>(receive_byte(usart(uart))); }

int uartputs(uart_t* uart, const char* s) {
  USART_TypeDef* regs = usart(uart);
  for (; *s != 0; ++s) send_byte(regs, static_cast<uint8_t>(*s));
  return 1;
}

int uartgets(uart_t* uart, char* s, int length) {
  if (length <= 0) return 0;
  USART_TypeDef* regs = usart(uart);
  for (int i = 0; i < length - 1; ++i) {
    s[i] = static_cast<char>(receive_byte(regs));
    if (s[i] == 0) return 1;
  }
  s[length - 1] = 0;
  return 0;
}

int uartputnc(uart_t* uart, const char* c, int n) {
  if (n < 0) return 0;
  if (n == 0) return 1;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c);
  send_bytes(usart(uart), bytes, bytes + n);
  return 1;
}

int uartgetnc(uart_t* uart, char* c, int n) {
  if (n < 0) return 0;
  receive_bytes(usart(uart), reinterpret_cast<uint8_t*>(c), n);
  return 1;
}

int uartavailiabledata(uart_t* uart) { return (usart(uart)->SR & USART_SR_RXNE) != 0; }

// The console's road: every byte that newlib writes passes through here.
int _uartstrwrite(streamdevice* device, void* data, int size, int n) {
  const int count = byte_count(size, n);
  if (count < 0) return 0;
  if (count == 0) return 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  send_bytes(usart(uart_of(device)), bytes, bytes + count);
  return 1;
}

int _uartstrread(streamdevice* device, void* data, int size, int n) {
  const int count = byte_count(size, n);
  if (count < 0) return 0;
  receive_bytes(usart(uart_of(device)), static_cast<uint8_t*>(data), count);
  return 1;
}

int _uartstrsetpos(streamdevice*, int) { return 1; }

int _uartclose(streamdevice* device) { return uartclose(uart_of(device)); }

void uartmkstreamdev(uart_t* uart, streamdevice* strdev) {
  strdev->write = _uartstrwrite;
  strdev->read = _uartstrread;
  strdev->setpos = _uartstrsetpos;
  strdev->close = _uartclose;
  strdev->streamPt = 0;
  strdev->_stream = uart;
}

}  // extern "C"
