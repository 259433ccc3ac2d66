// The start-relative monotonic clock.
#include "util/clock.h"

#include <chrono>

double seconds() {
  using clock = std::chrono::steady_clock;
  // The start point is set on the first call, so that first call reads 0.
  static const clock::time_point start = clock::now();
  auto now = clock::now();
  if (now < start) return 0.0;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
  // Splitting into whole seconds and a nanosecond remainder keeps the remainder exact in the
  // double.
  return double(ns / 1000000000) + double(ns % 1000000000) / 1e9;
}
