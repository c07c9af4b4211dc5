// The master boot record reader: describes one of the four primary
// partitions of a block device from its sector 0.
#pragma once

#include <stdint.h>

#include "blkdevice.h"

typedef struct MBRpartition {
  uint8_t TypeCode;             // partition type byte, as stored
  uint32_t LBABegin;            // first sector of the partition on the device
  uint32_t NumOfSec;            // number of sectors in the partition
  volatile blkdevice_str* phy;  // the device the partition lies on; not owned
} dikpartition;

// mbropen's results.
constexpr int MBR_OK = 0;             // the partition record is filled
constexpr int MBR_BAD_SIGNATURE = 1;  // sector 0 does not end in 0x55 0xAA
constexpr int MBR_BAD_ARGUMENT = 2;
constexpr int MBR_READ_FAILED = 3;  // the device's read did not return RES_OK

extern "C" {

// Reads sector 0 of `phy` and fills `part` for partition `partNum` (1 to 4).
// Returns one of the MBR_ results above. Reports on standard output.
int mbropen(volatile blkdevice_str* phy, dikpartition* part, uint8_t partNum);
}
