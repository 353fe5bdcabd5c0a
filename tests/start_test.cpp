// The program's start against a system of the test's own, which fails what
// the start asks of it: the stack guard and the room (Reserves), and the
// random source the hash words are drawn from. Linked without the system's
// own side, on every system.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "Reserves.h"
#include "SystemCalls.h"
#include "TabulationHash.h"
#include "gtest/gtest.h"

namespace {

// A system that does what the test scripts: a stack whose growth faults, a
// refusal of room, and a random source that works, fails, or lies. It logs
// what it was asked for.
class ScriptedSystem : public SystemCalls {
 public:
  enum class Source {
    kWorks,
    kFails,
    // Success claimed, nothing written.
    kClaimsWhatItDidNotWrite,
    // The same bytes at every call, which anyone can know.
    kGivesTheSameEveryTime,
  };

  bool standardOutputWantsLines() override { return false; }
  void prepare(int /*input*/, int /*output*/) override {}
  long readSome(int /*fd*/, char* /*to*/, std::size_t /*size*/,
                int& /*error*/) override {
    return 0;
  }
  bool writeAll(int /*fd*/, const char* /*from*/, std::size_t /*size*/,
                int& /*error*/) override {
    return true;
  }

  bool randomBytes(void* to, std::size_t size) override {
    ++draws;
    auto* at = static_cast<unsigned char*>(to);
    switch (source) {
      case Source::kWorks:
        for (std::size_t i = 0; i < size; ++i) {
          state = state * 6364136223846793005ULL + 1442695040888963407ULL;
          at[i] = static_cast<unsigned char>(state >> 56);
        }
        return true;
      case Source::kFails:
        return false;
      case Source::kClaimsWhatItDidNotWrite:
        return true;
      case Source::kGivesTheSameEveryTime:
        std::memset(to, 0x5A, size);
        return true;
    }
    return false;
  }

  void* takeRoom(std::size_t size) override {
    roomAsked = size;
    return roomRefused ? nullptr : &room;
  }
  void giveBackRoom(void* given, std::size_t size) override {
    EXPECT_EQ(given, &room);
    EXPECT_EQ(size, roomAsked);
    roomGivenBack = true;
  }

  // A stack that faults ends `grow` before it returns.
  bool growStack(void (*grow)()) override {
    if (stackFaults) return false;
    grow();
    grown = true;
    return true;
  }

  Source source = Source::kWorks;
  std::uint64_t state = 1;
  int draws = 0;
  bool stackFaults = false;
  bool grown = false;
  bool roomRefused = false;
  char room = 0;
  std::size_t roomAsked = 0;
  bool roomGivenBack = false;
};

struct StartCase {
  const char* label;
  bool stackFaults;
  bool roomRefused;
  // What the start then gives, and writes to standard error.
  bool started;
  const char* said;
};

// The start takes the stack, then tries the room and gives it back; if
// either cannot be had it says so and the program ends with status 1.
TEST(Start, TakesTheReservesOrSaysItCannotStart) {
  for (const StartCase& row : {
           StartCase{"all there", false, false, true, ""},
           StartCase{"stack faulting", true, false, false,
                     "vehicle-register: not enough memory to start\n"},
           StartCase{"room refused", false, true, false,
                     "vehicle-register: not enough memory to start\n"},
       }) {
    SCOPED_TRACE(row.label);
    ScriptedSystem system;
    system.stackFaults = row.stackFaults;
    system.roomRefused = row.roomRefused;
    testing::internal::CaptureStderr();
    const bool started = Reserves::takeAtStart(system);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.said);
    EXPECT_EQ(started, row.started);
    EXPECT_EQ(system.grown, !row.stackFaults);
    // Room worth the name: more than the runtime's store for raising
    // std::bad_alloc, some 70 KiB.
    if (!row.stackFaults) {
      EXPECT_GE(system.roomAsked, std::size_t{1} << 20);
    }
    EXPECT_EQ(system.roomGivenBack, row.started);
  }
}

bool anyWordOf(const TabulationHash& hash, std::uint64_t word) {
  return std::ranges::any_of(hash.words(), [word](const auto& table) {
    return std::ranges::find(table, word) != table.end();
  });
}

// However the source fails or lies, the words are neither constant nor
// known: no word is what the source gave or left, and no two draws, a
// redraw included, give the same words. A redraw draws from the same
// system.
TEST(Start, HashWordsNeitherConstantNorKnownWhateverTheSource) {
  using Source = ScriptedSystem::Source;
  for (const auto& [label, source] : {
           std::pair{"works", Source::kWorks},
           std::pair{"fails", Source::kFails},
           std::pair{"claims what it did not write",
                     Source::kClaimsWhatItDidNotWrite},
           std::pair{"gives the same every time",
                     Source::kGivesTheSameEveryTime},
       }) {
    SCOPED_TRACE(label);
    ScriptedSystem system;
    system.source = source;
    const TabulationHash first = TabulationHash::random(system);
    const TabulationHash second = TabulationHash::random(system);
    TabulationHash redrawn = first;
    redrawn.redraw();
    EXPECT_EQ(system.draws, 3);
    for (const TabulationHash* hash :
         std::initializer_list<const TabulationHash*>{&first, &second,
                                                      &redrawn}) {
      EXPECT_FALSE(anyWordOf(*hash, 0));
      EXPECT_FALSE(anyWordOf(*hash, 0x5A5A5A5A5A5A5A5AULL));
    }
    EXPECT_NE(first.words(), second.words());
    EXPECT_NE(first.words(), redrawn.words());
  }
}

}  // namespace
