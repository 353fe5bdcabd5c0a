#ifndef TESTS_EXPECTED_OUTPUT_H_
#define TESTS_EXPECTED_OUTPUT_H_

#include <string>
#include <string_view>

namespace vr_test {

// The main menu as the program writes it, from its opening blank line to its
// prompt, which ends without a line end.
extern const std::string_view kMenu;

// Replaces every "<menu>" followed by a line end with kMenu.
std::string expandMenus(std::string_view text);

// Where two long outputs first part, with a little of each around it, for a
// failure message that fits on a screen.
std::string describeDifference(std::string_view actual,
                               std::string_view expected);

}  // namespace vr_test

#endif  // TESTS_EXPECTED_OUTPUT_H_
