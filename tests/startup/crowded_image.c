/* An image whose zero-initialised data leave BSS_ROOM bytes of SRAM below
   the stack top: the layout wants 1024 of them for heap and stack. */
unsigned char crowd[112 * 1024 - BSS_ROOM];

void Reset_Handler(void) {
  for (;;) {
  }
}
