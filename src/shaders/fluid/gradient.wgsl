// Gradient subtraction: takes the pressure gradient away from the velocity, leaving it
// divergence-free (the projection of Stam's "Stable Fluids", 1999; Harris, GPU Gems ch. 38).
#include "common.wgsl"

struct Uniforms {
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tPressure: texture_2d<f32>;
@group(0) @binding(3) var tVelocity: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let p = neighbours(tPressure, input.uv, uniforms.uTexel);
  let v = fetch(tVelocity, input.uv).xy - 0.5 * vec2f(p.r.x - p.l.x, p.b.x - p.a.x);
  return vec4f(v, 0.0, 1.0);
}
