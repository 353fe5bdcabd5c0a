// The console buffer through a device that scripts what the system says, on
// every system: reads in any pieces, output written before each wait for
// input, line and block modes, and the first failure of a read or a write
// kept, with nothing read or written after it. Then the same one call at a
// time (CallRetries.h): interrupted calls, descriptors not ready, writes
// that take part or nothing.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "CallRetries.h"
#include "ConsoleBuffer.h"
#include "gtest/gtest.h"

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;

// Each read hands over the next of `reads`: its bytes, or with none the end
// of input, or where `error` is set a failure. A write fails once `written`
// holds `writeRoom` bytes, after taking what fits. The log has a "read"
// for each read, and each write's bytes.
class ScriptedDevice : public DescriptorDevice {
 public:
  struct Read {
    std::string bytes;
    int error = 0;
  };

  long readSome(int fd, char* to, std::size_t size, int& error) override {
    EXPECT_EQ(fd, kInput);
    log.emplace_back("read");
    if (reads.empty()) return 0;
    Read next = reads.front();
    reads.pop_front();
    if (next.error != 0) {
      error = next.error;
      return -1;
    }
    const std::size_t part = std::min(size, next.bytes.size());
    next.bytes.copy(to, part);
    if (part < next.bytes.size()) reads.push_front({next.bytes.substr(part)});
    return static_cast<long>(part);
  }

  bool writeAll(int fd, const char* from, std::size_t size,
                int& error) override {
    EXPECT_EQ(fd, kOutput);
    if (size == 0) return true;
    log.emplace_back(from, size);
    const std::size_t fits =
        written.size() < writeRoom ? writeRoom - written.size() : 0;
    written.append(from, std::min(size, fits));
    if (size > fits) {
      error = ENOSPC;
      return false;
    }
    return true;
  }

  std::deque<Read> reads;
  std::string written;
  std::size_t writeRoom = std::string::npos;
  std::vector<std::string> log;
};

// A buffer over a scripted device, and the streams a program reads and
// writes it with.
struct Console {
  explicit Console(ConsoleBuffer::Output mode)
      : blocks(std::make_unique<ConsoleBuffer::Blocks>()),
        buffer(kInput, kOutput, mode, *blocks, device),
        in(&buffer),
        out(&buffer) {}

  ScriptedDevice device;
  std::unique_ptr<ConsoleBuffer::Blocks> blocks;
  ConsoleBuffer buffer;
  std::istream in;
  std::ostream out;
};

// The same answers in any pieces: what is read of them is the same.
TEST(ConsoleBufferDevice, ReadsTheSameInAnyPieces) {
  const std::string typed = "12 Ann Lee\n7\n";
  for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
    for (std::size_t second = cut; second <= typed.size(); ++second) {
      Console console(ConsoleBuffer::Output::kBlocks);
      for (const std::string& piece :
           {typed.substr(0, cut), typed.substr(cut, second - cut),
            typed.substr(second)}) {
        if (!piece.empty()) console.device.reads.push_back({piece});
      }
      int id = 0;
      std::string name;
      int choice = 0;
      console.in >> id;
      console.in.get();
      std::getline(console.in, name);
      console.in >> choice;
      ASSERT_EQ(id, 12) << "cut at " << cut << " and " << second;
      ASSERT_EQ(name, "Ann Lee") << "cut at " << cut << " and " << second;
      ASSERT_EQ(choice, 7) << "cut at " << cut << " and " << second;
      EXPECT_EQ(console.buffer.readError(), 0);
    }
  }
}

// Output is written out before every read, so a prompt arrives before the
// program waits for its answer; in line mode also as each line ends.
struct Mode {
  const char* label;
  ConsoleBuffer::Output mode;
  std::vector<std::string> log;
};

TEST(ConsoleBufferDevice, WritesBeforeEachReadAndInLineModeEachLine) {
  for (const Mode& row : {
           Mode{"blocks",
                ConsoleBuffer::Output::kBlocks,
                {"Menu\nChoice: ", "read", "Name: ", "read"}},
           Mode{"lines",
                ConsoleBuffer::Output::kLines,
                {"Menu\n", "Choice: ", "read", "Name: ", "read"}},
       }) {
    SCOPED_TRACE(row.label);
    Console console(row.mode);
    console.device.reads = {{"1\n"}, {"Ann\n"}};
    int choice = 0;
    std::string name;
    console.out << "Menu\n";
    console.out << "Choice: ";
    console.in >> choice;
    console.in.get();
    console.out << "Name: ";
    std::getline(console.in, name);
    EXPECT_EQ(console.device.log, row.log);
    EXPECT_EQ(name, "Ann");
  }
}

// In block mode output goes 64 KiB at a time, the rest when flushed.
TEST(ConsoleBufferDevice, WritesBlocksOf64KiB) {
  Console console(ConsoleBuffer::Output::kBlocks);
  const std::string text(65536 * 2 + 100, 'x');
  console.out << text;
  ASSERT_EQ(console.device.log.size(), 2U);
  console.out.flush();
  ASSERT_EQ(console.device.log.size(), 3U);
  EXPECT_EQ(console.device.log[0].size(), 65536U);
  EXPECT_EQ(console.device.log[2].size(), 100U);
  EXPECT_EQ(console.device.written, text);
}

// After the short write before a read, the next block ends where the
// output reaches a multiple of 64 KiB, and the blocks after it are whole.
TEST(ConsoleBufferDevice, BlocksEndOnMultiplesOf64KiBAfterAShortWrite) {
  Console console(ConsoleBuffer::Output::kBlocks);
  console.device.reads = {{"1\n"}};
  console.out << "Choice: ";
  int choice = 0;
  console.in >> choice;
  const std::string text(2 * ConsoleBuffer::kBlockSize, 'x');
  console.out << text;
  console.out.flush();
  std::vector<std::size_t> sizes;
  for (const std::string& entry : console.device.log) {
    sizes.push_back(entry == "read" ? 0 : entry.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{8, 0, 65536 - 8, 65536, 8}));
  EXPECT_EQ(console.device.written, "Choice: " + text);
}

// A write that fails after part: its error is kept, nothing more is
// written, and input then reads as ended, what was read ahead included, so
// the program winds down.
TEST(ConsoleBufferDevice, AFailedWriteIsKeptAndEndsInput) {
  for (const auto mode :
       {ConsoleBuffer::Output::kBlocks, ConsoleBuffer::Output::kLines}) {
    SCOPED_TRACE(mode == ConsoleBuffer::Output::kLines ? "lines" : "blocks");
    Console console(mode);
    console.device.writeRoom = 15;
    console.device.reads = {{"1\n2\n"}, {"3\n"}};
    console.out << "Menu\nChoice: ";
    int choice = 0;
    console.in >> choice;
    EXPECT_EQ(choice, 1);
    console.out << "Listed\n";
    console.out.flush();
    console.out << "more\n";
    console.out.flush();
    console.in >> choice;
    EXPECT_FALSE(console.in);
    EXPECT_EQ(console.device.written, "Menu\nChoice: Li");
    EXPECT_EQ(console.buffer.writeError(), ENOSPC);
    EXPECT_EQ(console.device.reads.size(), 1U) << "read after the failure";
    EXPECT_EQ(console.device.log.back(), "Listed\n");
  }
}

// writeText hands a ConsoleBuffer its text through put, and any other
// buffer through sputn; each is written as its own sputn writes it.
TEST(ConsoleBufferDevice, WriteTextReachesEachKindOfBuffer) {
  Console console(ConsoleBuffer::Output::kLines);
  std::stringbuf other;
  EXPECT_EQ(ConsoleBuffer::of(&console.buffer), &console.buffer);
  EXPECT_EQ(ConsoleBuffer::of(&other), nullptr);
  EXPECT_EQ(ConsoleBuffer::of(nullptr), nullptr);
  for (std::streambuf* buffer : {static_cast<std::streambuf*>(&console.buffer),
                                 static_cast<std::streambuf*>(&other)}) {
    writeText(*buffer, "Menu\nChoice: ");
  }
  EXPECT_EQ(console.device.log, std::vector<std::string>{"Menu\nChoice: "});
  EXPECT_EQ(other.str(), "Menu\nChoice: ");
}

// How output is written, and the insertion whose write fails first.
struct FirstFailure {
  const char* label;
  ConsoleBuffer::Output mode;
  void (*write)(std::ostream&);
  // Whether that insertion reports the failure itself, or only the flush
  // after it, when the write is made.
  bool reportsIt;
};

// The insertion that meets the failure reports it, and from then on every
// way of writing reports failure and writes nothing, though the device
// would now take it.
TEST(ConsoleBufferDevice, AfterAFailedWriteEveryWriteFailsAndNothingIsWritten) {
  for (const FirstFailure& first : {
           FirstFailure{"line piece", ConsoleBuffer::Output::kLines,
                        [](std::ostream& out) { out << "line\n"; }, true},
           FirstFailure{"line end put", ConsoleBuffer::Output::kLines,
                        [](std::ostream& out) { out.put('\n'); }, true},
           FirstFailure{"block piece", ConsoleBuffer::Output::kBlocks,
                        [](std::ostream& out) { out << "line\n"; }, false},
       }) {
    SCOPED_TRACE(first.label);
    Console console(first.mode);
    console.device.writeRoom = 0;
    console.out << "held ";
    first.write(console.out);
    EXPECT_EQ(console.out.bad(), first.reportsIt);
    console.out.flush();
    ASSERT_TRUE(console.out.bad());
    ASSERT_EQ(console.buffer.writeError(), ENOSPC);
    console.device.writeRoom = std::string::npos;
    const std::size_t writes = console.device.log.size();
    for (const auto& [label, write] :
         std::initializer_list<std::pair<const char*, void (*)(std::ostream&)>>{
             {"put", [](std::ostream& to) { to.put('p'); }},
             {"put of a line end", [](std::ostream& to) { to.put('\n'); }},
             {"one-byte write", [](std::ostream& to) { to.write("w", 1); }},
             {"piece", [](std::ostream& to) { to << "piece\n"; }},
             {"flush", [](std::ostream& to) { to.flush(); }},
         }) {
      SCOPED_TRACE(label);
      console.out.clear();
      write(console.out);
      EXPECT_TRUE(console.out.bad());
    }
    EXPECT_EQ(console.buffer.writeError(), ENOSPC);
    EXPECT_EQ(console.device.log.size(), writes);
    EXPECT_EQ(console.device.written, "");
  }
}

// A read that fails: its error is kept, and no read is made after it.
TEST(ConsoleBufferDevice, AFailedReadIsKeptAndNoMoreAreMade) {
  Console console(ConsoleBuffer::Output::kBlocks);
  console.device.reads = {{"1"}, {"", EIO}, {"2\n"}};
  int first = 0;
  console.in >> first;
  EXPECT_EQ(first, 1);
  console.in.clear();
  int second = 0;
  console.in >> second;
  EXPECT_FALSE(console.in);
  EXPECT_EQ(console.buffer.readError(), EIO);
  EXPECT_EQ(console.buffer.writeError(), 0);
  EXPECT_EQ(console.device.reads.size(), 1U);
}

// One system call at a time: each takes the next of `calls`, which moves at
// most `most` bytes (none: the end of input, or a write that takes
// nothing), or fails with `error`; past the script every call moves all it
// is given. A wait fails with `waitError` where that is set.
struct Call {
  std::size_t most = 0;
  int error = 0;
};

class OneCallAtATime : public DescriptorDevice {
 public:
  long readSome(int /*fd*/, char* to, std::size_t size, int& error) override {
    return readRetrying(
        to, size, error,
        [this](char* at, std::size_t count, int& failure) {
          const long part = next(std::min(count, input.size()), failure);
          if (part > 0) {
            input.copy(at, static_cast<std::size_t>(part));
            input.erase(0, static_cast<std::size_t>(part));
          }
          return part;
        },
        [this](int& failure) { return waited(failure); });
  }

  bool writeAll(int /*fd*/, const char* from, std::size_t size,
                int& error) override {
    return writeRetrying(
        from, size, error,
        [this](const char* at, std::size_t count, int& failure) {
          const long part = next(count, failure);
          if (part > 0) written.append(at, static_cast<std::size_t>(part));
          return part;
        },
        [this](int& failure) { return waited(failure); });
  }

  std::string input;
  std::deque<Call> calls;
  int waitError = 0;
  std::string written;
  int made = 0;
  int waits = 0;

 private:
  long next(std::size_t size, int& failure) {
    ++made;
    if (calls.empty()) return static_cast<long>(size);
    const Call call = calls.front();
    calls.pop_front();
    if (call.error != 0) {
      failure = call.error;
      return -1;
    }
    return static_cast<long>(std::min(size, call.most));
  }

  bool waited(int& failure) {
    ++waits;
    if (waitError == 0) return true;
    failure = waitError;
    return false;
  }
};

struct CallScript {
  const char* label;
  std::deque<Call> calls;
  int waitError;
  // What the buffer then holds: the error kept, or 0, and the calls and
  // waits made.
  int error;
  int made;
  int waits;
};

constexpr Call kInterrupted{0, EINTR};
constexpr Call kNotReady{0, EAGAIN};

// A session's answers read through the calls: interrupted and not-ready
// calls are made again, a wait first where the call would block, and what
// arrives a byte at a time reads as the whole; a failure of the call or of
// the wait is kept.
TEST(OneCallAtATime, ReadsWholeThroughWhatTheCallsSay) {
  for (const CallScript& row : {
           CallScript{"whole", {}, 0, 0, 1, 0},
           CallScript{"interrupted", {kInterrupted, kInterrupted}, 0, 0, 3, 0},
           CallScript{"not ready", {kNotReady}, 0, 0, 2, 1},
           CallScript{"a byte a call", {{1}, kInterrupted, {1}}, 0, 0, 3, 0},
           CallScript{"failing", {{0, EIO}}, 0, EIO, 1, 0},
           CallScript{"wait failing", {kNotReady}, EINVAL, EINVAL, 1, 1},
       }) {
    SCOPED_TRACE(row.label);
    auto blocks = std::make_unique<ConsoleBuffer::Blocks>();
    OneCallAtATime device;
    device.input = "7\n";
    device.calls = row.calls;
    device.waitError = row.waitError;
    ConsoleBuffer buffer(kInput, kOutput, ConsoleBuffer::Output::kBlocks,
                         *blocks, device);
    std::istream in(&buffer);
    int choice = 0;
    in >> choice;
    EXPECT_EQ(choice, row.error == 0 ? 7 : 0);
    EXPECT_EQ(buffer.readError(), row.error);
    EXPECT_EQ(device.made, row.made);
    EXPECT_EQ(device.waits, row.waits);
  }
}

// A block written through the calls: each call that takes part is
// followed by one for the rest, interrupted and not-ready calls are made
// again, and a call that fails, or takes nothing, ends the writing with its
// error, or EIO, what went before it kept.
TEST(OneCallAtATime, WritesWholeThroughWhatTheCallsSay) {
  const std::string text = "Menu\nChoice: ";
  for (const CallScript& row : {
           CallScript{"whole", {}, 0, 0, 1, 0},
           CallScript{"in parts", {{4}, {1}, {3}}, 0, 0, 4, 0},
           CallScript{"interrupted", {{5}, kInterrupted}, 0, 0, 3, 0},
           CallScript{"not ready", {kNotReady, {2}, kNotReady}, 0, 0, 4, 2},
           CallScript{
               "failing after part", {{5}, {0, ENOSPC}}, 0, ENOSPC, 2, 0},
           CallScript{"taking nothing", {{5}, {0}}, 0, EIO, 2, 0},
           CallScript{"wait failing", {{5}, kNotReady}, EBADF, EBADF, 2, 1},
       }) {
    SCOPED_TRACE(row.label);
    auto blocks = std::make_unique<ConsoleBuffer::Blocks>();
    OneCallAtATime device;
    device.calls = row.calls;
    device.waitError = row.waitError;
    ConsoleBuffer buffer(kInput, kOutput, ConsoleBuffer::Output::kBlocks,
                         *blocks, device);
    std::ostream out(&buffer);
    out << text << std::flush;
    EXPECT_EQ(buffer.writeError(), row.error);
    EXPECT_EQ(device.written, row.error == 0 ? text : text.substr(0, 5));
    EXPECT_EQ(device.made, row.made);
    EXPECT_EQ(device.waits, row.waits);
  }
}

}  // namespace
