// The descriptor table and the file-system root table of this chip.
#include "streamdevices.h"

extern "C" {

constinit streamdevice* __files__[32] = {};
const int32_t __max_opened_files__ = 32;

// Nothing in the library reads the root table: kept all the same, so that
// link-time optimisation neither drops it nor its clearing at start.
[[gnu::used]] constinit int32_t __fs_root__[32] = {};
const int32_t __fs_root_size__ = 32;

void __init_fs(void) {
  for (int32_t i = 0; i < __fs_root_size__; ++i) __fs_root__[i] = 0;
  for (int32_t i = 0; i < __max_opened_files__; ++i) __files__[i] = nullptr;
}

}  // extern "C"
