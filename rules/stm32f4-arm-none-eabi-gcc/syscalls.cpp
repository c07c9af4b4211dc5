// newlib's system layer for these images: the hooks it binds to by name.
// Output reaches the stream device in the descriptor table; there is no file
// system, no second process and no operating system, so everything else
// answers with a fixed value or a refusal. The reentrancy record handed to
// the _r hooks is never read: errors go to the system layer's global errno,
// which newlib's own reentrant wrappers copy into the record.
//
// Every hook is marked used: under link-time optimisation the compiler sees
// no caller of the hooks that only newlib calls (newlib's archive is read
// after the program's code is optimised) and would drop them.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "streamdevices.h"
#include "uart.h"

// newlib's header makes errno the calling context's error number; the hooks
// report through the global one that newlib defines for its system layer.
#undef errno
extern "C" int errno;

struct _reent;
struct tms;

namespace {

// The device behind a descriptor, or null. The unsigned comparison also
// turns negative descriptors away before they can index the table.
[[gnu::always_inline]] inline streamdevice* device_of(int file) {
  if (static_cast<uint32_t>(file) >= static_cast<uint32_t>(__max_opened_files__)) return nullptr;
  return __files__[file];
}

// One call of the device's write operation with all the bytes: a device
// either takes them all (nonzero) or fails (0); a partial count never appears.
[[gnu::always_inline]] inline int write_to(int file, char* ptr, int len) {
  streamdevice* const device = device_of(file);
  if (device == nullptr) return 0;
  return device->write(device, ptr, 1, len) != 0 ? len : 0;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Descriptors

[[gnu::used]] int _write(int file, char* ptr, int len) { return write_to(file, ptr, len); }

// Inlined rather than forwarded to _write: the arguments already sit in the
// registers the lookup needs, which keeps the path to the device short.
[[gnu::used]] int _write_r(struct _reent* r, int file, char* ptr, int len) {
  (void)r;
  return write_to(file, ptr, len);
}

// The slot and the device records stay in place: a closed descriptor stays taken.
[[gnu::used]] int _close(int file) {
  streamdevice* const device = device_of(file);
  if (device == nullptr) return 0;
  return device->close(device);
}

// A close through newlib reaches no device.
[[gnu::used]] int _close_r(struct _reent* r, int file) {
  (void)r;
  (void)file;
  return 0;
}

// ---------------------------------------------------------------------------
// What every image answers the same: the file-system and process stubs and
// the empty environment.

#include "fixed_stubs.inc"

// ---------------------------------------------------------------------------
// newlib's reentrant file-system hooks: a character device that is a terminal.

[[gnu::used]] int _fstat_r(struct _reent* r, int file, struct stat* st) {
  (void)r;
  (void)file;
  memset(st, 0, sizeof(*st));
  st->st_mode = S_IFCHR;
  return 0;
}

[[gnu::used]] int _isatty_r(struct _reent* r, int fd) {
  (void)r;
  (void)fd;
  return 1;
}

[[gnu::used]] int _lseek_r(struct _reent* r, int file, int ptr, int dir) {
  (void)r;
  (void)file;
  (void)ptr;
  (void)dir;
  return 0;
}

// Every read through newlib fails.
[[gnu::used]] int _read_r(struct _reent* r, int file, char* ptr, int len) {
  (void)r;
  (void)file;
  (void)ptr;
  (void)len;
  errno = EINVAL;
  return -1;
}

// ---------------------------------------------------------------------------
// Opening devices by name (_open, _open_r): the UART streams.

}  // extern "C"

namespace {

constexpr char uart_name_prefix[] = "UART";
constexpr size_t uart_name_prefix_length = sizeof(uart_name_prefix) - 1;
constexpr int first_opened_descriptor = 2;  // 0 stays empty, 1 is the console

// The device index that the name's fifth character selects, or -1. The
// character must have bits 4 and 5 set (the digits among others); its low
// four bits 1 to 6 then pick USART1 to USART6.
int uart_index_of(const char* name) {
  if (name == nullptr) return -1;
  if (strncmp(name, uart_name_prefix, uart_name_prefix_length) != 0) return -1;
  const unsigned selector = static_cast<unsigned char>(name[uart_name_prefix_length]);
  if ((selector & 0x30) != 0x30) return -1;
  const int index = static_cast<int>(selector & 0x0F) - 1;
  if (index < 0 || index >= UART_PORT_COUNT) return -1;
  return index;
}

int free_descriptor() {
  for (int file = first_opened_descriptor; file < __max_opened_files__; ++file) {
    if (__files__[file] == nullptr) return file;
  }
  return -1;
}

}  // namespace

extern "C" {

// Everything is checked before anything is allocated or any USART touched:
// a refused name or a full table leaves the heap and the peripherals alone.
[[gnu::used]] int _open(const char* name, int flags, int mode) {
  (void)flags;
  (void)mode;
  const int index = uart_index_of(name);
  if (index < 0) return -1;
  const int file = free_descriptor();
  if (file < 0) {
    printf("Too much files opened\n\r");
    return -1;
  }
  uart_t* uart = static_cast<uart_t*>(malloc(sizeof(uart_t)));
  streamdevice* device = static_cast<streamdevice*>(malloc(sizeof(streamdevice)));
  uartopen(index, uart);  // bare: reset frame, no bit rate, no pins
  uartmkstreamdev(uart, device);
  __files__[file] = device;
  return file;
}

[[gnu::used]] int _open_r(struct _reent* r, const char* name, int flags, int mode) {
  (void)r;
  return _open(name, flags, mode);
}

// ---------------------------------------------------------------------------
// Heap: grows up from the end of the zero-initialised data towards the stack,
// never into the stack's reserve.

extern char _end;             // first address behind .bss: the heap's base
extern char _estack;          // top of the stack
extern char _Min_Stack_Size;  // the linker's stack reserve: its address is the size

constinit char* heap_end = nullptr;  // first address past the heap; 0 until first use

}  // extern "C"

namespace {

inline uintptr_t stack_pointer() {
  uintptr_t sp;
  asm volatile("mov %0, sp" : "=r"(sp));
  return sp;
}

constexpr char collision_message[] = "Heap and stack collision\n";

// The highest heap end: the stack pointer of this moment, or the bottom of
// the stack's reserve below _estack when that is lower, so that the stack
// keeps room to grow into later (an mbropen's sector buffer, say).
inline uintptr_t heap_limit() {
  const uintptr_t reserve_bottom =
      reinterpret_cast<uintptr_t>(&_estack) - reinterpret_cast<uintptr_t>(&_Min_Stack_Size);
  const uintptr_t sp = stack_pointer();
  return sp < reserve_bottom ? sp : reserve_bottom;
}

// Moves the heap end by incr bytes and answers the end from before. A growth
// past the heap's limit does not come back; a shrink below the heap's base
// is refused.
caddr_t move_heap_end(int incr) {
  if (heap_end == nullptr) heap_end = &_end;
  const uintptr_t old_end = reinterpret_cast<uintptr_t>(heap_end);
  const uintptr_t given_back_room = old_end - reinterpret_cast<uintptr_t>(&_end);
  if (incr < 0 && 0u - static_cast<uint32_t>(incr) > given_back_room) {
    errno = ENOMEM;
    return reinterpret_cast<caddr_t>(-1);
  }
  const uintptr_t new_end = old_end + static_cast<uintptr_t>(incr);
  if (new_end > heap_limit()) {
    // Straight to the console, past newlib's buffers: nothing is allocated.
    _write(1, const_cast<char*>(collision_message), sizeof(collision_message) - 1);
    abort();
  }
  heap_end = reinterpret_cast<char*>(new_end);
  return reinterpret_cast<caddr_t>(old_end);
}

}  // namespace

extern "C" {

[[gnu::used]] caddr_t _sbrk(int incr) { return move_heap_end(incr); }

[[gnu::used]] caddr_t _sbrk_r(struct _reent* r, int incr) {
  (void)r;
  return move_heap_end(incr);
}

}  // extern "C"
