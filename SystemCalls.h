#ifndef SYSTEM_CALLS_H_
#define SYSTEM_CALLS_H_

#include <cstddef>

// What the program asks of the system, with the same contract everywhere:
// SystemCalls-posix.cpp for POSIX systems, SystemCalls-windows.cpp for
// Windows. Descriptors are the C runtime's: 0 standard input, 1 output.
namespace system_calls {

// Whether standard output goes to a console, which should see each line as
// it ends: a terminal on POSIX (or on glibc, a standard output set to
// buffer lines, as `stdbuf -oL` sets it); on Windows a console, not merely
// any character device.
bool standardOutputWantsLines();

// Readies the descriptors for reading and writing with the two calls
// below. On POSIX, a write past the file-size limit fails (EFBIG) instead
// of ending the program by SIGXFSZ. On Windows, a CR LF read is handed over as
// LF, and every other byte of a file or a pipe as it is; a console is read and
// written in UTF-16, the program's side of it UTF-8, and Ctrl-Z then Enter ends
// its input. Output is written in binary mode, as writeAll makes each line end
// CRLF itself.
void prepare(int input, int output);

// Reads at most `size` bytes, once some have arrived: the count read, or 0
// at the end of input, or -1 with the system's errno in `error`.
// Interrupted calls are made again, and a descriptor left in non-blocking
// mode is waited on.
long readSome(int fd, char* to, std::size_t size, int& error);

// Writes all `size` bytes, each line end as the system writes it (on
// Windows CRLF), in one call where the system takes them at once. False,
// with the system's errno in `error`, if a write fails; a pipe whose
// reader has gone is EPIPE everywhere.
bool writeAll(int fd, const char* from, std::size_t size, int& error);

// Fills `size` bytes from the system's random source, opening no file.
// False if the system has none.
bool randomBytes(void* to, std::size_t size);

// Reserves `size` bytes of address space that hold no memory and can be
// neither read nor written. Null if the system refuses.
void* reserveAddressSpace(std::size_t size);

// Releases what reserveAddressSpace reserved, `size` bytes at `reserved`.
void releaseAddressSpace(void* reserved, std::size_t size);

// Calls `grow`, which uses as much stack as the program will need, so that
// later calls cannot find the stack unable to grow. Where the system lets a
// program answer a fault of its stack, one there writes `message` to
// standard error and ends the program with status 1.
void growStack(void (*grow)(), const char* message);

}  // namespace system_calls

#endif  // SYSTEM_CALLS_H_
