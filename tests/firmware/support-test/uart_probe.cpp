// Test-only: room for UART records handed in by tests, a counted delay, and
// a generator of console load whose output the tests can predict.
#include <stdint.h>
#include <stdio.h>

extern "C" {

alignas(8) constinit uint8_t uart_probe_scratch[512] = {};

void uart_probe_spin(uint32_t loops) {
  for (uint32_t i = 0; i < loops; ++i) asm volatile("");
}

// The same xorshift32 sequence the tests compute.
static uint32_t next_random(uint32_t* state) {
  uint32_t x = *state;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  *state = x;
  return x;
}

constexpr uint32_t LONGEST_LINE = 1500;  // line end included
static char line[LONGEST_LINE];

// printf's lines of 1 to 1500 bytes (line end included) of printable text,
// total bytes in all, then flushes. Returns the number of lines.
uint32_t uart_probe_print_lines(uint32_t total, uint32_t seed) {
  uint32_t state = seed;
  uint32_t lines = 0;
  for (uint32_t sent = 0; sent < total; ++lines) {
    uint32_t length = 1 + next_random(&state) % LONGEST_LINE;
    if (length > total - sent) length = total - sent;
    for (uint32_t i = 0; i + 1 < length; ++i) line[i] = static_cast<char>(' ' + next_random(&state) % 95);
    line[length - 1] = 0;
    printf("%s\n", line);
    sent += length;
  }
  fflush(stdout);
  return lines;
}

}  // extern "C"
