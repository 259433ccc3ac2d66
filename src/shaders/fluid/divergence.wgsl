// Divergence of the velocity by central differences, with the normal component mirrored at the
// grid's walls so that nothing flows out (the projection step of Stam's "Stable Fluids", 1999;
// Harris, GPU Gems ch. 38).
#include "common.wgsl"

struct Uniforms {
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tVelocity: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let t = uniforms.uTexel;
  let uv = input.uv;
  let c = fetch(tVelocity, uv).xy;
  let n = neighbours(tVelocity, uv, t);
  var l = n.l.x;
  var r = n.r.x;
  var a = n.a.y;
  var b = n.b.y;
  if (uv.x - t.x < 0.0) { l = -c.x; }
  if (uv.x + t.x > 1.0) { r = -c.x; }
  if (uv.y - t.y < 0.0) { a = -c.y; }
  if (uv.y + t.y > 1.0) { b = -c.y; }
  return vec4f(0.5 * ((r - l) + (b - a)), 0.0, 0.0, 1.0);
}
