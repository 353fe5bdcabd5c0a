#ifndef TESTS_COUNTDOWN_NEW_H_
#define TESTS_COUNTDOWN_NEW_H_

// The test program's operator new fails once this many allocations from
// now, then counts again from -1, which fails none.
extern long allocationsBeforeFailure;

#endif  // TESTS_COUNTDOWN_NEW_H_
