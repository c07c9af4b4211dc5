/* The stack and the reset entry; the tests start each routine by its symbol. */
  .syntax unified
  .thumb

  .section .vectors, "a"
  .word _estack
  .word Reset_Handler

  .text
  .thumb_func
  .global Reset_Handler
  .type Reset_Handler, %function
Reset_Handler:
  b Reset_Handler
  .size Reset_Handler, . - Reset_Handler
