// Displacement of the fluid's surface: an offset field (in texture units) that the flow drags
// along where there is dye and that relaxes by uDecay each step; it is carried with the flow
// by the same back-trace as semi-Lagrangian advection (Stam, "Stable Fluids", 1999). The final
// grade refracts the scene by it.
#include "common.wgsl"

struct Uniforms {
  uDecay: f32,
  uDelta: f32,
  uDrag: f32,
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tDisplacement: texture_2d<f32>;
@group(0) @binding(3) var tDye: texture_2d<f32>;
@group(0) @binding(4) var tVelocity: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let v = fetch(tVelocity, input.uv).xy;
  let shift = v * u.uTexel * u.uDelta;
  let previous = fetch(tDisplacement, input.uv - shift).xy;
  let dye = clamp(fetch(tDye, input.uv).x, 0.0, 1.0);
  // A quarter of the motion, so the picture trails the dye rather than being torn along with it.
  let d = previous * u.uDecay + shift * (0.25 * u.uDrag * dye);
  return vec4f(clamp(d, vec2f(-0.06), vec2f(0.06)), 0.0, 1.0);
}
