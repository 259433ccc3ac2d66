// Bloom upsampling: a 3 x 3 tent filter over the smaller level (Jimenez, "Next Generation Post
// Processing in Call of Duty: Advanced Warfare", 2014), its footprint scaled by uRadius. The
// tent's weights 1-2-1 by 1-2-1 come from four bilinear taps half a footprint off the centre on
// the diagonals, each of which averages a 2 x 2 block. The pass blends additively onto the
// larger level's own content, so level 0 gathers the whole pyramid; alpha stays untouched.
#include "common.wgsl"

struct Uniforms {
  uRadius: f32,
  uTexel: vec2f,
}

@group(0) @binding(0) var bloomSampler: sampler;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tSource: texture_2d<f32>;

fn tap(uv: vec2f) -> vec3f {
  return textureSampleLevel(tSource, bloomSampler, uv, 0.0).rgb;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let o = uniforms.uTexel * (0.5 * uniforms.uRadius);
  let uv = input.uv;
  let s = tap(uv + vec2f(-o.x, -o.y)) + tap(uv + vec2f(o.x, -o.y)) + tap(uv + vec2f(-o.x, o.y)) +
          tap(uv + vec2f(o.x, o.y));
  return vec4f(s * 0.25, 0.0);
}
