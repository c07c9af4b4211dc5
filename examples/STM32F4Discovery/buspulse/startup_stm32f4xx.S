/* buspulse's start-up: the chip's vector table and reset handler, whose
   reset path runs SystemInit and main only (no descriptor table, no
   console). */
#define STARTUP_WITHOUT_SUPPORT_CALLS
#include "../../../lib/src/stm32f4/CPU/stm32f4xxxG/startup_stm32f4xx.S"
