// A parent that leaves the console in another input mode, as a launcher or a
// shell may: clears the console's input modes that its first argument names
// (a number, 6 for line input and echo), runs its second argument at this
// console, and ends with that program's exit status. Once the program has
// ended, it writes one line saying whether the input modes are as it left
// them.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Ctrl-C is the child's to answer; this parent waits on to tell its status.
BOOL WINAPI outliveControlC(DWORD /*event*/) { return TRUE; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: console_parent MODES PROGRAM\n");
    return 2;
  }
  const DWORD cleared = std::strtoul(argv[1], nullptr, 0);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0 ||
      SetConsoleMode(input, mode & ~cleared) == 0 ||
      GetConsoleMode(input, &mode) == 0 ||
      SetConsoleCtrlHandler(outliveControlC, TRUE) == 0) {
    std::fprintf(stderr, "console_parent: no console to set (%lu)\n",
                 GetLastError());
    return 2;
  }
  std::string command = std::string("\"") + argv[2] + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child = {};
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                     nullptr, nullptr, &startup, &child) == 0) {
    std::fprintf(stderr, "console_parent: cannot start %s (%lu)\n", argv[2],
                 GetLastError());
    return 2;
  }
  DWORD status = 0;
  (void)WaitForSingleObject(child.hProcess, INFINITE);
  (void)GetExitCodeProcess(child.hProcess, &status);
  DWORD after = 0;
  (void)GetConsoleMode(input, &after);
  if (after == mode) {
    std::printf("\ninput modes as left\n");
  } else {
    std::printf("\ninput modes 0x%lx, left 0x%lx\n", after, mode);
  }
  return static_cast<int>(status);
}
