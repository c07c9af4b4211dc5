// A memory card held in the chip's flash: the card image lies in flash
// sectors 8 to 11 (from 0x08080000), written there by the flash tool.
#pragma once

#include "blkdevice.h"

// Makes `dev` the flash card: its read copies whole 512-byte sectors out of
// the card area; the other operations are left empty.
void flashcard_fill(volatile blkdevice_str* dev);
