/* A stand-in for the program, for fuzz/check: it reads standard input to its
   end and exits 0, but an input holding the byte 0xff stalls it first, for
   STALL_SECONDS seconds or, without that, for ever. */
#include <stdlib.h>
#include <unistd.h>

int main(void) {
  unsigned char buffer[4096];
  int stall = 0;
  ssize_t got;
  while ((got = read(0, buffer, sizeof buffer)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == 0xff) stall = 1;
    }
  }
  if (!stall) return 0;
  const char* seconds = getenv("STALL_SECONDS");
  if (seconds != NULL) {
    sleep((unsigned)atoi(seconds));
    return 0;
  }
  for (;;) pause();
}
