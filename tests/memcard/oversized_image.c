/* An image too big for memcard's layout: 600 KiB of constants pass the
   card area at 0x08080000 (flash itself would still hold them). */
const unsigned char filler[600 * 1024] = {1};

void Reset_Handler(void) {
  for (;;) {
  }
}
