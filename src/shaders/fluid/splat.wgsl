// Shared by the two splat programs: their uniforms and target, and the weight of a stroke from
// uPointA to uPointB, a capsule with a Gaussian falloff of width uRadius, measured with x
// stretched by the window's aspect so the stroke is round on screen. uColor is the velocity
// splat's; the dye splat never reads it.
#include "common.wgsl"

struct Uniforms {
  uAmount: f32,
  uAspect: f32,
  uPointA: vec2f,
  uPointB: vec2f,
  uRadius: f32,
  uColor: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tTarget: texture_2d<f32>;

fn stroke_weight(uv: vec2f) -> f32 {
  let u = uniforms;
  let s = vec2f(u.uAspect, 1.0);
  let p = (uv - u.uPointA) * s;
  let ab = (u.uPointB - u.uPointA) * s;
  let t = clamp(dot(p, ab) / max(dot(ab, ab), 1e-12), 0.0, 1.0);
  let d = p - ab * t;
  return exp(-dot(d, d) / (u.uRadius * u.uRadius)) * u.uAmount;
}
