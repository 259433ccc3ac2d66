// Constant expressions of WGSL and the values the GPU compiler gives them, as one table for the
// reader's unit test and for the GPU test that checks each row against the compiler. A row's
// expression is placed in a probe shader as an array count, a @size and a @binding.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace test {

struct ConstantRow {
  const char* name;
  std::string declarations;
  std::string expression;  // an integer from 1 to 998 (a binding below the GPU's limit), or refused
  int64_t value = 0;
  std::string error;  // the reader's diagnostic where it refuses the expression
  // For a refused row: whether the compiler refuses the probe too. Where it may accept it, the
  // reader refuses a value the rules leave to the compiler.
  bool compiler_refuses = true;
};

// A compute shader with the expression E of `row`: `struct Uniforms { a: array<vec4f, E>,
// @size(16 * (E)) c: vec4f, b: f32 }` at binding 0 (so b lies 32 * E bytes in), a storage buffer
// `out` at binding E + 1, and an entry point `probe` that writes E and u32(uniforms.b) to it.
inline std::string constant_probe(const ConstantRow& row) {
  const std::string e = "(" + row.expression + ")";
  return row.declarations + "\nstruct Uniforms { a: array<vec4f, " + row.expression + ">, @size(16 * " + e +
         ") c: vec4f, b: f32 }\n@group(0) @binding(0) var<uniform> uniforms: Uniforms;\n@group(0) @binding(" + e +
         " + 1) var<storage, read_write> out: array<u32>;\n@compute @workgroup_size(1) fn probe() { out[0] = u32(" + e +
         "); out[1] = u32(uniforms.b); }\n";
}

inline const std::vector<ConstantRow>& constant_rows() {
  static const std::vector<ConstantRow> rows = {
      // f32 constants, aliases, members and vectors are computed in f32.
      {"an f32 constant halved and doubled", "const F: f32 = 5;", "i32(F / 2 * 2) * 16", 80},
      {"an f32 alias", "alias R = f32;\nconst F: R = 5;", "u32(F / 2 * 2)", 5},
      {"an f32 struct member", "struct S { n: f32, k: u32 }\nconst s = S(7, 2);", "u32(s.n / 2 * 4) + s.k", 16},
      {"a vec2f constant", "const v = vec2f(3, 5);", "u32(v.y / v.x * 30)", 50},
      {"a vec3f constant", "const v = vec3<f32>(1.5, 2.5, 3.5);", "u32(v.z * 2) + u32(v.xy.y)", 9},
      {"a zero struct with an f32", "struct S { x: f32, n: u32 }\nconst s = S();", "u32(s.x) + s.n + 2", 2},
      // Conversions of f32 to integers truncate toward zero and saturate.
      {"u32 of a negative f32 saturates to 0", "const A: f32 = -1;", "u32(A) + 4", 4},
      {"i32 of 3000000000 saturates", "const B: f32 = 3000000000;", "i32(B) - 2147483600", 47},
      {"u32 of 5e9 saturates", "const C: f32 = 5e9;", "u32(C) - 4294967200u", 95},
      {"i32 of -2.75 truncates toward zero", "const D: f32 = -2.75;", "i32(D) + 10", 8},
      {"u32 of an abstract -1.0", "", "u32(-1.0) + 3", 3},
      {"a vector conversion truncates", "", "u32(vec2i(vec2f(2.9, -3.9)).y + 10)", 7},
      // Each f32 operation is rounded to f32; abstract floats are exact until they take a type.
      {"an f32 sum rounded to f32", "const G: f32 = 16777216;", "u32(G + 1) - 16777200", 16},
      {"an abstract float sum kept exact", "", "u32((16777216.0 + 1.0) - 16777200.0)", 17},
      {"an abstract integer rounded to the nearest f32", "const H: f32 = 16777217;", "u32(H) - 16777200", 16},
      {"u32 of an abstract float without f32 between", "", "u32(16777217.0) - 16777200", 17},
      {"i32 of a large abstract float saturates", "", "i32(1e10) - 2147483600", 47},
      {"f32 of an abstract float rounds to nearest", "", "u32(f32(16777217.0)) - 16777200", 16},
      {"f32 of an i32 rounds to even", "", "u32(f32(16777219i)) - 16777200", 20},
      {"a hex float literal", "", "u32(0x1.8p4)", 24},
      {"float literal forms", "", "u32(.5 * 4 + 1. + 1e1 + 0x.8p1 + 0x1P+2 + 3f + 01.5 * 2 + 2E-1 * 5)", 25},
      {"an f32 literal", "", "u32(2.5f * 4)", 10},
      {"a float remainder", "", "u32(7.5 % 2 * 10)", 15},
      // A hex float literal keeps the leading 53 bits of its mantissa, dropping the rest toward
      // zero, and the bits below the least subnormal too: a value below it is 0.
      {"a hex float with a 54th bit set", "", "i32(0x1.fffffffffffff8p0 * 2.0)", 3},
      {"a hex float binding with a 54th bit set", "", "i32(0x1.fffffffffffff8p2)", 7},
      {"a hex integer part of 54 bits", "", "i32(0x3fffffffffffffp0 / 0x1p52)", 3},
      {"a hex float after leading zero digits", "", "i32(0x0.00000000000000000000001fffffffffffff8p94)", 7},
      {"a hex mantissa of 65 bits from a units digit of 1", "", "i32(0x1.ffffffffffffffffp0 * 2.0)", 3},
      {"a hex mantissa of 64 bits below 1", "", "i32(0x.ffffffffffffffffp2 * 2.0)", 7},
      {"a hex mantissa with many trailing zero digits", "", "i32(0x1.8000000000000000000000000000000000p2)", 6},
      {"a subnormal hex float truncated", "", "i32(0x1.8p-1074 * 0x1p1000 * 0x1p74)", 1},
      {"a hex float below the least subnormal", "", "i32(0x1.8p-1075 * 0x1p1000 * 0x1p75) + 1", 1},
      {"a hex float just below the normal range", "", "i32(0x1.fffffffffffffp-1023 * 0x1p1000 * 0x1p24)", 3},
      {"a hex float far below the least subnormal", "", "i32(0x1p-1080 * 0x1p1000) + 5", 5},
      {"a hex float at the least exponent", "", "i32(0x1p-9223372036854774784) + 6", 6},
      {"a zero hex float with any exponent", "", "i32(0x0p99999999999999999999 + 0x0.0p-99999999999999999999) + 2", 2},
      {"the greatest hex float truncated", "", "i32(0x1.fffffffffffff8p1023 / 0x1p1022)", 3},
      {"an f32 hex literal below the least f32 as binary64", "", "i32(0x1p-1075f) + 4", 4},
      {"an f32 hex literal of the least f32", "", "i32(0x1p-149f * 0x1p100f * 0x1p49f)", 1},
      {"an f32 hex literal exact after truncation", "", "i32(0x1.fffffe0000000008p127f / 0x1p126f)", 3},
      // A templated constructor in a count, as in a constant.
      {"a templated constructor", "", "vec4<i32>(2).w + 3", 5},
      // The compiler refuses these too.
      {"an f32 product past its range", "const F: f32 = 3e38;", "i32(F * 10)", 0, "'3e+38 * 10' cannot be represented as 'f32'"},
      {"an f32 literal past its range", "", "i32(1e39f)", 0, "'1e39f' cannot be represented as 'f32'"},
      {"an abstract float into f32 past its range", "const F: f32 = 1e39;", "i32(F)", 0,
       "'1e+39' cannot be represented as 'f32'"},
      {"an f32 divided by zero", "const F: f32 = 1;", "i32(F / 0)", 0, "'1 / 0' cannot be represented as 'f32'"},
      {"an abstract float past its range", "", "i32(1e308 * 10.0)", 0,
       "'1e+308 * 10' cannot be represented as 'abstract-float'"},
      {"an f32 as a count", "const F: f32 = 4;", "F", 0, "array count must be a positive constant integer"},
      {"an f32 and an i32 mixed", "const F: f32 = 1;", "i32(F + 1i)", 0, "no operator '+' for 'f32' and 'i32'"},
      {"an f32 hex literal of 25 bits", "", "i32(0x1.000001p0f * 2)", 0, "'0x1.000001p0f' cannot be represented exactly as 'f32'"},
      {"an f32 hex literal inexact after truncation", "", "i32(0x1.fffffffffffffffp0f)", 0,
       "'0x1.fffffffffffffffp0f' cannot be represented exactly as 'f32'"},
      {"an f32 hex literal inexact below the normal range", "", "i32(0x1.fffffep-127f * 0x1p126f)", 0,
       "'0x1.fffffep-127f' cannot be represented exactly as 'f32'"},
      {"an f32 hex literal below the least f32", "", "i32(0x1p-150f) + 1", 0,
       "'0x1p-150f' cannot be represented exactly as 'f32'"},
      {"an f32 hex literal past its range after truncation", "", "i32(0x1.fffffffffffff8p127f)", 0,
       "'0x1.fffffffffffff8p127f' cannot be represented as 'f32'"},
      {"a hex float past its range", "", "i32(0x2p1023)", 0, "'0x2p1023' cannot be represented as 'abstract-float'"},
      {"a hex mantissa of 66 bits", "", "i32(0x1.ffffffffffffffff8p0 * 2.0)", 0,
       "the mantissa of '0x1.ffffffffffffffff8p0' is too large for a hex float"},
      {"a hex mantissa of 65 bits below 1", "", "i32(0x.1ffffffffffffffffp4)", 0,
       "the mantissa of '0x.1ffffffffffffffffp4' is too large for a hex float"},
      {"a hex integer part of 66 bits", "", "i32(0x20000000000000000p-64)", 0,
       "the mantissa of '0x20000000000000000p-64' is too large for a hex float"},
      {"an f32 hex mantissa of 69 bits", "", "i32(0x1.00000100000000001p0f)", 0,
       "the mantissa of '0x1.00000100000000001p0f' is too large for a hex float"},
      {"a hex exponent past the compiler's bound", "", "i32(0x1p-9223372036854774785) + 1", 0,
       "the exponent of '0x1p-9223372036854774785' is too large for a hex float"},
      // The reader refuses these where the compiler may give a value: one whose rounding the rules
      // leave open, an f32 literal that rounds to zero, a type it does not compute.
      {"an f32 literal below the least f32", "", "i32(1e-50f) + 1", 0, "'1e-50f' cannot be represented as 'f32'", false},
      {"an f32 literal just above halfway", "", "u32((1.0000000596046447753906251f - 1) * 16777216) + 1", 0,
       "'1.0000000596046447753906251f' is not evaluated: it lies too close to halfway between two f32 values", false},
      {"a large integer just above halfway between two f32", "const F: f32 = 9007199791611905;",
       "u32(F / 1073741824.0) - 8388600", 0,
       "'9007199791611905' is not evaluated: it lies too close to halfway between two f32 values", false},
      {"an f32 remainder rounded two ways", "const X: f32 = 45624;\nconst Y: f32 = 472.0 / 7.0;", "u32(X % Y * 1000)", 0,
       "'45624 % 67.42857' is not evaluated: compilers may round this remainder differently", false},
      {"a typed f16 constant", "enable f16;\nconst H: f16 = 2049;", "i32(H)", 0, "cannot evaluate this constant expression",
       false},
  };
  return rows;
}

}  // namespace test
