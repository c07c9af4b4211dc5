// Board support of the STM32F4 Discovery board, in three builds chosen when
// an image is built: BSP_BUILD_MEMCARD (the console on descriptor 1),
// BSP_BUILD_BLINK (the same, after emptying the descriptor table) and
// BSP_BUILD_BUSPULSE (no console, no descriptor table, no UART driver).
#include "bsp.h"

#include <stdint.h>
#include <stdlib.h>

#include "gpio.h"
#include "stm32f4xx.h"
#include "streamdevices.h"
#include "uart.h"

// Board values: the oscillators and the analog reference of the board.
// Writable globals in every image: `used` keeps link-time optimisation from
// dropping the unread ones or folding OSC0 into the clock code, and the
// linker script keeps their sections from the section garbage collection.
#define BOARD_VALUE [[gnu::used, gnu::section(".data.board_values")]]
#define BOARD_VALUE_ZERO [[gnu::used, gnu::section(".bss.board_values")]]
extern "C" {
BOARD_VALUE unsigned int OSC0 = 8000000;       // main crystal (HSE), Hz; read by the clock code
BOARD_VALUE unsigned int INTOSC = 4000000;     // internal-oscillator value of the board
BOARD_VALUE unsigned int RTCOSC = 32768;       // RTC crystal (LSE), Hz
BOARD_VALUE_ZERO unsigned int currentCpuFreq;  // current CPU frequency; not kept up to date
BOARD_VALUE float VREF0 = 3.3f;                // analog reference, volts
}
#undef BOARD_VALUE
#undef BOARD_VALUE_ZERO

#if !defined(BSP_BUILD_BUSPULSE)
namespace {

// The console: USART3, 8 data bits, no parity, one stop bit, 115200 bit/s,
// TX on PD8 and RX on PD9, no flow control; standard output.
constexpr int CONSOLE_UART_INDEX = UART_PORT_USART3;
constexpr uint32_t CONSOLE_CFG =
    uint32_t{uartonestop} | uint32_t{uart8bits} | uint32_t{uartparitynone};  // 41
constexpr uint32_t CONSOLE_SPEED = 115200;
constexpr uint32_t PD8 = gpio_name::of('D', 8);
constexpr uint32_t PD9 = gpio_name::of('D', 9);
constexpr uint32_t CONSOLE_TX_PIN = PD8;
constexpr uint32_t CONSOLE_RX_PIN = PD9;
constexpr int CONSOLE_DESCRIPTOR = 1;

}  // namespace
#endif

extern "C" {

#if defined(BSP_BUILD_BUSPULSE)

int bsp_init(void) { return 0; }

void bsp_GPIO_init(void) {}

void bsp_uart_init(void) {}

#else

void bsp_GPIO_init(void) {}

// The records come from the heap and stay for the life of the image.
void bsp_uart_init(void) {
  uart_t* console = static_cast<uart_t*>(malloc(sizeof(uart_t)));
  streamdevice* stream = static_cast<streamdevice*>(malloc(sizeof(streamdevice)));
  uartopenandconfig(CONSOLE_UART_INDEX, console, CONSOLE_CFG, CONSOLE_SPEED, CONSOLE_TX_PIN, CONSOLE_RX_PIN,
                    UART_NO_PIN, UART_NO_PIN);
  uartmkstreamdev(console, stream);
  __files__[CONSOLE_DESCRIPTOR] = stream;
}

void bsp_init(void) {
#if defined(BSP_BUILD_BLINK)
  for (streamdevice*& slot : __files__) slot = nullptr;
#endif
  bsp_GPIO_init();
  bsp_uart_init();
}

#endif

// Hooks for devices this board does not wire: they do nothing or answer a
// constant, in every build.
void bsp_ssp_init(void) {}
void bsp_iic_init(void) {}
void bsp_SD_init(void) {}

void consoleputc(char c) { (void)c; }
char consolegetc(void) { return ' '; }

void vs10XXclearXCS(void) {}
void vs10XXsetXCS(void) {}
int vs10XXDREQ(void) { return 1; }

void bsppowermemcard(char onoff) { (void)onoff; }
char bspmemcardpresent(void) { return 0; }
char bspmemcardwriteprotected(void) { return 0; }
void bspmemcardselect(char YESNO) { (void)YESNO; }

}  // extern "C"
