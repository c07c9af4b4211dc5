// Test-only: keeps newlib's output, allocation and signal entries in the
// image, and hands tests the standard streams, so that tests call them on
// the board as a program would.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" {

using newlib_entry = void (*)();

// Referenced, hence linked: nothing else in the image need call them.
extern const newlib_entry rec_newlib_entries[];
const newlib_entry rec_newlib_entries[] = {
    reinterpret_cast<newlib_entry>(printf), reinterpret_cast<newlib_entry>(puts),
    reinterpret_cast<newlib_entry>(fputs),  reinterpret_cast<newlib_entry>(fflush),
    reinterpret_cast<newlib_entry>(malloc), reinterpret_cast<newlib_entry>(free),
    reinterpret_cast<newlib_entry>(raise),  reinterpret_cast<newlib_entry>(abort),
};

FILE* rec_stdout(void) { return stdout; }
FILE* rec_stderr(void) { return stderr; }

// Standard output's buffer as newlib set it up: where, how large, whether
// line-buffered, and how many bytes wait in it unwritten.
void* rec_stdout_buffer(void) { return stdout->_bf._base; }
int rec_stdout_buffer_size(void) { return stdout->_bf._size; }
int rec_stdout_line_buffered(void) { return (stdout->_flags & __SLBF) != 0; }
int rec_stdout_pending(void) { return stdout->_bf._base == nullptr ? 0 : stdout->_p - stdout->_bf._base; }

}  // extern "C"
