#ifndef RANDOM_BYTES_H_
#define RANDOM_BYTES_H_

#include <cstddef>

// The POSIX system's random source, as SystemCalls::randomBytes draws from
// it: fills `size` bytes at `to`, opening no file, or returns false. Each
// kind of system has a file of its own, chosen by the build.
bool drawRandomBytes(unsigned char* to, std::size_t size);

#endif  // RANDOM_BYTES_H_
