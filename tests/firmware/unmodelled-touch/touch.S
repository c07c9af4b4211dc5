/* SysTick on, then TIM2's counter read: the board counts neither. */
  .syntax unified
  .thumb

  .section .vectors, "a"
  .word _estack
  .word Reset_Handler

  .text
  .global Reset_Handler
  .type Reset_Handler, %function
  .thumb_func
Reset_Handler:
  ldr r0, =0xE000E010   /* SYST_CSR */
  movs r1, #1           /* ENABLE */
  str r1, [r0]
  ldr r0, =0x40000024   /* TIM2_CNT */
  .global read_timer
read_timer:
  ldr r1, [r0]
  b .
  .ltorg
  .size Reset_Handler, . - Reset_Handler
