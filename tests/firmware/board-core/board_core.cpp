// The board tests' image: what the routines and handlers record, and the
// pieces best written in C++.
#include <cstdint>

extern "C" {

// svc_handler: IPSR, EXC_RETURN, frame address; do_svc: SP before the svc.
volatile uint32_t svc_seen[5];
// hardfault_handler: stacked PC, IPSR, EXC_RETURN.
volatile uint32_t fault_seen[3];
volatile uint32_t fault_in_handler;

// irq_handler: IPSR of every entry in order; an exit of interrupt 3 adds 0x100.
volatile uint32_t irq_log[16];
volatile uint32_t irq_count;
volatile uint32_t irq_exc_return[16];

void irq_handler() {
  uint32_t exc_return;
  asm volatile("mov %0, lr" : "=r"(exc_return));
  uint32_t ipsr;
  asm volatile("mrs %0, ipsr" : "=r"(ipsr));
  const uint32_t n = irq_count;
  if (n < 16) {
    irq_log[n] = ipsr;
    irq_exc_return[n] = exc_return;
  }
  irq_count = n + 1;
  if (ipsr == 16 + 3) {
    // Interrupt 4 (set to a higher priority by the test) preempts this one.
    *reinterpret_cast<volatile uint32_t*>(0xE000EF00) = 4;
    const uint32_t m = irq_count;
    if (m < 16) irq_log[m] = ipsr | 0x100;
    irq_count = m + 1;
  }
}

int32_t sum_of_six(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}

// A firmware delay loop as firmware writes it: the counter lives in memory.
void delay(uint32_t n) {
  volatile uint32_t i = 0;
  while (i < n) i = i + 1;
}

int main() { return 0; }
}
