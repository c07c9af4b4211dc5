// Stream devices and the descriptor table that newlib's output reaches them
// through. A stream device is a plain table of operations over one driver
// object; every operation answers nonzero for success and 0 for failure.
#pragma once

#include <stdint.h>

#include "uhandle.h"

extern "C" {

typedef struct streamdevicestr streamdevice;

// Moves size * n bytes from data to the device (write) or back (read).
typedef int (*write_t)(streamdevice* device, void* data, int size, int n);
typedef int (*read_t)(streamdevice* device, void* data, int size, int n);
typedef int (*setpos_t)(streamdevice* device, int pos);
typedef int (*close_t)(streamdevice* device);

struct streamdevicestr {
  write_t write;
  read_t read;
  setpos_t setpos;
  close_t close;
  int streamPt;
  UHANDLE _stream;  // the driver object behind the stream
  int mode;
};
static_assert(__builtin_offsetof(streamdevice, _stream) == 20, "tests read _stream at 20");

// The descriptor table: slot i serves file descriptor i, null means no
// device. Slot 1 is the console; devices opened by name take slots from 2.
extern streamdevice* __files__[32];
extern const int32_t __max_opened_files__;

// The file-system root table; cleared at start, otherwise unused.
extern int32_t __fs_root__[32];
extern const int32_t __fs_root_size__;

// Empties both tables; runs at start, before the console is registered.
void __init_fs(void);

}  // extern "C"
