// The descriptor table and the file-system root table of this chip.
#include "streamdevices.h"

extern "C" {

constinit streamdevice* __files__[32] = {};
const int32_t __max_opened_files__ = 32;

// Nothing in the library reads the root table: kept all the same, so that
// link-time optimisation neither drops it nor its clearing at start.
[[gnu::used]] constinit int32_t __fs_root__[32] = {};
const int32_t __fs_root_size__ = 32;

}  // extern "C"

namespace {

// Stores zero into the table's words in ascending order, four a round: no
// call of memset, and hardly more instructions than stores.
template <typename Word, int32_t Count>
void clear_table(Word (&table)[Count]) {
  static_assert(Count % 4 == 0);
  for (int32_t i = 0; i < Count; i += 4) {
    table[i] = Word{};
    table[i + 1] = Word{};
    table[i + 2] = Word{};
    table[i + 3] = Word{};
  }
}

}  // namespace

extern "C" {

void __init_fs(void) {
  clear_table(__fs_root__);
  clear_table(__files__);
}

}  // extern "C"
