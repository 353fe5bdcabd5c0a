// The Windows side of the system calls, where its contract meets Windows:
// the errors it names, line ends written through its scratch block, and
// the console's input and output through stand-ins for ReadConsoleW and
// WriteConsoleW.

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "SystemCalls.h"
#include "WindowsConsole.h"
#include "gtest/gtest.h"
#include "row_label.h"

namespace {

// A file of the test's own, removed when the test ends.
class TempFile {
 public:
  TempFile() : path_(std::tmpnam(nullptr)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { (void)std::remove(path_.c_str()); }

  const std::string& path() const { return path_; }

  std::string read() const {
    std::string text;
    if (std::FILE* file = std::fopen(path_.c_str(), "rb")) {
      for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        text += static_cast<char>(c);
      }
      (void)std::fclose(file);
    }
    return text;
  }

 private:
  std::string path_;
};

// A block of line ends alone takes twice its size once each is CR LF, more
// than the scratch block holds: it goes out in rounds, every one whole.
TEST(WriteAll, LineEndsBeyondTheScratchGoOutWhole) {
  const TempFile file;
  const int fd =
      _open(file.path().c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
            _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  const std::string lineEnds(100000, '\n');
  int error = 0;
  EXPECT_TRUE(SystemCalls::native().writeAll(fd, lineEnds.data(),
                                             lineEnds.size(), error));
  (void)_close(fd);
  std::string expected;
  for (std::size_t i = 0; i < lineEnds.size(); ++i) expected += "\r\n";
  EXPECT_TRUE(file.read() == expected) << file.read().size() << " bytes";
}

// How a write is made to fail, and the errno it must end with.
struct WriteFault {
  const char* label;
  int (*open)(const std::string& path);
  int error;
};

void PrintTo(const WriteFault& row, std::ostream* out) { *out << row.label; }

class WriteFaultTest : public testing::TestWithParam<WriteFault> {};

// A write that Windows refuses ends with the errno of its reason, at once.
TEST_P(WriteFaultTest, EndsWithTheErrorOfItsReason) {
  const TempFile file;
  {
    std::FILE* made = std::fopen(file.path().c_str(), "wb");
    (void)std::fclose(made);
  }
  const int fd = GetParam().open(file.path());
  ASSERT_GE(fd, 0);
  int error = 0;
  EXPECT_FALSE(SystemCalls::native().writeAll(fd, "x\n", 2, error));
  EXPECT_EQ(error, GetParam().error);
  (void)_close(fd);
}

int openReadOnly(const std::string& path) {
  return _open(path.c_str(), _O_RDONLY | _O_BINARY);
}

// The descriptor stays open, its handle closed beneath it.
int openWithHandleClosed(const std::string& path) {
  const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
  if (fd >= 0) {
    (void)CloseHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
  }
  return fd;
}

// A pipe whose reading end is gone.
int pipeReaderGone(const std::string& /*path*/) {
  int ends[2] = {-1, -1};
  if (_pipe(ends, 4096, _O_BINARY) != 0) return -1;
  (void)_close(ends[0]);
  return ends[1];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WriteFaultTest,
    testing::Values(WriteFault{"ReadOnlyFile", openReadOnly, EACCES},
                    WriteFault{"HandleClosed", openWithHandleClosed, EBADF},
                    WriteFault{"PipeReaderGone", pipeReaderGone, EPIPE}),
    RowLabel());

// Opens a pipe into `ends` with its end `which` (0 reading, 1 writing) in
// PIPE_NOWAIT mode.
void openPipeNotWaiting(int (&ends)[2], int which) {
  ASSERT_EQ(_pipe(ends, 4096, _O_BINARY), 0);
  DWORD mode = PIPE_NOWAIT;
  ASSERT_NE(SetNamedPipeHandleState(
                reinterpret_cast<HANDLE>(_get_osfhandle(ends[which])), &mode,
                nullptr, nullptr),
            0);
}

// What `call` returns. A call still running after 120 s is the fault the rows
// that use this look for: it fails, saying `what`, and ends the process,
// which would otherwise wait for the call for ever.
template <typename Call>
auto withinTwoMinutes(const char* what, Call call) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
    ADD_FAILURE() << what << " after 120 s";
    std::_Exit(1);
  }
  return result.get();
}

// A pipe in non-blocking mode takes nothing once full, and says it wrote 0
// bytes: the write ends with an error instead of trying for ever.
TEST(WriteAll, AWriteThatTakesNothingEndsWithAnError) {
  int ends[2] = {-1, -1};
  ASSERT_NO_FATAL_FAILURE(openPipeNotWaiting(ends, 1));
  const std::string block(1 << 20, 'x');
  const auto [all, error] = withinTwoMinutes("the write is still trying", [&] {
    int failure = 0;
    const bool whole = SystemCalls::native().writeAll(ends[1], block.data(),
                                                      block.size(), failure);
    return std::pair(whole, failure);
  });
  EXPECT_FALSE(all);
  EXPECT_EQ(error, EIO);
  (void)_close(ends[0]);
  (void)_close(ends[1]);
}

// A pipe in non-blocking mode with nothing in it fails a read at once:
// the read ends with an error instead of waiting, or passing for the end
// of input.
TEST(ReadSome, AnEmptyPipeInNonBlockingModeFailsTheReadAtOnce) {
  int ends[2] = {-1, -1};
  ASSERT_NO_FATAL_FAILURE(openPipeNotWaiting(ends, 0));
  const auto [got, error] = withinTwoMinutes("the read is still waiting", [&] {
    std::array<char, 16> block;
    int failure = 0;
    const long count =
        SystemCalls::native().readSome(ends[0], block.data(), 16, failure);
    return std::pair(count, failure);
  });
  EXPECT_EQ(got, -1);
  EXPECT_NE(error, 0);
  (void)_close(ends[0]);
  (void)_close(ends[1]);
}

// What each read of the stand-in console gives: its units, with the last
// error it leaves (a read Ctrl-C cut short leaves ERROR_OPERATION_ABORTED),
// or a failure with that error. A read takes what fits and leaves the rest
// for the next; past the script, a read gives nothing, and a reader that
// reads on after that many times meets a failure.
struct ConsoleRead {
  std::wstring units;
  DWORD lastError = ERROR_SUCCESS;
  bool fails = false;
};

std::deque<ConsoleRead> consoleScript;
int consoleReads = 0;
int pastTheScript = 0;

bool scriptedConsole(ConsoleHandle /*handle*/, wchar_t* to, unsigned long most,
                     unsigned long* got) {
  ++consoleReads;
  *got = 0;
  if (consoleScript.empty()) {
    if (++pastTheScript < 10) return true;
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  ConsoleRead next = consoleScript.front();
  consoleScript.pop_front();
  if (next.fails) {
    SetLastError(next.lastError);
    return false;
  }
  const std::size_t part = std::min<std::size_t>(most, next.units.size());
  std::copy_n(next.units.begin(), part, to);
  if (part < next.units.size()) {
    consoleScript.push_front({next.units.substr(part), next.lastError});
  } else if (next.lastError != ERROR_SUCCESS) {
    SetLastError(next.lastError);
  }
  *got = static_cast<unsigned long>(part);
  return true;
}

struct ConsoleSession {
  const char* label;
  std::deque<ConsoleRead> reads;
  // What the reader hands over until it gives 0 or -1, the errno it then
  // gives, and how many reads of the console it made.
  std::string text;
  int error;
  int made;
};

void PrintTo(const ConsoleSession& row, std::ostream* out) {
  *out << row.label;
}

class ConsoleReaderTest : public testing::TestWithParam<ConsoleSession> {};

// The console's input as the program reads it: each line's CR LF as LF,
// also where the CR ends one read and the LF begins the next, a surrogate
// pair whole across two reads, and the input ended by a Ctrl-Z, by a read
// that gives nothing, or by a read that fails; a read Ctrl-C cut short,
// with Ctrl-C ignored, is made again.
TEST_P(ConsoleReaderTest, HandsOverWhatWasTyped) {
  const ConsoleSession& row = GetParam();
  consoleScript = row.reads;
  consoleReads = 0;
  pastTheScript = 0;
  ConsoleReader reader(nullptr, scriptedConsole);
  std::string text;
  int error = 0;
  std::array<char, 100> block;
  long got = 0;
  while ((got = reader.read(block.data(), block.size(), error)) > 0) {
    text.append(block.data(), static_cast<std::size_t>(got));
  }
  EXPECT_EQ(text, row.text);
  EXPECT_EQ(got, row.error == 0 ? 0 : -1);
  EXPECT_EQ(error, row.error);
  EXPECT_EQ(consoleReads, row.made);
}

const std::wstring kFilled(8191, L'a');

INSTANTIATE_TEST_SUITE_P(
    Sessions, ConsoleReaderTest,
    testing::Values(
        ConsoleSession{"Lines", {{L"12 Ann\r\n7\r\n"}}, "12 Ann\n7\n", 0, 2},
        ConsoleSession{"CrEndsARead",
                       {{kFilled + L"\r"}, {L"\n"}},
                       std::string(8191, 'a') + "\n",
                       0,
                       3},
        ConsoleSession{"SurrogatePairAcrossReads",
                       {{L"ab\xD83D"}, {L"\xDE00\r\n"}},
                       "ab\U0001F600\n",
                       0,
                       3},
        ConsoleSession{
            "CtrlZEndsIt", {{L"ab\x1a\r\n"}, {L"cd\r\n"}}, "ab", 0, 1},
        ConsoleSession{
            "AnEmptyReadEndsIt", {{L"7\r\n"}, {L""}, {L"8\r\n"}}, "7\n", 0, 2},
        ConsoleSession{"AFailedRead",
                       {{L"7\r\n"}, {L"", ERROR_INVALID_HANDLE, true}},
                       "7\n",
                       EBADF,
                       2},
        ConsoleSession{"CtrlCIgnored",
                       {{L"", ERROR_OPERATION_ABORTED}, {L"7\r\n"}},
                       "7\n",
                       0,
                       3}),
    RowLabel());

// What each write to the stand-in console does: it takes at most `most`
// of the units it is given, or fails with `failure` where that is set. Past
// the script, a write takes all it is given.
struct ConsoleWrite {
  unsigned long most = ULONG_MAX;
  DWORD failure = ERROR_SUCCESS;
};

std::deque<ConsoleWrite> writeScript;
std::wstring shownOnConsole;
int consoleWrites = 0;

bool scriptedConsoleWrite(ConsoleHandle /*handle*/, const wchar_t* from,
                          unsigned long count, unsigned long* wrote) {
  ++consoleWrites;
  *wrote = 0;
  ConsoleWrite next;
  if (!writeScript.empty()) {
    next = writeScript.front();
    writeScript.pop_front();
  }
  if (next.failure != ERROR_SUCCESS) {
    SetLastError(next.failure);
    return false;
  }
  *wrote = std::min(count, next.most);
  shownOnConsole.append(from, *wrote);
  return true;
}

struct WriterSession {
  const char* label;
  // The program's writes, one after another, and what the console does.
  std::vector<std::string> writes;
  std::deque<ConsoleWrite> script;
  // What the console shows, the errno of the write that fails (0 if none
  // does), and how many writes to the console were made.
  std::wstring shown;
  int error;
  int made;
};

void PrintTo(const WriterSession& row, std::ostream* out) { *out << row.label; }

class ConsoleWriterTest : public testing::TestWithParam<WriterSession> {};

// The program's output as the console shows it: each LF as CR LF, bytes
// that are not UTF-8 as U+FFFD, a character that the end of a write or of
// a block cuts short kept until its last byte comes; each write goes on
// while the console takes part of it, and ends with the errno of a failed
// console write, or EIO where the console takes nothing.
TEST_P(ConsoleWriterTest, ShowsWhatWasWritten) {
  const WriterSession& row = GetParam();
  writeScript = row.script;
  shownOnConsole.clear();
  consoleWrites = 0;
  ConsoleWriter writer(nullptr, scriptedConsoleWrite);
  int error = 0;
  for (const std::string& text : row.writes) {
    if (!writer.write(text.data(), text.size(), error)) break;
  }
  EXPECT_TRUE(shownOnConsole == row.shown)
      << shownOnConsole.size() << " units shown, " << row.shown.size()
      << " expected";
  EXPECT_EQ(error, row.error);
  EXPECT_EQ(consoleWrites, row.made);
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// 6000 characters of three bytes each: the first block of 16384 bytes ends
// inside one.
const std::string kPastABlock = repeated("\u6771", 6000);

INSTANTIATE_TEST_SUITE_P(
    Sessions, ConsoleWriterTest,
    testing::Values(
        WriterSession{"Lines", {"12 Ann\n7\n"}, {}, L"12 Ann\r\n7\r\n", 0, 1},
        WriterSession{"TakenInParts", {"abc\n"}, {{2}, {1}}, L"abc\r\n", 0, 3},
        WriterSession{"TakesNothing", {"abc\n", "d"}, {{0}}, L"", EIO, 1},
        WriterSession{"FailsAfterAPart",
                      {"abc\n"},
                      {{2}, {0, ERROR_INVALID_HANDLE}},
                      L"ab",
                      EBADF,
                      2},
        WriterSession{"CharacterCutAcrossWrites",
                      {"a\xe6\x9d", "\xb1\n"},
                      {},
                      L"a\u6771\r\n",
                      0,
                      2},
        WriterSession{"SurrogatePairCutThreeTimes",
                      {"\xf0\x9f", "\x98", "\x80"},
                      {},
                      L"\U0001F600",
                      0,
                      1},
        WriterSession{"NotUtf8",
                      {"a\xff"
                       "b\n"},
                      {},
                      L"a\ufffdb\r\n",
                      0,
                      1},
        WriterSession{"PastABlock",
                      {kPastABlock},
                      {},
                      std::wstring(6000, L'\u6771'),
                      0,
                      2}),
    RowLabel());

// The handler ends the program at Ctrl-C and Ctrl-Break, and at each event
// that would otherwise reach Windows' own handler and its ExitProcess: the
// console closed, logoff and shutdown. The values between are no events.
TEST(StandardConsole, EndsAtEachEventThatWouldReachExitProcess) {
  for (const int event : {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT,
                          CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT}) {
    EXPECT_TRUE(StandardConsole::endsAt(static_cast<DWORD>(event)))
        << "event " << event;
  }
  for (const DWORD other : {3UL, 4UL, 7UL}) {
    EXPECT_FALSE(StandardConsole::endsAt(other)) << "event " << other;
  }
}

}  // namespace
