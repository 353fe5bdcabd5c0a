// The console buffer through a device that scripts what the system says, on
// every system: reads in any pieces, output written before each wait for
// input, line and block modes, and the first failure of a read or a write
// kept, with nothing read or written after it.

#include <cerrno>
#include <cstddef>
#include <deque>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ConsoleBuffer.h"
#include "gtest/gtest.h"

namespace {

constexpr int kInput = 0;
constexpr int kOutput = 1;

// Each read hands over the next of `reads`: its bytes, or with none the end
// of input, or where `error` is set a failure. A write fails once `written`
// holds `writeRoom` bytes, after taking what fits. The log has a "read"
// for each read, and each write's bytes.
class ScriptedDevice : public ConsoleBuffer::Device {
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

// A write that fails after part: its error is kept, nothing more is
// written, and input then reads as ended, what was read ahead included, so
// the program winds down.
TEST(ConsoleBufferDevice, AFailedWriteIsKeptAndEndsInput) {
  for (const auto mode :
       {ConsoleBuffer::Output::kBlocks, ConsoleBuffer::Output::kLines}) {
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

}  // namespace
