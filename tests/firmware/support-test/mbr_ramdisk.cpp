// Test-only: a RAM-backed block device for the MBR reader, a partition
// record between guard bytes, and a console sink that keeps what the reader
// prints without the UART's pace. Tests set them up and read them by symbol.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "mbr.h"
#include "streamdevices.h"

extern "C" {

// Sector 0 as the device delivers it, and what its read answers.
alignas(4) constinit uint8_t mbr_sector[512] = {};
constinit uint8_t mbr_read_result = RES_OK;

// What the reader asked of the device: calls and the last call's arguments.
constinit uint32_t mbr_read_calls = 0;
constinit volatile blkdevice_str* mbr_read_device = nullptr;
constinit uint8_t* mbr_read_buffer = nullptr;
constinit uint32_t mbr_read_sector_number = 0;
constinit uint32_t mbr_read_count = 0;

DRESULT mbr_ram_read(volatile blkdevice_str* dev, uint8_t* buffer, uint32_t sector, uint8_t count) {
  ++mbr_read_calls;
  mbr_read_device = dev;
  mbr_read_buffer = buffer;
  mbr_read_sector_number = sector;
  mbr_read_count = count;
  if (mbr_read_result != RES_OK) return static_cast<DRESULT>(mbr_read_result);
  memcpy(buffer, mbr_sector, sizeof mbr_sector);
  return RES_OK;
}

// Only read is set: the reader must call nothing else.
constinit volatile blkdevice_str mbr_ram_device = {
    nullptr, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, mbr_ram_read, nullptr, nullptr, nullptr};

// The same device without a read operation.
constinit volatile blkdevice_str mbr_readless_device = {
    nullptr, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A partition record with 16 guard bytes on either side.
struct mbr_guarded_part_str {
  uint8_t before[16];
  dikpartition part;
  uint8_t after[16];
};
constinit mbr_guarded_part_str mbr_guarded_part = {};

// Console sink: a stream device that appends to a buffer (the rest dropped).
constinit char mbr_console[256] = {};
constinit int32_t mbr_console_length = 0;

int mbr_console_write(streamdevice*, void* data, int size, int n) {
  const char* bytes = static_cast<const char*>(data);
  for (int i = 0; i < size * n; ++i)
    if (mbr_console_length < int32_t(sizeof mbr_console)) mbr_console[mbr_console_length++] = bytes[i];
  return 1;
}

constinit streamdevice mbr_console_device = {mbr_console_write, nullptr, nullptr, nullptr, 0, nullptr, 0};

void mbr_console_install(void) { __files__[1] = &mbr_console_device; }

// Where newlib keeps standard output: the writes of the console path that
// are not the reader's own.
FILE* mbr_stdout(void) { return stdout; }
extern const uint32_t mbr_file_size = sizeof(FILE);
uint8_t* mbr_stdout_buffer(void) { return stdout->_bf._base; }
int32_t mbr_stdout_buffer_size(void) { return stdout->_bf._size; }

}  // extern "C"
