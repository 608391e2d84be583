// Types like a steady typist into the focused window of the X display:
// COUNT presses of the letters a to z in turn, each a press and a release,
// spaced by a pseudo-random pause between MIN_MS and MAX_MS (the same
// pauses every run). Prints, one line per press, the wall clock's
// milliseconds just before the press was sent to the server.
//
// Usage: key_presses COUNT MIN_MS MAX_MS
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long long nowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static void pause(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s COUNT MIN_MS MAX_MS\n", argv[0]);
    return 2;
  }
  const int count = atoi(argv[1]);
  const long minMs = atol(argv[2]);
  const long maxMs = atol(argv[3]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "key_presses: cannot open the display\n");
    return 1;
  }
  unsigned int seed = 12345;
  for (int i = 0; i < count; i++) {
    const KeyCode key = XKeysymToKeycode(display, XK_a + i % 26);
    const long long sent = nowMs();
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False);
    printf("%lld\n", sent);
    fflush(stdout);
    pause(minMs + (long)(rand_r(&seed) % (unsigned)(maxMs - minMs + 1)));
  }
  XCloseDisplay(display);
  return 0;
}
