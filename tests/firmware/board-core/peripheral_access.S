/* Peripheral register accesses made by the core itself, of a known width,
   so that the board tests see the models through the core's bus. */
#include "thumb_functions.inc"

/* store16(address, value), store32(address, value): one store each. */
function store16
  strh r1, [r0]
  bx lr
end store16

function store32
  str r1, [r0]
  bx lr
end store32

/* load16(address), load32(address): one load each. */
function load16
  ldrh r0, [r0]
  bx lr
end load16

function load32
  ldr r0, [r0]
  bx lr
end load32

/* poll16(address, bits): reads the halfword until one of the bits shows;
   answers the number of reads. Four instructions a read. */
function poll16
  mov r2, r0
  movs r0, #0
1:adds r0, #1
  ldrh r3, [r2]
  tst r3, r1
  beq 1b
  bx lr
end poll16
