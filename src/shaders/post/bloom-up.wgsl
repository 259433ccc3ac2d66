// Bloom upsampling: a 3 x 3 tent filter over the smaller level (Jimenez, "Next Generation Post
// Processing in Call of Duty: Advanced Warfare", 2014), its footprint scaled by uRadius. The
// pass blends additively onto the larger level's own content, so level 0 gathers the whole
// pyramid; alpha stays untouched.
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
  let o = uniforms.uTexel * uniforms.uRadius;
  let uv = input.uv;
  var s = tap(uv) * 4.0;
  s += (tap(uv + vec2f(-o.x, 0.0)) + tap(uv + vec2f(o.x, 0.0)) + tap(uv + vec2f(0.0, -o.y)) +
        tap(uv + vec2f(0.0, o.y))) * 2.0;
  s += tap(uv + vec2f(-o.x, -o.y)) + tap(uv + vec2f(o.x, -o.y)) + tap(uv + vec2f(-o.x, o.y)) +
       tap(uv + vec2f(o.x, o.y));
  return vec4f(s / 16.0, 0.0);
}
