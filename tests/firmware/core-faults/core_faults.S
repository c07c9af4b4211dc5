/* Routines that fault on purpose, and one handler for every fault.
   The word at 0x08080000 (the card area, erased without a card) picks
   what the reset path does: 1 a load that faults for ever, 2 a fault
   with FAULTMASK set in thread mode, anything else park. */
  .syntax unified
  .thumb

  .macro function name
  .global \name
  .type \name, %function
  .thumb_func
\name:
  .endm
  .macro end name
  .size \name, . - \name
  .endm

  .section .vectors, "a"
  .global vectors
vectors:
  .word _estack
  .word Reset_Handler
  .word fault_handler      /* NMI */
  .word fault_handler      /* HardFault */
  .word fault_handler      /* MemManage */
  .word fault_handler      /* BusFault */
  .word fault_handler      /* UsageFault */
  .size vectors, . - vectors

  .text
function Reset_Handler
  ldr r0, =0x08080000
  ldr r0, [r0]
  cmp r0, #1
  beq faults_for_ever
  cmp r0, #2
  beq lockup_in_thread
  b park
end Reset_Handler

function park
  b park
end park

function faults_for_ever
  ldr r0, =fault_mode
  movs r1, #1
  str r1, [r0]
  ldr r0, =0x30000000
  .global repeated_at
repeated_at:
  ldr r0, [r0]
  b park
end faults_for_ever

function lockup_in_thread
  cpsid f
  udf #2
end lockup_in_thread

function fault_handler
  ldr r0, =fault_mode
  ldr r0, [r0]
  cmp r0, #1
  beq 1f
  cmp r0, #2
  beq 2f
3:b 3b
1:bx lr
2:ldr r1, [sp, #24]
  adds r1, #2
  str r1, [sp, #24]
  bx lr
end fault_handler

/* r0 / r1; with CCR.DIV_0_TRP set a zero divisor faults. */
function divide
  .global divide_at
divide_at:
  udiv r0, r0, r1
  bx lr
end divide

function divide_signed
  .global divide_signed_at
divide_signed_at:
  sdiv r0, r0, r1
  bx lr
end divide_signed

/* The divide only when r2 is not 0: an IT block skips it otherwise. */
function divide_unless_zero
  cmp r2, #0
  it ne
  .global divide_unless_zero_at
divide_unless_zero_at:
  udivne r0, r0, r1
  bx lr
end divide_unless_zero

/* One access at r0 each (a store writes r1); the access is the first instruction. */
function load_word
  ldr r0, [r0]
  bx lr
end load_word

function load_word_wide
  ldr.w r0, [r0, #1]
  bx lr
end load_word_wide

function load_half
  ldrh r0, [r0]
  bx lr
end load_half

function store_word
  str r1, [r0]
  bx lr
end store_word

function store_half
  strh r1, [r0]
  bx lr
end store_half

function load_byte
  ldrb r0, [r0]
  bx lr
end load_byte

function load_pair
  ldrd r0, r1, [r0]
  bx lr
end load_pair

function store_pair
  strd r1, r1, [r0, #8]
  bx lr
end store_pair

function load_multiple
  ldm r0, {r1, r2}
  bx lr
end load_multiple

function store_multiple
  stmia r0!, {r1, r2}
  bx lr
end store_multiple

function store_multiple_wide
  stmdb r0, {r1, r2, r4}
  bx lr
end store_multiple_wide

function udf_after_wfe
  wfe
  .global udf_after_wfe_at
udf_after_wfe_at:
  udf #1
  bx lr
end udf_after_wfe

function udf_after_yield
  yield
  .global udf_after_yield_at
udf_after_yield_at:
  udf #1
  bx lr
end udf_after_yield

function branch_to
  bx r0
end branch_to

/* 300 loads from unmapped memory, each a fault at its own address. */
function fault_sled
  ldr r1, =0x30000000
  .rept 300
  ldr r0, [r1]
  .endr
  bx lr
end fault_sled

/* Overwritten by the tests through the board's memory view. */
function returns_one
  movs r0, #1
  bx lr
end returns_one
  .ltorg
