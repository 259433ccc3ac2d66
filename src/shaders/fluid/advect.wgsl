// Semi-Lagrangian advection (Stam, "Stable Fluids", 1999): each texel traces the velocity back
// over uDelta x uScale seconds and takes the source there, filtered bilinearly; the result then
// loses the fraction uDissipation per second (divided by 1 + uDissipation x uDelta).
#include "common.wgsl"

struct Uniforms {
  uDelta: f32,
  uDissipation: f32,
  uScale: f32,
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tSource: texture_2d<f32>;
@group(0) @binding(3) var tVelocity: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let v = fetch(tVelocity, input.uv).xy;
  let origin = input.uv - v * u.uTexel * (u.uDelta * u.uScale);
  let s = fetch(tSource, origin);
  return vec4f(s.xyz / (1.0 + u.uDissipation * u.uDelta), 1.0);
}
