// Globals in .data and .bss, a global with a constructor and a stand-in for
// the descriptor-table set-up (bsp_init is the board support's buspulse
// build), so that a test can see what the reset sequence leaves in RAM
// before and after each step.
#include "stm32f4xx.h"

namespace {

struct Constructed {
  uint32_t value;
  Constructed() : value(0xC0DEC0DEu) {}
};

}  // namespace

extern "C" {

uint32_t probe_data[3] = {0x11111111u, 0x22222222u, 0x33333333u};
uint8_t probe_data_byte = 0x5A;  // an odd-sized tail of .data
uint32_t probe_bss[5];
Constructed probe_constructed;  // its constructor must never run

uint32_t probe_init_fs_calls;
RCC_ClocksTypeDef probe_clocks;  // a place for RCC_GetClocksFreq to fill

void __init_fs(void) { ++probe_init_fs_calls; }
}

int main() {
  // Read the globals so that the linker keeps them.
  return static_cast<int>(probe_constructed.value + probe_data[0] + probe_data_byte + probe_bss[0]);
}
