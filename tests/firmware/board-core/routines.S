/* Routines whose every instruction the board tests know: exact instruction
   counts, known stack drops, exceptions and faults on purpose. */
#include "thumb_functions.inc"

/* The core parks here when main returns. */
function park
  b park
end park

/* Exactly ten instructions, the return included. */
function ten_instructions
  .rept 9
  nop
  .endr
  bx lr
end ten_instructions

/* 2n + 1 instructions for n >= 1. */
function count_down
1:subs r0, #1
  bne 1b
  bx lr
end count_down

/* Hints the core may complete at once; returns 7. */
function wait_hints
  wfe
  yield
  movs r0, #7
  bx lr
end wait_hints

/* Sleeps until an exception is pending. */
function sleep
  wfi
  bx lr
end sleep

/* The SP at entry: with five arguments the fifth lies at [SP]. */
function sp_at_entry
  mov r0, sp
  bx lr
end sp_at_entry

/* Each lowers SP by the number in its name, then returns. */
function drop_20_push
  push {r4-r7, lr}
  pop {r4-r7, pc}
end drop_20_push

function drop_32_push_sub
  push {r4, lr}
  sub sp, #24
  add sp, #24
  pop {r4, pc}
end drop_32_push_sub

function drop_36_push_wide
  stmdb sp!, {r4-r11, lr}
  ldmia sp!, {r4-r11, pc}
end drop_36_push_wide

function drop_1024_sub_wide
  sub.w sp, sp, #0x400
  add.w sp, sp, #0x400
  bx lr
end drop_1024_sub_wide

function drop_292_subw
  subw sp, sp, #292
  addw sp, sp, #292
  bx lr
end drop_292_subw

function drop_4_str_pre
  str.w r0, [sp, #-4]!
  ldr.w r0, [sp], #4
  bx lr
end drop_4_str_pre

function drop_16_strd
  strd r0, r1, [sp, #-16]!
  add sp, #16
  bx lr
end drop_16_strd

function drop_48_mov
  mov r1, sp
  subs r1, #48
  mov sp, r1
  adds r1, #48
  mov sp, r1
  bx lr
end drop_48_mov

function drop_20_nested
  push {lr}
  sub sp, #8
  bl drop_8_leaf
  add sp, #8
  pop {pc}
end drop_20_nested

function drop_8_leaf
  push {r4, lr}
  pop {r4, pc}
end drop_8_leaf

/* svc with r0-r3 from the caller and a known r12; returns r0 as the
   handler left it in the frame. svc_seen[3] gets SP at the svc. */
function do_svc
  push {r4, r5, r6, lr}
  ldr r4, =0x12121212
  mov r12, r4
  ldr r4, =svc_seen
  mov r5, sp
  str r5, [r4, #12]
  svc #7
  .global after_svc
after_svc:
  pop {r4, r5, r6, pc}
end do_svc

/* The same with SP 4 bytes off 8-byte alignment at the svc; svc_seen[4]
   gets SP after the return from the handler. */
function do_svc_misaligned
  push {r4, r5, r6, lr}
  sub sp, #4
  ldr r4, =svc_seen
  mov r5, sp
  str r5, [r4, #12]
  svc #7
  .global after_misaligned_svc
after_misaligned_svc:
  mov r5, sp
  str r5, [r4, #16]
  add sp, #4
  pop {r4, r5, r6, pc}
end do_svc_misaligned

/* Records IPSR, EXC_RETURN and the frame's address, then adds 100 to the
   stacked r0 so that the caller sees what unstacking restored. */
function svc_handler
  ldr r1, =svc_seen
  mrs r0, ipsr
  str r0, [r1, #0]
  str lr, [r1, #4]
  mov r2, sp
  str r2, [r1, #8]
  ldr r3, [r2]
  adds r3, #100
  str r3, [r2]
  bx lr
end svc_handler

/* Records the stacked PC, IPSR and EXC_RETURN, then stays; faults again
   first when fault_in_handler is set. */
function hardfault_handler
  ldr r1, =fault_seen
  mov r2, sp
  ldr r3, [r2, #24]
  str r3, [r1, #0]
  mrs r0, ipsr
  str r0, [r1, #4]
  str lr, [r1, #8]
  ldr r0, =fault_in_handler
  ldr r0, [r0]
  cbz r0, 1f
  ldr r0, =0x30000000
  ldr r0, [r0]
1:b 1b
end hardfault_handler

function read_unmapped
  ldr r0, =0x30000000
  .global read_unmapped_at
read_unmapped_at:
  ldr r0, [r0]
  bx lr
end read_unmapped

function write_unmapped
  ldr r0, =0x30000010
  .global write_unmapped_at
write_unmapped_at:
  str r0, [r0]
  bx lr
end write_unmapped

function undefined_instruction
  .global undefined_at
undefined_at:
  udf #0
  bx lr
end undefined_instruction

function fetch_unmapped
  ldr r0, =0x30000001
  bx r0
end fetch_unmapped

/* A branch that clears the Thumb bit: the target faults (INVSTATE). */
function leave_thumb
  ldr r0, =ten_instructions
  bic r0, r0, #1
  bx r0
end leave_thumb

/* Pends interrupt 5 with interrupts masked; returns the handler's count
   before (bits 0-7) and after (bits 8-15) unmasking. */
function masked_window
  cpsid i
  ldr r1, =0xE000EF00        /* NVIC_STIR */
  movs r0, #5
  str r0, [r1]
  ldr r1, =irq_count
  nop
  nop
  ldr r0, [r1]
  cpsie i
  ldr r2, [r1]
  lsls r2, r2, #8
  orrs r0, r2
  bx lr
end masked_window
  .ltorg
