// UART driver for the STM32F4's USART1-3, UART4-5 and USART6 (RM0090 30).
// Polled, register level; the port's state lives in its registers and in the
// caller's uart_t.
#include "uart.h"

#include <stdint.h>

#include "gpio.h"
#include "stm32f4xx.h"
#include "stm32f4xx_clocktree.h"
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
    {USART1_BASE, bit_of(RCC_APB2ENR_USART1EN), Bus::APB2, AF_USART1, true},
    {USART2_BASE, bit_of(RCC_APB1ENR_USART2EN), Bus::APB1, AF_USART2, true},
    {USART3_BASE, bit_of(RCC_APB1ENR_USART3EN), Bus::APB1, AF_USART3, true},
    {UART4_BASE, bit_of(RCC_APB1ENR_UART4EN), Bus::APB1, AF_UART4, false},
    {UART5_BASE, bit_of(RCC_APB1ENR_UART5EN), Bus::APB1, AF_UART5, false},
    {USART6_BASE, bit_of(RCC_APB2ENR_USART6EN), Bus::APB2, AF_USART6, false},
};
static_assert(uart_ports[UART_PORT_USART1].block == USART1_BASE &&
              uart_ports[UART_PORT_USART3].block == USART3_BASE);
static_assert(uart_ports[UART_PORT_UART4].block == UART4_BASE &&
              uart_ports[UART_PORT_USART6].block == USART6_BASE);
static_assert(sizeof(uart_ports) / sizeof(uart_ports[0]) == UART_PORT_COUNT);
static_assert(sizeof(UartPort) == 8);

constexpr uint16_t CR1_ENABLE = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;
constexpr uint16_t CR1_SENDING = USART_CR1_UE | USART_CR1_TE;
constexpr uint16_t CR1_RECEIVING = USART_CR1_UE | USART_CR1_RE;
constexpr uint16_t CR1_PARITY = USART_CR1_PCE | USART_CR1_PS;
constexpr uint16_t CR3_FLOW_CONTROL = USART_CR3_RTSE | USART_CR3_CTSE;

constexpr uint32_t BRR_MANTISSA_MAX = 0xFFF;

// The far end reads a frame whose bit rate is off by less than its receiver
// tolerates: RM0090 ("USART receiver tolerance to clock deviation") gives a
// receiver that oversamples by 16 at least 3.03 % (9-bit words, fractional
// divider), so a divider that misses the rate asked by more is refused.
constexpr uint32_t RATE_TOLERANCE_PERCENT = 3;

// The longest frame the driver can set: start, 9 data and 2 stop bits of
// USART_BRR = 0xFFFF bus clocks each, the slowest rate it accepts.
constexpr uint32_t LONGEST_FRAME_BUS_CLOCKS = 12 * 0xFFFF;
// A TC poll (status read, test, count, branch) takes at least this many
// core clocks, so that many polls span at least the frame.
constexpr uint32_t CORE_CLOCKS_PER_POLL = 4;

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

// Clock on and out of reset: the only state in which the port can be sending.
bool running(const UartPort& port) {
  const uint32_t mask = 1u << port.rcc_bit;
  const bool apb1 = port.bus == Bus::APB1;
  const uint32_t enabled = apb1 ? RCC->APB1ENR : RCC->APB2ENR;
  const uint32_t in_reset = apb1 ? RCC->APB1RSTR : RCC->APB2RSTR;
  return (enabled & mask) != 0 && (in_reset & mask) == 0;
}

// The clock the port's bit rate is derived from; PCLK1 for an unknown block.
uint32_t bus_clock(const UartPort* port, const RCC_ClocksTypeDef& clocks) {
  const bool on_apb2 = port != nullptr && port->bus == Bus::APB2;
  return on_apb2 ? clocks.PCLK2_Frequency : clocks.PCLK1_Frequency;
}

// Called before the port is reset, disabled or given a new rate or frame:
// waits until the last frame has left the line (TC), as RM0090 asks before
// a USART is disabled, so that nothing is cut short. A port that cannot be
// sending (UE or TE clear, which a port held in reset reads too; unknown;
// clock off) is not polled. The wait gives up after the longest frame the
// driver can set, so that a transmitter that never finishes (CTS held off)
// does not hang the caller.
void finish_sending(const uart_t* uart) {
  USART_TypeDef* regs = usart(uart);
  if ((regs->CR1 & CR1_SENDING) != CR1_SENDING) return;
  const UartPort* port = port_of(uart);
  if (port == nullptr || !running(*port)) return;
  // The core runs on HCLK, the port on HCLK >> the APB prescaler's shift.
  const uint32_t cfgr = RCC->CFGR;
  const uint32_t apb_shift =
      port->bus == Bus::APB1 ? clocktree::apb1_shift(cfgr) : clocktree::apb2_shift(cfgr);
  uint32_t polls = (LONGEST_FRAME_BUS_CLOCKS / CORE_CLOCKS_PER_POLL) << apb_shift;
  for (; polls != 0; --polls) {
    if ((regs->SR & USART_SR_TC) != 0) return;
  }
}

using gpio_name::names_one_pin;

bool names_one_pin_or_none(uint32_t pin_name) { return pin_name == UART_NO_PIN || names_one_pin(pin_name); }

// A pin's handle in alternate-function mode: low speed, push-pull, no pull.
gpio_t af_handle(uint32_t pin_name) { return gpioopen(pin_name) | gpioaf; }

void select_af(uint32_t pin_name, uint8_t alternate_function) {
  GPIO_PinAFConfig(GPIO_PORT(gpio_name::port(pin_name)), static_cast<uint16_t>(gpio_name::pin(pin_name)),
                   alternate_function);
}

// Each pin is in alternate-function mode before its function is selected.
void route_pin(uint32_t pin_name, uint8_t alternate_function) {
  gpio_t handle = af_handle(pin_name);
  gpiosetconfig(&handle);
  select_af(pin_name, alternate_function);
}

// The register bits of a frame field's value as uartsetconfig applies it,
// or -1 for a value it falls back on (parity off, 8-bit word, one stop bit).
int parity_bits(uint32_t field) {
  switch (field) {
    case uartparitynone: return 0;
    case uartparityeven: return USART_CR1_PCE;
    case uartparityodd: return CR1_PARITY;
  }
  return -1;
}

int word_bits(uint32_t field) {
  switch (field) {
    case uart8bits: return 0;
    case uart9bits: return USART_CR1_M;
  }
  return -1;  // uart7bits too: the chip has no 7-bit word
}

int stop_bits(uint32_t field) {
  switch (field) {
    case uarthalfstop: return USART_CR2_STOP_0;
    case uartonestop: return 0;
    case uartonehalfstop: return USART_CR2_STOP;
    case uarttwostop: return USART_CR2_STOP_1;
  }
  return -1;
}

// A single setter: replaces its field of cfg and its register bits with
// those of `value` (`bits`: those of the value masked to the field); bits
// outside both never change. A refused value leaves the register bits
// cleared and cfg saying so: masked to the field, and cleared where the
// masked value is one uartsetconfig would apply (0x33 would otherwise put
// 1.5 stop bits in cfg over a register set to one).
int set_frame_field(uart_t* uart, int32_t cfg_mask, volatile uint16_t USART_TypeDef::*reg, uint16_t reg_mask,
                    uint32_t value, int bits) {
  const uint32_t masked = value & static_cast<uint32_t>(cfg_mask);
  const bool accepted = bits >= 0 && masked == value;
  const uint32_t kept = accepted || bits < 0 ? masked : 0;
  uart->cfg = (uart->cfg & ~cfg_mask) | static_cast<int32_t>(kept);
  finish_sending(uart);
  USART_TypeDef* regs = usart(uart);
  const uint16_t set = accepted ? static_cast<uint16_t>(bits) : 0;
  regs->*reg = static_cast<uint16_t>((regs->*reg & ~reg_mask) | set);
  return accepted;
}

// Does a bit of `period` bus clocks give the rate asked within the far
// end's tolerance? |clock / period - speed| <= speed x tolerance, times the
// period. The period rounds clock / speed, so speed x period stays below
// twice the clock (itself below 172 MHz, as 25 x clock in brr_for fits 32
// bits) and every product here fits 32 bits.
bool within_tolerance(uint32_t apbclock, uint32_t speed, uint32_t period) {
  const uint32_t ideal = speed * period;  // the clock this period would need
  const uint32_t miss = ideal > apbclock ? ideal - apbclock : apbclock - ideal;
  return miss <= ideal * RATE_TOLERANCE_PERCENT / 100;
}

// USART_BRR for a rate: USARTDIV = clock / (16 x rate), or / (8 x rate)
// with OVER8, as mantissa and a fraction of 4 (OVER8: 3) bits rounded to the
// nearest step. Returns false when the divider is below 1, its mantissa
// does not fit 12 bits, or the rate it gives is beyond the far end's
// tolerance.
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
  const uint32_t period = mantissa * steps + fraction;  // bus clocks per bit
  if (!within_tolerance(apbclock, speed, period)) return false;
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
  finish_sending(uart);
  reset_cmd(port, ENABLE);
  reset_cmd(port, DISABLE);
  clock_on(port);
  USART_TypeDef* regs = usart(uart);
  regs->CR3 &= static_cast<uint16_t>(~CR3_FLOW_CONTROL);
  regs->CR1 |= CR1_ENABLE;
  return 1;
}

int uartopenandconfig(int count, uart_t* uart, uint32_t cfg, uint32_t speed, uint32_t TXpin, uint32_t RXpin,
                      uint32_t RTSpin, uint32_t CTSpin) {
  if (!uartopen(count, uart)) return 0;
  uart->cfg = static_cast<int32_t>(cfg);
  uart->speed = static_cast<int32_t>(speed);
  const int configured = uartsetconfig(uart);
  const int routed = uartsetpins(uart, TXpin, RXpin, RTSpin, CTSpin);
  return configured && routed;
}

int uartclose(uart_t* uart) {
  const UartPort* port = port_of(uart);
  if (port == nullptr) return 0;
  finish_sending(uart);
  reset_cmd(*port, ENABLE);  // held in reset until the next uartopen
  return 1;
}

// Every name is checked before anything is touched: a name that is no
// single pin would otherwise become a register address anywhere.
int uartsetpins(uart_t* uart, uint32_t TXpin, uint32_t RXpin, uint32_t RTSpin, uint32_t CTSpin) {
  if (!names_one_pin(TXpin) || !names_one_pin(RXpin)) return 0;
  if (!names_one_pin_or_none(RTSpin) || !names_one_pin_or_none(CTSpin)) return 0;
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
  finish_sending(uart);
  usart(uart)->CR1 &= static_cast<uint16_t>(~CR1_ENABLE);
  return 1;
}

int uartsetspeed(uart_t* uart, int speed) {
  if (speed <= 0) return 0;
  const UartPort* port = port_of(uart);
  RCC_ClocksTypeDef clocks;
  RCC_GetClocksFreq(&clocks);
  USART_TypeDef* regs = usart(uart);
  const bool over8 = (regs->CR1 & USART_CR1_OVER8) != 0;
  uint16_t brr;
  if (!brr_for(bus_clock(port, clocks), static_cast<uint32_t>(speed), over8, &brr)) return 0;
  finish_sending(uart);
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
  return set_frame_field(uart, UART_CFG_PARITY_MASK, &USART_TypeDef::CR1, CR1_PARITY, parity,
                         parity_bits(parity & UART_CFG_PARITY_MASK));
}

int uartsetdatabits(uart_t* uart, uartbits_t databits) {
  return set_frame_field(uart, UART_CFG_BITS_MASK, &USART_TypeDef::CR1, USART_CR1_M, databits,
                         word_bits(databits & UART_CFG_BITS_MASK));
}

int uartsetstopbits(uart_t* uart, uartstopbits_t stopbits) {
  return set_frame_field(uart, UART_CFG_STOP_MASK, &USART_TypeDef::CR2, USART_CR2_STOP, stopbits,
                         stop_bits(stopbits & UART_CFG_STOP_MASK));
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

// The last place of s takes only the 0x00: any other byte arriving there
// is dropped and the string is cut short at length - 1.
int uartgets(uart_t* uart, char* s, int length) {
  if (length <= 0) return 0;
  USART_TypeDef* regs = usart(uart);
  for (int i = 0;; ++i) {
    const uint8_t byte = receive_byte(regs);
    if (byte != 0 && i == length - 1) {
      s[i] = 0;
      return 0;
    }
    s[i] = static_cast<char>(byte);
    if (byte == 0) return 1;
  }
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
// A port held in reset (its registers read their reset values) or with its
// transmitter off would take the bytes and send none: that is a failure.
int _uartstrwrite(streamdevice* device, void* data, int size, int n) {
  const int count = byte_count(size, n);
  if (count < 0) return 0;
  if (count == 0) return 1;
  USART_TypeDef* regs = usart(uart_of(device));
  if ((regs->CR1 & CR1_SENDING) != CR1_SENDING) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  send_bytes(regs, bytes, bytes + count);
  return 1;
}

int _uartstrread(streamdevice* device, void* data, int size, int n) {
  const int count = byte_count(size, n);
  if (count < 0) return 0;
  if (count == 0) return 1;
  USART_TypeDef* regs = usart(uart_of(device));
  if ((regs->CR1 & CR1_RECEIVING) != CR1_RECEIVING) return 0;
  receive_bytes(regs, static_cast<uint8_t*>(data), count);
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
