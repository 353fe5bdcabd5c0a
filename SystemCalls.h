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
  // Interrupted calls are made again. On POSIX a descriptor left in
  // non-blocking mode is waited on; on Windows an empty pipe in PIPE_NOWAIT
  // mode fails the read at once.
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
// POSIX systems, SystemCalls-windows.cpp for Windows. The program obtains it
// before main (Main.cpp); main readies it once and hands it to what needs
// it; a test hands in a system of its own that scripts what the system says.
class SystemCalls : public DescriptorDevice {
 public:
  // The system the program runs on, one for the process.
  static SystemCalls& native();

  // Whether standard output should be handed each line as it ends rather
  // than a block at a time; each system's source says what it counts so.
  virtual bool standardOutputWantsLines() = 0;

  // Readies `input` and `output` for readSome and writeAll, with what holds
  // for the whole process, so it is called once; each system's source says
  // what it sets.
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
