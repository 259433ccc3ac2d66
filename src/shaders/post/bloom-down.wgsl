// Bloom downsampling, the dual filter of Bjorge ("Bandwidth-Efficient Rendering", SIGGRAPH
// 2015): the centre tap weighted four and four bilinear taps on the diagonals, each averaging a
// 2 x 2 block. On the first level (uPrefilter 1) the taps are combined with Karis's luminance
// weights (Jimenez, "Next Generation Post Processing in Call of Duty: Advanced Warfare", 2014)
// against single bright pixels, and the result passes a quadratic soft-knee threshold.
#include "common.wgsl"

struct Uniforms {
  uPrefilter: f32,
  uTexel: vec2f,
  uThreshold: f32,
}

@group(0) @binding(0) var bloomSampler: sampler;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tSource: texture_2d<f32>;

fn tap(uv: vec2f) -> vec3f {
  return max(textureSampleLevel(tSource, bloomSampler, uv, 0.0).rgb, vec3f(0.0));
}

fn soft_threshold(c: vec3f, threshold: f32) -> vec3f {
  let knee = max(threshold * 0.5, 1e-4);
  let bright = max(c.r, max(c.g, c.b));
  var soft = clamp(bright - threshold + knee, 0.0, 2.0 * knee);
  soft = soft * soft / (4.0 * knee);
  return c * (max(soft, bright - threshold) / max(bright, 1e-4));
}

fn karis(c: vec3f, weight: f32) -> vec4f {
  let w = weight / (1.0 + luminance(c));
  return vec4f(c * w, w);
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let t = u.uTexel;
  let c = tap(input.uv);
  let a = tap(input.uv + vec2f(-t.x, -t.y));
  let b = tap(input.uv + vec2f(t.x, -t.y));
  let d = tap(input.uv + vec2f(-t.x, t.y));
  let e = tap(input.uv + vec2f(t.x, t.y));
  if (u.uPrefilter > 0.5) {
    let s = karis(c, 4.0) + karis(a, 1.0) + karis(b, 1.0) + karis(d, 1.0) + karis(e, 1.0);
    return vec4f(soft_threshold(s.rgb / s.a, u.uThreshold), 1.0);
  }
  return vec4f((c * 4.0 + a + b + d + e) / 8.0, 1.0);
}
