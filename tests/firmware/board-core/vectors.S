/* Vector table and reset path of the board tests' image. Exceptions 16-23
   are interrupts 0-7. */
  .syntax unified
  .thumb

  .section .vectors, "a"
  .global vectors
vectors:
  .word _estack
  .word Reset_Handler
  .word irq_handler        /* NMI */
  .word hardfault_handler
  .word hardfault_handler  /* MemManage */
  .word hardfault_handler  /* BusFault */
  .word hardfault_handler  /* UsageFault */
  .word 0, 0, 0, 0
  .word svc_handler
  .word 0, 0
  .word irq_handler        /* PendSV */
  .word irq_handler        /* SysTick */
  .rept 8
  .word irq_handler
  .endr
  .size vectors, . - vectors

  .text
  .thumb_func
  .global Reset_Handler
  .type Reset_Handler, %function
Reset_Handler:
  ldr r0, =_sdata
  ldr r1, =_edata
  ldr r2, =_sidata
1:cmp r0, r1
  bhs 2f
  ldr r3, [r2], #4
  str r3, [r0], #4
  b 1b
2:ldr r0, =_sbss
  ldr r1, =_ebss
  movs r3, #0
3:cmp r0, r1
  bhs 4f
  str r3, [r0], #4
  b 3b
4:bl main
  b park
  .size Reset_Handler, . - Reset_Handler
  .ltorg
