// Copy of a field multiplied by uValue: scales last frame's pressure as the next solve's first
// guess, and copies the velocity into the particles' smaller flow texture (bilinear resampling).
#include "common.wgsl"

struct Uniforms {
  uValue: f32,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tSource: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  return vec4f(fetch(tSource, input.uv).xyz * uniforms.uValue, 1.0);
}
