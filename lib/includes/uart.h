// UART driver: opens one of the chip's six USART/UART peripherals, routes its
// pins, sets bit rate and frame, moves bytes by polling, and wraps a port as
// a stream device.
#pragma once

#include <stdint.h>

#include "streamdevices.h"

// Line settings, each already at its bits in uart_t::cfg.
enum uartparity_t : uint8_t {
  uartparitynone = 1,
  uartparityeven = 2,
  uartparityodd = 3,
};

enum uartbits_t : uint8_t {
  uart7bits = 4,  // kept in cfg, but the chip has no 7-bit word: runs as 8
  uart8bits = 8,
  uart9bits = 12,
};

enum uartstopbits_t : uint8_t {
  uarthalfstop = 16,
  uartonestop = 32,
  uartonehalfstop = 48,
  uarttwostop = 64,
};

// Fields of uart_t::cfg.
constexpr int32_t UART_CFG_PARITY_MASK = 0x03;
constexpr int32_t UART_CFG_BITS_MASK = 0x0C;
constexpr int32_t UART_CFG_STOP_MASK = 0x70;

// Device indexes, uartopen's count.
constexpr int UART_PORT_USART1 = 0;
constexpr int UART_PORT_USART2 = 1;
constexpr int UART_PORT_USART3 = 2;
constexpr int UART_PORT_UART4 = 3;
constexpr int UART_PORT_UART5 = 4;
constexpr int UART_PORT_USART6 = 5;
constexpr int UART_PORT_COUNT = 6;

// RTS or CTS argument naming no pin.
constexpr uint32_t UART_NO_PIN = 0xFFFFFFFFu;

// One opened port. The caller owns it.
typedef struct uart_t {
  void* _dev;     // the USART's register block
  int32_t cfg;    // parity | word length | stop bits
  int32_t speed;  // bit/s
} uart_t;

extern "C" {

// Set-up. 1 when done, 0 when refused. Before a port that may be sending is
// reset, disabled or given a new rate or frame, its last frame is let out
// (TC), waiting at most the longest frame the driver can set.
int uartopen(int count, uart_t* uart);
int uartopenandconfig(int count, uart_t* uart, uint32_t cfg, uint32_t speed, uint32_t TXpin, uint32_t RXpin,
                      uint32_t RTSpin, uint32_t CTSpin);
int uartclose(uart_t* uart);
// Refuses, touching nothing, a TX or RX name that is no single pin of GPIOA
// to GPIOI (a pin above 15 or the whole port), and such an RTS or CTS name
// other than UART_NO_PIN.
int uartsetpins(uart_t* uart, uint32_t TXpin, uint32_t RXpin, uint32_t RTSpin, uint32_t CTSpin);
int uartenable(uart_t* uart);
int uartdisable(uart_t* uart);
// Refuses a rate the divider cannot reach within the far end's tolerance.
int uartsetspeed(uart_t* uart, int speed);
int uartsetconfig(uart_t* uart);
int uartsetparity(uart_t* uart, uartparity_t parity);
int uartsetdatabits(uart_t* uart, uartbits_t databits);
int uartsetstopbits(uart_t* uart, uartstopbits_t stopbits);

// Byte transfer; every wait is an unbounded busy-wait on USART_SR. A send
// waits for TXE only: the last byte may still be on the line on return.
int uartputc(uart_t* uart, char c);
char uartgetc(uart_t* uart);
int uartputs(uart_t* uart, const char* s);
// Receives into s (length bytes, the 0x00 counted) until a 0x00 arrives; s
// always ends with 0x00. 1 when the string fitted with its 0x00; 0 when a
// byte other than 0x00 came for the last place: it is dropped and s ends
// at length - 1. Nothing after that byte is read.
int uartgets(uart_t* uart, char* s, int length);
int uartputnc(uart_t* uart, const char* c, int n);
int uartgetnc(uart_t* uart, char* c, int n);
int uartavailiabledata(uart_t* uart);

// The UART stream device. Its write (read) moves nothing and returns 0 on a
// port held in reset or with its transmitter (receiver) off.
int _uartstrwrite(streamdevice* device, void* data, int size, int n);
int _uartstrread(streamdevice* device, void* data, int size, int n);
int _uartstrsetpos(streamdevice* device, int pos);
int _uartclose(streamdevice* device);
void uartmkstreamdev(uart_t* uart, streamdevice* strdev);

}  // extern "C"
