#ifndef TESTS_WINE_H_
#define TESTS_WINE_H_

#include <string>

#include "program_runner.h"

namespace vr_test {

// Whether the program under test is a Windows program, which the wine that
// VR_TEST_LAUNCHER names starts: VR_TEST_WINDOWS is set.
bool testingWindows();

// Starts the server of that wine the first time it is called, and keeps it
// for the whole test run. REQUIRES: testingWindows().
void keepWineServer();

// Moves what has arrived from a Windows program into `to`, each CRLF as LF,
// keeping back a CR that may yet be followed by LF. A line end written as a
// bare LF stays marked as "<LF>" followed by LF, so that no comparison
// passes it.
void appendAsLines(std::string& pending, std::string& to, bool atEnd);

// Whether `run` ended as wine ends a run that it failed to start.
bool wineFailedToStart(const RunResult& run);

}  // namespace vr_test

#endif  // TESTS_WINE_H_
