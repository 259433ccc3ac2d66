// Vorticity confinement (Fedkiw, Stam and Jensen, "Visual Simulation of Smoke", 2001): pushes
// the velocity along N x w, with N the unit gradient of |w| pointing toward each vortex core,
// which gives back the small swirls that the grid's numerical diffusion smooths away.
#include "common.wgsl"

struct Uniforms {
  uCurl: f32,
  uDelta: f32,
  uTexel: vec2f,
}

@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tCurl: texture_2d<f32>;
@group(0) @binding(3) var tVelocity: texture_2d<f32>;

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let w = neighbours(tCurl, input.uv, u.uTexel);
  let c = fetch(tCurl, input.uv).x;
  var n = 0.5 * vec2f(abs(w.r.x) - abs(w.l.x), abs(w.b.x) - abs(w.a.x));
  n = n / (length(n) + 1e-5);
  let force = u.uCurl * c * vec2f(n.y, -n.x);
  let v = fetch(tVelocity, input.uv).xy + force * u.uDelta;
  // Bounded so that one violent stroke cannot blow the field up.
  return vec4f(clamp(v, vec2f(-10000.0), vec2f(10000.0)), 0.0, 1.0);
}
