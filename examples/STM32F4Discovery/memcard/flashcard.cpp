// The flash card's block device.
#include "flashcard.h"

#include <string.h>

// The card area, from the image's linker script.
extern "C" const uint8_t _card_start[];
extern "C" const uint8_t _card_end[];

namespace {

constexpr uint32_t kSectorSize = 512;

uint32_t card_sectors() { return uint32_t(_card_end - _card_start) / kSectorSize; }

// Reads `count` sectors from `sector` on. A range that does not lie wholly
// on the card (an empty one included) is refused before anything is copied.
DRESULT flashcard_read(volatile blkdevice_str*, uint8_t* buffer, uint32_t sector, uint8_t count) {
  const uint32_t sectors = card_sectors();
  if (count == 0 || sector >= sectors || count > sectors - sector) return RES_PARERR;
  memcpy(buffer, _card_start + sector * kSectorSize, count * kSectorSize);
  return RES_OK;
}

}  // namespace

void flashcard_fill(volatile blkdevice_str* dev) {
  dev->phy = const_cast<uint8_t*>(_card_start);
  dev->size = card_sectors();
  dev->MaxSpeed = 0;
  dev->Version = 0;
  dev->select = nullptr;
  dev->power = nullptr;
  dev->detect = nullptr;
  dev->writeprotected = nullptr;
  dev->write = nullptr;
  dev->read = flashcard_read;
  dev->ioctl = nullptr;
  dev->initialize = nullptr;
  dev->status = nullptr;
}
