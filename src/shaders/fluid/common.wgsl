// Shared by the fluid programs: the full-screen triangle, the grid's linear sampler and the four
// neighbours of a texel. Coordinates run 0..1 with v downward, the same space the pointer and the
// velocity use; velocities are in grid texels per second.
#include "../fullscreen.wgsl"

@group(0) @binding(0) var fluidSampler: sampler;

fn fetch(t: texture_2d<f32>, uv: vec2f) -> vec4f {
  return textureSampleLevel(t, fluidSampler, uv, 0.0);
}

// The texels left, right, above and below `uv`, `texel` apart.
struct Neighbours {
  l: vec4f,
  r: vec4f,
  a: vec4f,
  b: vec4f,
}

fn neighbours(t: texture_2d<f32>, uv: vec2f, texel: vec2f) -> Neighbours {
  return Neighbours(fetch(t, uv - vec2f(texel.x, 0.0)), fetch(t, uv + vec2f(texel.x, 0.0)),
                    fetch(t, uv - vec2f(0.0, texel.y)), fetch(t, uv + vec2f(0.0, texel.y)));
}
