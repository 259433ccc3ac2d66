// Splat of velocity: adds the pointer's motion (uColor, texels per second) along the stroke
// swept this frame, as in the splat step of Stam's "Stable Fluids" (1999) in its GPU form
// (Harris, "Fast Fluid Dynamics Simulation on the GPU", GPU Gems ch. 38, 2004).
#include "splat.wgsl"

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let base = fetch(tTarget, input.uv).xy;
  return vec4f(base + uniforms.uColor * stroke_weight(input.uv), 0.0, 1.0);
}
