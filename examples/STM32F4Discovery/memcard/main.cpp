// memcard: describes partition 1 of the card on the console.
#include "flashcard.h"
#include "mbr.h"

int main() {
  volatile blkdevice_str dev;
  dikpartition part;
  flashcard_fill(&dev);
  mbropen(&dev, &part, 1);
  return 0;
}
