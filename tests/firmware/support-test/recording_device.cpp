// Test-only: a stream device that records what the descriptor layer asks of
// it, so tests can follow output from newlib to a device without a UART.
// Tests put it into a slot (rec_install, or by writing the pointer into
// __files__) and read the records back by symbol.
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include "streamdevices.h"

extern "C" {

struct rec_write_call {
  streamdevice* device;
  void* data;
  int32_t size;
  int32_t n;
};

constexpr int32_t REC_MAX_CALLS = 16;
constexpr int32_t REC_MAX_BYTES = 2048;

constinit rec_write_call rec_writes[REC_MAX_CALLS] = {};
constinit int32_t rec_write_count = 0;  // every call, also beyond REC_MAX_CALLS
constinit char rec_bytes[REC_MAX_BYTES] = {};
constinit int32_t rec_byte_count = 0;  // bytes kept in rec_bytes
constinit int32_t rec_close_count = 0;

// What the operations answer; tests change them by symbol.
constinit int32_t rec_write_result = 1;
constinit int32_t rec_close_result = 1;

int rec_write(streamdevice* device, void* data, int size, int n) {
  if (rec_write_count < REC_MAX_CALLS) rec_writes[rec_write_count] = {device, data, size, n};
  ++rec_write_count;
  const char* bytes = static_cast<const char*>(data);
  for (int i = 0; i < size * n && rec_byte_count < REC_MAX_BYTES; ++i) rec_bytes[rec_byte_count++] = bytes[i];
  return rec_write_result;
}

int rec_close(streamdevice* device) {
  (void)device;
  ++rec_close_count;
  return rec_close_result;
}

// read and setpos stay null: the descriptor layer never calls them.
constinit streamdevice rec_device = {rec_write, nullptr, nullptr, rec_close, 0, nullptr, 0};

void rec_install(int slot) { __files__[slot] = &rec_device; }

// newlib's stat record as this image has it, for tests of the stat stubs.
extern const uint32_t rec_stat_size;
extern const uint32_t rec_stat_mode_offset;
const uint32_t rec_stat_size = sizeof(struct stat);
const uint32_t rec_stat_mode_offset = offsetof(struct stat, st_mode);

// Room in RAM for what tests hand to the image: strings, records, handles.
alignas(8) constinit uint8_t rec_scratch[1024] = {};

}  // extern "C"
