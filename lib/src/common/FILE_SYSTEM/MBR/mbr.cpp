// The master boot record reader.
#include "mbr.h"

#include <stddef.h>
#include <stdio.h>

// The records are shared with code that lays them out by hand (drivers,
// test benches): keep their 32-bit layout fixed.
static_assert(offsetof(blkdevice_str, Version) == 12);
static_assert(offsetof(blkdevice_str, read) == 36);
static_assert(sizeof(blkdevice_str) == 52);
static_assert(offsetof(dikpartition, LBABegin) == 4);
static_assert(offsetof(dikpartition, phy) == 12);
static_assert(sizeof(dikpartition) == 16);
static_assert(sizeof(DRESULT) == 1);

namespace {

constexpr unsigned kSectorSize = 512;
constexpr unsigned kPartitionCount = 4;
constexpr unsigned kFirstEntry = 446;  // partition entry 1
constexpr unsigned kEntrySize = 16;
constexpr unsigned kEntryType = 4;
constexpr unsigned kEntryFirstLba = 8;
constexpr unsigned kEntrySectorCount = 12;
constexpr unsigned kSignature = 510;
constexpr uint8_t kSignatureFirst = 0x55;
constexpr uint8_t kSignatureSecond = 0xAA;

// Little-endian 32-bit value put together byte by byte: independent of the
// buffer's alignment and the core's byte order.
uint32_t little_endian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool arguments_refused(volatile blkdevice_str* phy, dikpartition* part, uint8_t partNum) {
  if (part == nullptr || phy == nullptr || partNum > kPartitionCount || partNum == 0) return true;
  // A device that cannot read is as unusable as no device.
  return phy->read == nullptr;
}

}  // namespace

// Kept a call of its own under link-time optimisation, neither inlined nor
// specialised: a debugger can stop at it and read its three arguments.
extern "C" [[gnu::noipa]] int mbropen(volatile blkdevice_str* phy, dikpartition* part, uint8_t partNum) {
  puts("enter MBR open function");
  if (arguments_refused(phy, part, partNum)) return MBR_BAD_ARGUMENT;

  part->phy = phy;
  uint8_t sector[kSectorSize];
  if (phy->read(phy, sector, 0, 1) != RES_OK) {
    puts("can't read MBR!");
    return MBR_READ_FAILED;
  }

  if (sector[kSignature] != kSignatureFirst || sector[kSignature + 1] != kSignatureSecond) {
    printf("Bad MBR MBR[510]=0x%.2X MBR[511]=0x%.2X!\n", unsigned(sector[kSignature]),
           unsigned(sector[kSignature + 1]));
    return MBR_BAD_SIGNATURE;
  }

  const uint8_t* entry = sector + kFirstEntry + kEntrySize * (partNum - 1);
  part->TypeCode = entry[kEntryType];
  part->LBABegin = little_endian32(entry + kEntryFirstLba);
  part->NumOfSec = little_endian32(entry + kEntrySectorCount);
  puts("MBR Ok");
  return MBR_OK;
}
