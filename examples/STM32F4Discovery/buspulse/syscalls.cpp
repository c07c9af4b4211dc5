// buspulse's own system layer: the stubs newlib names, none of which reaches
// a device. Output is thrown away, input is always at its end, opening and
// closing fail. buspulse itself calls none of them.
#include <stdint.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/times.h>

// The system layer's global error number, defined by newlib (not the
// calling context's, which newlib's header names errno).
extern "C" int errno;

namespace {
// errno values of newlib's errno.h, named here because that header
// replaces errno by the context's error number.
constexpr int kEnoent = 2;
constexpr int kEchild = 10;
constexpr int kEagain = 11;
constexpr int kEnomem = 12;
constexpr int kEinval = 22;
constexpr int kEmlink = 31;
}  // namespace

// The heap's end: null until the first _sbrk, then the next free byte.
// Private to _sbrk, but under its plain name for the debugger.
static char* heap_end asm("heap_end");

extern "C" {

extern char _end;  // end of the zero-initialised data: the heap's base

char* __env[1] = {nullptr};
char** environ = __env;

void _exit(int status) {
  (void)status;
  for (;;) {
  }
}

int _close(int file) {
  (void)file;
  return -1;
}

int _write(int file, char* ptr, int len) {
  (void)file;
  (void)ptr;
  return len;
}

int _execve(char* name, char** argv, char** env) {
  (void)name;
  (void)argv;
  (void)env;
  errno = kEnomem;
  return -1;
}

int _fork(void) {
  errno = kEagain;
  return -1;
}

int _fstat(int file, struct stat* st) {
  (void)file;
  st->st_mode = S_IFCHR;
  return 0;
}

int _getpid(void) { return 1; }

int _isatty(int file) {
  (void)file;
  return 1;
}

int _kill(int pid, int sig) {
  (void)pid;
  (void)sig;
  errno = kEinval;
  return -1;
}

int _link(char* old_path, char* new_path) {
  (void)old_path;
  (void)new_path;
  errno = kEmlink;
  return -1;
}

int _lseek(int file, int offset, int origin) {
  (void)file;
  (void)offset;
  (void)origin;
  return 0;
}

int _open(const char* path, int flags, int mode) {
  (void)path;
  (void)flags;
  (void)mode;
  return -1;
}

int _read(int file, char* ptr, int len) {
  (void)file;
  (void)ptr;
  (void)len;
  return 0;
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

int _stat(const char* path, struct stat* st) {
  (void)path;
  st->st_mode = S_IFCHR;
  return 0;
}

int _times(struct tms* buf) {
  (void)buf;
  return -1;
}

int _unlink(char* name) {
  (void)name;
  errno = kEnoent;
  return -1;
}

int _wait(int* status) {
  (void)status;
  errno = kEchild;
  return -1;
}

}  // extern "C"
