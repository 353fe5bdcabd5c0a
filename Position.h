#ifndef POSITION_H_
#define POSITION_H_

#include <cstdint>

// Where a value lies in a slab (Slab.h): a 32-bit number, which those who
// keep values apart from the slab (the key index, the registry's links) hold
// in place of a pointer of twice the room.
using Position = std::uint32_t;
// The position that no value has.
inline constexpr Position kNoPosition = UINT32_MAX;

#endif  // POSITION_H_
