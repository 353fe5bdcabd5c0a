#ifndef SYSTEM_CALLS_H_
#define SYSTEM_CALLS_H_

#include <cstddef>

// Reading and writing descriptors: the part of the system that a console
// buffer reads and writes through, and that a test scripts in its place.
// Descriptors are the C runtime's: 0 standard input, 1 output.
class DescriptorDevice {
 public:
  virtual ~DescriptorDevice() = default;

  // Reads at most `size` bytes, once some have arrived: the count read, or 0
  // at the end of input, or -1 with the system's errno in `error`.
  // Interrupted calls are made again, and a descriptor left in non-blocking
  // mode is waited on.
  virtual long readSome(int fd, char* to, std::size_t size, int& error) = 0;

  // Writes all `size` bytes, each line end as the system writes it (on
  // Windows CRLF), in one call where the system takes them at once. False,
  // with the system's errno in `error`, if a write fails; a pipe whose
  // reader has gone is EPIPE everywhere.
  virtual bool writeAll(int fd, const char* from, std::size_t size,
                        int& error) = 0;
};

// What the program asks of the system, with the same contract everywhere.
// The system the program runs on is native(): SystemCalls-posix.cpp for
// POSIX systems, SystemCalls-windows.cpp for Windows. main obtains it once,
// readies it once and hands it to what needs it; a test hands in a system
// of its own that scripts what the system says.
class SystemCalls : public DescriptorDevice {
 public:
  // The system the program runs on, one for the process.
  static SystemCalls& native();

  // Whether standard output goes to a console, which should see each line as
  // it ends: a terminal on POSIX (or on glibc, a standard output set to
  // buffer lines, as `stdbuf -oL` sets it); on Windows a console, not merely
  // any character device.
  virtual bool standardOutputWantsLines() = 0;

  // Readies the descriptors for reading and writing with readSome and
  // writeAll; it sets what holds for the whole process, so it is called once.
  // On POSIX, a write past the file-size limit fails (EFBIG) instead of
  // ending the program by SIGXFSZ. On Windows, a CR LF read is handed over as
  // LF, and every other byte of a file or a pipe as it is; a console is read
  // and written in UTF-16, the program's side of it UTF-8, and Ctrl-Z then
  // Enter ends its input. Output is written in binary mode, as writeAll makes
  // each line end CRLF itself.
  virtual void prepare(int input, int output) = 0;

  // Fills `size` bytes from the system's random source, opening no file.
  // False if the system has none, or it fails or says it gave more than it
  // was asked for, or nothing.
  virtual bool randomBytes(void* to, std::size_t size) = 0;

  // Takes `size` bytes of room that the program could write, none of it
  // touched, counted against every limit the system sets on the memory a
  // program writes (on POSIX the address space and the data limit). Null if
  // the system refuses.
  virtual void* takeRoom(std::size_t size) = 0;

  // Gives back what takeRoom took, `size` bytes at `room`.
  virtual void giveBackRoom(void* room, std::size_t size) = 0;

  // Calls `grow`, which uses as much stack as the program will need, so that
  // later calls cannot find the stack unable to grow. False if the stack
  // could not grow that far, where the system lets a program answer a fault
  // of its stack; elsewhere the fault ends the program as the system ends it.
  virtual bool growStack(void (*grow)()) = 0;
};

#endif  // SYSTEM_CALLS_H_
