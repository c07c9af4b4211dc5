// The same fault over and over: main reads an address nothing answers, and
// HardFault returns to the stacked PC, which is that load.
#include <cstdint>

extern "C" void HardFault_Handler() {}

int main() {
  for (;;) (void)*reinterpret_cast<volatile uint32_t*>(0x30000000);
}
