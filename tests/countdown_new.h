#ifndef TESTS_COUNTDOWN_NEW_H_
#define TESTS_COUNTDOWN_NEW_H_

#include <cstddef>

// The test program's operator new fails once this many allocations from
// now, then counts again from -1, which fails none.
extern long allocationsBeforeFailure;

// The bytes that operator new has handed out and delete not yet taken back,
// as asked for, without the allocator's own.
std::size_t bytesInUse();

#endif  // TESTS_COUNTDOWN_NEW_H_
