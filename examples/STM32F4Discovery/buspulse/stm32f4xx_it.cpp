// buspulse's exception handlers. They take the vectors of the start-up
// file's weak aliases; every other exception stays with Default_Handler.
// None touches a register or a variable: the events return at once, the
// faults stop the processor in place with the faulting context on the stack.

namespace {
[[noreturn]] inline void stay_here() {
  for (;;) {
  }
}
}  // namespace

extern "C" {

void NMI_Handler(void) {}
void HardFault_Handler(void) { stay_here(); }
// The three configurable faults are never enabled, so they escalate to a
// hard fault; their handlers only run if a program enables them.
void MemManage_Handler(void) { stay_here(); }
void BusFault_Handler(void) { stay_here(); }
void UsageFault_Handler(void) { stay_here(); }
void SVC_Handler(void) {}
void DebugMon_Handler(void) {}
void PendSV_Handler(void) {}
void SysTick_Handler(void) {}
void EXTI0_IRQHandler(void) {}
void OTG_FS_WKUP_IRQHandler(void) {}
void OTG_FS_IRQHandler(void) {}

}  // extern "C"
