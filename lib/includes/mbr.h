// The master boot record reader: describes one of the four primary
// partitions of a block device from its sector 0.
#pragma once

#include <stdint.h>

#include "blkdevice.h"

typedef struct MBRpartition {
  uint8_t TypeCode;   // partition type byte, as stored
  uint32_t LBABegin;  // first sector of the partition on the device
  uint32_t NumOfSec;  // number of sectors in the partition
  volatile blkdevice_str* phy;  // the device the partition lies on; not owned
} dikpartition;

extern "C" {

// Reads sector 0 of `phy` and fills `part` for partition `partNum` (1 to 4).
// Returns 0 when filled, 1 for a bad boot signature, 2 for a refused
// argument, 3 when the device's read fails. Reports on standard output.
int mbropen(volatile blkdevice_str* phy, dikpartition* part, uint8_t partNum);

}
