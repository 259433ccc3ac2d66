// Splat of dye: raises the dye density along the stroke toward 1, the surface the final grade
// refracts through (the density source of Stam's "Stable Fluids", 1999).
#include "splat.wgsl"

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let base = fetch(tTarget, input.uv).x;
  let d = base + (1.0 - base) * clamp(stroke_weight(input.uv), 0.0, 1.0);
  return vec4f(d, d, d, 1.0);
}
