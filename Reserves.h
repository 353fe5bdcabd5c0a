#ifndef RESERVES_H_
#define RESERVES_H_

#include "SystemCalls.h"

// What a run needs from the system whatever its limits, made sure of before
// the first prompt: the stack that the deepest call will use, and room to
// spare for the memory it writes. The C++ runtime keeps its own store for
// raising std::bad_alloc once memory is gone, taken before main; a start so
// close to a limit that the room is not there may have been refused that
// store, and would end on the first refusal instead of refusing cleanly.
class Reserves {
 public:
  // Grows the stack and tries the room, through `system`. If either cannot
  // be had, writes "vehicle-register: not enough memory to start" to
  // standard error and returns false.
  [[nodiscard]] static bool takeAtStart(SystemCalls& system);
};

#endif  // RESERVES_H_
