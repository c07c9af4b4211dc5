// A FAT32 volume, as the storage layer describes it.
#pragma once

#include <stdint.h>

#include "mbr.h"

typedef struct FAT32part_str {
  uint16_t BPB_BytsPerSec;
  uint16_t BPB_RsvdSecCnt;
  uint32_t BPB_FATSz32;
  uint32_t BPB_RootClus;
  uint32_t fat_begin_lba;      // first sector of the first FAT
  uint32_t cluster_begin_lba;  // first sector of the data clusters
  uint8_t BPB_SecPerClus;
  uint8_t BPB_NumFATs;
  dikpartition* part;  // the partition the volume lies on; not owned
} FAT32fs;
