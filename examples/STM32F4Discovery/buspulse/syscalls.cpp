// buspulse's own system layer: the stubs newlib names, none of which reaches
// a device. Output is thrown away, input is always at its end, opening and
// closing fail. buspulse itself calls none of them.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/times.h>

// The system layer's global error number, defined by newlib (not the
// calling context's, which newlib's header names errno).
#undef errno
extern "C" int errno;

// The heap's end: null until the first _sbrk, then the next free byte.
// Private to _sbrk, but under its plain name for the debugger.
static char* heap_end asm("heap_end");

extern "C" {

extern char _end;  // end of the zero-initialised data: the heap's base

// The stubs that answer as in every other image.
#include "fixed_stubs.inc"

int _close(int file) {
  (void)file;
  return -1;
}

int _write(int file, char* ptr, int len) {
  (void)file;
  (void)ptr;
  return len;
}

int _open(const char* path, int flags, int mode) {
  (void)path;
  (void)flags;
  (void)mode;
  return -1;
}

// Moves the heap's end by `incr` bytes and returns the old end. A heap that
// would pass the stack pointer ends the program, silently.
char* _sbrk(int incr) {
  if (heap_end == nullptr) heap_end = &_end;
  char* const previous_end = heap_end;
  char* const new_end = previous_end + incr;
  char* stack_pointer;
  __asm volatile("mov %0, sp" : "=r"(stack_pointer));
  if (reinterpret_cast<uintptr_t>(new_end) > reinterpret_cast<uintptr_t>(stack_pointer)) abort();
  heap_end = new_end;
  return previous_end;
}

}  // extern "C"
