/* memcard: the chip's layout, with flash sectors 8 to 11 kept for the card
   image. The link fails if the image itself would reach the card. */
INCLUDE stm32f4xxxG_flash.ld

_card_start = 0x08080000;
_card_end = 0x08100000;

ASSERT(_sidata + (_edata - _sdata) <= _card_start,
       "memcard: the image reaches the card area at 0x08080000")
