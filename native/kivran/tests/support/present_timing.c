/* Measures the window mode from outside: preloaded into the program, it writes one line with the
   seconds since process start for every presented frame to $KIVRAN_PRESENT_LOG. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double started;
static FILE* out;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

__attribute__((constructor)) static void begin(void) {
  started = now();
  const char* path = getenv("KIVRAN_PRESENT_LOG");
  if (path) out = fopen(path, "w");
}

int wgpuSurfacePresent(void* surface) {
  static int (*real)(void*) = 0;
  if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "wgpuSurfacePresent");
  int status = real(surface);
  if (out) {
    fprintf(out, "%.6f\n", now() - started);
    fflush(out);
  }
  return status;
}
