// A directory entry of a FAT volume, held in memory, with the operations
// that walk a directory.
#pragma once

#include <stdint.h>

#include "uhandle.h"

typedef struct kvdirent_str kvdirent;

typedef int32_t (*getrootfirstent_t)(kvdirent* entry);
typedef int32_t (*nextdirent_t)(kvdirent* entry);
typedef int32_t (*getname_t)(kvdirent* entry, char* name);

struct kvdirent_str {
  uint8_t DIR_Name[16];
  uint8_t DIR_Attr;
  uint8_t DIR_CrtTimeTenth;
  uint16_t DIR_CrtTime;
  uint16_t DIR_CrtDate;
  uint16_t DIR_LstAccDate;
  uint16_t DIR_FstClusHI;
  uint16_t DIR_WrtTime;
  uint16_t DIR_WrtDate;
  uint16_t DIR_FstClustLO;
  uint32_t DIR_FileSize;
  uint32_t CurrentSec;
  uint8_t Currententry;
  UHANDLE fs;
  getrootfirstent_t getrootfirstent;
  nextdirent_t nextdirent;
  getname_t getname;
};
