// What the fault handler does with a fault: 0 park in the handler, 1 return
// to the faulting instruction (it faults again), 2 skip that instruction.
#include <cstdint>

extern "C" {
volatile uint32_t fault_mode;
}
