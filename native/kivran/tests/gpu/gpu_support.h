// Shared set-up of the GPU tests: one headless context per test process and small helpers.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/gpu.h"

namespace test {

// Initialises the GPU context on first use in this process.
inline const gpu::Gpu& context() {
  static bool ready = (gpu::init(nullptr), true);
  (void)ready;
  return gpu::gpu();
}

// A 16-bit float's value.
inline float half_to_float(uint16_t h) {
  uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 31, mantissa = h & 1023;
  float value;
  if (exponent == 0) value = float(mantissa) / 1024.0f / 16384.0f;
  else if (exponent == 31) value = mantissa ? 0.0f / 0.0f : 1.0f / 0.0f;
  else value = (1.0f + float(mantissa) / 1024.0f) * float(1u << exponent) / 32768.0f;
  return sign ? -value : value;
}

}  // namespace test
