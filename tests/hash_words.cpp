// Prints the first words of the hash a run draws, for a test that two runs
// draw different ones.

#include <cstdio>

#include "SystemCalls.h"
#include "TabulationHash.h"

int main() {
  const TabulationHash hash = TabulationHash::random(SystemCalls::native());
  for (const auto& table : hash.words()) {
    (void)std::printf("%016llx\n", static_cast<unsigned long long>(table[0]));
  }
  return 0;
}
