// One Jacobi iteration of the pressure Poisson equation (laplacian p = divergence), the
// projection step of Stam's "Stable Fluids" (1999) as Harris runs it on the GPU (GPU Gems
// ch. 38); clamp-to-edge sampling gives the walls a zero pressure gradient.
#include "common.wgsl"

struct Uniforms {
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tDivergence: texture_2d<f32>;
@group(0) @binding(3) var tPressure: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let n = neighbours(tPressure, input.uv, uniforms.uTexel);
  let d = fetch(tDivergence, input.uv).x;
  return vec4f((n.l.x + n.r.x + n.a.x + n.b.x - d) * 0.25, 0.0, 0.0, 1.0);
}
