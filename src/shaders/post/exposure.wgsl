// Exposure metering: the log-average luminance of the scene (the "key" measure of Reinhard et
// al., "Photographic Tone Reproduction for Digital Images", 2002) over a 16 x 16 grid of taps
// weighted toward the centre, eased toward the previous frame's value by uAdaptation in the
// log domain. The grid covers the rectangle uRect of the image (texture coordinates, min xy, max
// zw): the whole frame, or the part of the next scene's image that its portal shows. Writes one
// texel: r = log-average luminance, g = its linear value. A frame whose metered value is not
// finite keeps the previous value, so one bad frame cannot stick.
#include "common.wgsl"

struct Uniforms {
  uAdaptation: f32,
  uRect: vec4f,
}

@group(0) @binding(0) var sceneSampler: sampler;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tPrevious: texture_2d<f32>;
@group(0) @binding(3) var tScene: texture_2d<f32>;

const GRID: i32 = 16;

// False for infinities and NaN (all exponent bits set), decided on the bits so no compiler folds it.
fn is_finite(x: f32) -> bool {
  return (bitcast<u32>(x) & 0x7f800000u) != 0x7f800000u;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  var sum = 0.0;
  var total = 0.0;
  for (var j = 0; j < GRID; j++) {
    for (var i = 0; i < GRID; i++) {
      let cell = (vec2f(f32(i), f32(j)) + 0.5) / f32(GRID);
      let uv = mix(uniforms.uRect.xy, uniforms.uRect.zw, cell);
      let c = textureSampleLevel(tScene, sceneSampler, uv, 0.0).rgb;
      let d = cell - 0.5;
      let w = 1.0 - 1.2 * dot(d, d);
      sum += w * log(luminance(max(c, vec3f(0.0))) + 1e-3);
      total += w;
    }
  }
  let metered = sum / total;
  let previous = textureLoad(tPrevious, vec2i(0, 0), 0).r;
  var adapted = previous;
  if (is_finite(metered)) {
    adapted = select(metered, mix(previous, metered, clamp(uniforms.uAdaptation, 0.0, 1.0)), is_finite(previous));
  }
  return vec4f(adapted, exp(adapted), 0.0, 1.0);
}
