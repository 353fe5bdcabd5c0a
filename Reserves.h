#ifndef RESERVES_H_
#define RESERVES_H_

// What a run needs from the system whatever its limits, taken before the
// first prompt: the stack that the deepest call will use, and memory and
// address space held back so that std::bad_alloc can still be raised once
// memory is gone. The C++ runtime allocates to throw, and the emergency
// pool it keeps for that is itself refused at start under a tight limit.
class Reserves {
 public:
  // Takes the reserves and makes operator new give up the memory ones just
  // before it throws std::bad_alloc. If either cannot be had, writes
  // "vehicle-register: not enough memory to start" to standard error and
  // returns false, or for the stack exits with status 1.
  [[nodiscard]] static bool takeAtStart();

  // Takes the memory reserves again once they have been given up, if the
  // system allows; without them the program goes on as before.
  static void renew();
};

#endif  // RESERVES_H_
