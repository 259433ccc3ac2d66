// Curl (vorticity) of the velocity field by central differences: w = dvy/dx - dvx/dy, in turns
// per second, the first half of vorticity confinement (Fedkiw, Stam and Jensen, "Visual
// Simulation of Smoke", 2001).
#include "common.wgsl"

struct Uniforms {
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tVelocity: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let n = neighbours(tVelocity, input.uv, uniforms.uTexel);
  let w = 0.5 * ((n.r.y - n.l.y) - (n.b.x - n.a.x));
  return vec4f(w, 0.0, 0.0, 1.0);
}
