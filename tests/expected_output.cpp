/*
 * Holds the menu text and two helpers for tests that compare a program's whole output. One expands
 * a short marker into the full menu; the other condenses a mismatch into a short message.
 */
#include "expected_output.h"

#include <algorithm>
#include <cstddef>

namespace vr_test {

const std::string_view kMenu =
    "\n"
    "What would you like to do?\n"
    "[1] Create a driver\n"
    "[2] Delete a driver\n"
    "[3] Assign a driver to a vehicle\n"
    "[4] Unassign a driver to a vehicle\n"
    "[5] Create a vehicle\n"
    "[6] delete a vehicle\n"
    "[7] List all drivers\n"
    "[8] List all vehicles\n"
    "[9] List a type of vehicles\n"
    "[0] Exit program\n"
    "\n"
    "Enter the letter of your choice: ";

std::string expandMenus(std::string_view text) {
  // The token includes its line end, so text after it continues on the prompt's line.
  constexpr std::string_view kToken = "<menu>\n";
  std::string expanded;
  for (std::size_t at = text.find(kToken); at != std::string_view::npos;
       at = text.find(kToken)) {
    expanded.append(text.substr(0, at)).append(kMenu);
    text.remove_prefix(at + kToken.size());
  }
  return expanded.append(text);
}

std::string describeDifference(std::string_view actual,
                               std::string_view expected) {
  // Stops at the shorter text's end, so a prefix parts at its own length.
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(),
                                    expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return "no difference";
  const auto at = static_cast<std::size_t>(a - actual.begin());
  // Guards the unsigned subtraction from wrapping: a difference at 100 shows bytes 60 to 139, one
  // at 10 starts from 0.
  const std::size_t from = at < 40 ? 0 : at - 40;
  return "outputs of " + std::to_string(actual.size()) + " and " +
         std::to_string(expected.size()) + " bytes part at byte " +
         std::to_string(at) + "\n  actual:   \"" +
         std::string(actual.substr(from, 80)) + "\"\n  expected: \"" +
         std::string(expected.substr(from, 80)) + "\"";
}

}  // namespace vr_test
