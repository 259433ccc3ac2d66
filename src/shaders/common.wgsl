// Helpers many shaders share: the vertex inputs of the two shared vertex buffers, the smooth
// step and rate conventions of the piece, integer and float hashes, value noise, fractal noise
// and a curl field. Names avoid those of the folder-level include files (no PI, TAU, pcg, rnd).
// Include with `#include "../common.wgsl"` from a sub-folder or `#include "common.wgsl"` here.

// The full-screen triangle's vertex (geometry Triangle): clip position and texture coordinate
// with v growing upward (use texture_uv to address textures, whose v grows downward).
struct TriangleVertex {
  @location(0) position: vec3f,
  @location(1) uv: vec2f,
}

// The unit quad's vertex (geometry Quad): a corner in -1..1, one quad per instance.
struct QuadVertex {
  @location(0) corner: vec2f,
}

// Rec. 709 luminance weights of linear light.
const LUMA_WEIGHTS: vec3f = vec3f(0.2126, 0.7152, 0.0722);
// The golden angle in radians, for even spirals and sunflower discs.
const GOLDEN_ANGLE: f32 = 2.39996323;

// Texture coordinates (v downward) of the triangle's uv (v upward).
fn texture_uv(uv: vec2f) -> vec2f {
  return vec2f(uv.x, 1.0 - uv.y);
}

// The piece's transition curve: x clamped to [0, 1], then x^2 (3 - 2x).
fn ss(x: f32) -> f32 {
  let t = clamp(x, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// The share of the remaining distance covered in dt when smoothing toward a target at rate r.
fn approach(r: f32, dt: f32) -> f32 {
  return 1.0 - exp(-r * dt);
}

// x mapped from [a, b] to [c, d], not clamped.
fn remap(x: f32, a: f32, b: f32, c: f32, d: f32) -> f32 {
  return c + (x - a) * (d - c) / (b - a);
}

// v rotated counter-clockwise by angle radians.
fn rotate2(v: vec2f, angle: f32) -> vec2f {
  let c = cos(angle);
  let s = sin(angle);
  return vec2f(c * v.x - s * v.y, s * v.x + c * v.y);
}

// A well-mixed 32-bit integer hash ("lowbias32" by Chris Wellons).
fn hash_u32(x: u32) -> u32 {
  var v = x;
  v ^= v >> 16u;
  v *= 0x7feb352du;
  v ^= v >> 15u;
  v *= 0x846ca68bu;
  v ^= v >> 16u;
  return v;
}

// An integer hash as a float in [0, 1).
fn hash_unit(x: u32) -> f32 {
  return f32(hash_u32(x) >> 8u) * (1.0 / 16777216.0);
}

// Float hashes in [0, 1) of 1, 2 or 3 coordinates (1, 2 or 3 results), stable for integer-valued
// inputs (use them on floor()ed cells).
fn hash11(p: f32) -> f32 {
  return hash_unit(bitcast<u32>(i32(floor(p))));
}

fn hash12(p: vec2f) -> f32 {
  let i = vec2i(floor(p));
  return hash_unit(bitcast<u32>(i.x) ^ hash_u32(bitcast<u32>(i.y) + 0x9e3779b9u));
}

fn hash22(p: vec2f) -> vec2f {
  let i = vec2i(floor(p));
  let h = hash_u32(bitcast<u32>(i.x) ^ hash_u32(bitcast<u32>(i.y) + 0x9e3779b9u));
  return vec2f(f32(h >> 8u), f32(hash_u32(h) >> 8u)) * (1.0 / 16777216.0);
}

fn hash13(p: vec3f) -> f32 {
  let i = vec3i(floor(p));
  return hash_unit(bitcast<u32>(i.x) ^ hash_u32(bitcast<u32>(i.y) ^ hash_u32(bitcast<u32>(i.z) + 0x9e3779b9u)));
}

fn hash33(p: vec3f) -> vec3f {
  let i = vec3i(floor(p));
  let h = hash_u32(bitcast<u32>(i.x) ^ hash_u32(bitcast<u32>(i.y) ^ hash_u32(bitcast<u32>(i.z) + 0x9e3779b9u)));
  let h2 = hash_u32(h);
  return vec3f(f32(h >> 8u), f32(h2 >> 8u), f32(hash_u32(h2) >> 8u)) * (1.0 / 16777216.0);
}

// Smooth value noise in [0, 1) over the plane and over space (quintic-free, cubic fade).
fn noise2(p: vec2f) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let u = f * f * (3.0 - 2.0 * f);
  let a = hash12(i);
  let b = hash12(i + vec2f(1.0, 0.0));
  let c = hash12(i + vec2f(0.0, 1.0));
  let d = hash12(i + vec2f(1.0, 1.0));
  return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

fn noise3v(p: vec3f) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let u = f * f * (3.0 - 2.0 * f);
  let x0 = mix(mix(hash13(i), hash13(i + vec3f(1.0, 0.0, 0.0)), u.x),
               mix(hash13(i + vec3f(0.0, 1.0, 0.0)), hash13(i + vec3f(1.0, 1.0, 0.0)), u.x), u.y);
  let x1 = mix(mix(hash13(i + vec3f(0.0, 0.0, 1.0)), hash13(i + vec3f(1.0, 0.0, 1.0)), u.x),
               mix(hash13(i + vec3f(0.0, 1.0, 1.0)), hash13(i + vec3f(1.0, 1.0, 1.0)), u.x), u.y);
  return mix(x0, x1, u.z);
}

// Fractal sums of value noise: `octaves` layers, each twice the frequency and half the weight,
// normalised to [0, 1).
fn fbm2(p: vec2f, octaves: i32) -> f32 {
  var sum = 0.0;
  var weight = 0.5;
  var total = 0.0;
  var q = p;
  for (var k = 0; k < octaves; k++) {
    sum += weight * noise2(q);
    total += weight;
    q = rotate2(q, 0.5) * 2.03 + vec2f(17.0, 9.0);
    weight *= 0.5;
  }
  return sum / max(total, 1e-6);
}

fn fbm3v(p: vec3f, octaves: i32) -> f32 {
  var sum = 0.0;
  var weight = 0.5;
  var total = 0.0;
  var q = p;
  for (var k = 0; k < octaves; k++) {
    sum += weight * noise3v(q);
    total += weight;
    q = q * 2.01 + vec3f(17.0, 9.0, 31.0);
    weight *= 0.5;
  }
  return sum / max(total, 1e-6);
}

// A divergence-free flow in the plane: the curl of a noise potential (finite differences).
fn curl2(p: vec2f) -> vec2f {
  let e = 0.01;
  let dx = noise2(p + vec2f(e, 0.0)) - noise2(p - vec2f(e, 0.0));
  let dy = noise2(p + vec2f(0.0, e)) - noise2(p - vec2f(0.0, e));
  return vec2f(dy, -dx) / (2.0 * e);
}
