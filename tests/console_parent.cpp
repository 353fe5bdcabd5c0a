// A parent that leaves the console in another input mode, as a launcher or a
// shell may: clears the console's input modes that its first argument names
// (a number, 6 for line input and echo), runs its second argument at this
// console, and ends with that program's exit status. Given a console event
// (a number, 2 for CTRL_CLOSE_EVENT) and a path as well, it raises that
// event in the program once a file at the path exists, as the console does:
// by a thread of the program's that runs kernelbase's CtrlRoutine. Once the
// program has ended, it writes one line saying whether the input modes are
// as it left them.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Ctrl-C is the child's to answer; this parent waits on to tell its status.
BOOL WINAPI outliveControlC(DWORD /*event*/) { return TRUE; }

// Raises `event` in `child` once a file at `path` exists, within 30 s.
bool raised(HANDLE child, DWORD event, const char* path) {
  for (int waited = 0; GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES;
       waited += 20) {
    if (waited > 30000) {
      std::fprintf(stderr, "console_parent: no %s\n", path);
      return false;
    }
    Sleep(20);
  }
  const HMODULE kernelbase = GetModuleHandleA("kernelbase.dll");
  const FARPROC routine = kernelbase != nullptr
                              ? GetProcAddress(kernelbase, "CtrlRoutine")
                              : nullptr;
  const HANDLE thread =
      routine != nullptr
          ? CreateRemoteThread(
                child, nullptr, 0,
                reinterpret_cast<LPTHREAD_START_ROUTINE>(
                    reinterpret_cast<void*>(routine)),
                reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0,
                nullptr)
          : nullptr;
  if (thread == nullptr) {
    std::fprintf(stderr, "console_parent: cannot raise event %lu (%lu)\n",
                 event, GetLastError());
    return false;
  }
  (void)CloseHandle(thread);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: console_parent MODES PROGRAM [EVENT FILE]\n");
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
  if (argc == 5 &&
      !raised(child.hProcess, std::strtoul(argv[3], nullptr, 0), argv[4])) {
    (void)TerminateProcess(child.hProcess, 2);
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
