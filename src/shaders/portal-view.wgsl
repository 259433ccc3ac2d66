// The opening of a portal: a quad standing at the far end of the scene (uCenter, on the ground)
// uHalfWidth wide on each side and uHeight tall, through which the next scene's render target
// tNext shows at the same screen position. The opening is a rounded rectangle, or an arch with
// a round top when uRound is 1; outside it nothing is drawn (and no depth is written), and a rim
// of the next scene's glow uGlow lines its edge, brighter with the music's envelope and while
// the portal is still closing in (uOpen small). The opening writes alpha 0 where the rest of the
// scene's image holds 1: the final grade grades what it marks as the next scene is graded.
struct Uniforms {
  projectionMatrix: mat4x4f,
  viewMatrix: mat4x4f,
  modelMatrix: mat4x4f,
  uCenter: vec4f,
  uGlow: vec4f,
  resolution: vec2f,
  uEnvelope: f32,
  uHalfWidth: f32,
  uHeight: f32,
  uOpen: f32,
  uRound: f32,
  uTime: f32,
}

@group(0) @binding(0) var portalSampler: sampler;
@group(0) @binding(1) var tNext: texture_2d<f32>;
@group(0) @binding(2) var<uniform> uniforms: Uniforms;

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) local: vec2f,  // scene units from the bottom centre of the opening
}

@vertex
fn vs(@location(0) corner: vec2f) -> VertexOut {
  let u = uniforms;
  let local = vec2f(corner.x * u.uHalfWidth, (corner.y * 0.5 + 0.5) * u.uHeight);
  let world = u.modelMatrix * vec4f(u.uCenter.xyz + vec3f(local, 0.0), 1.0);
  var out: VertexOut;
  out.position = u.projectionMatrix * u.viewMatrix * world;
  out.local = local;
  return out;
}

// Signed distance to the opening's outline: negative inside.
fn opening_distance(p: vec2f) -> f32 {
  let u = uniforms;
  let hw = max(u.uHalfWidth, 1e-4);
  let h = u.uHeight;
  // Rounded rectangle (corner radius up to a quarter of the width) or arch (radius = halfLen width).
  let radius = mix(min(hw * 0.5, 0.3), hw, clamp(u.uRound, 0.0, 1.0));
  let centre = vec2f(0.0, h * 0.5);
  let halfSize = vec2f(hw, h * 0.5);
  let q = abs(p - centre) - halfSize + vec2f(radius);
  var d = length(max(q, vec2f(0.0))) + min(max(q.x, q.y), 0.0) - radius;
  // The bottom edge stands on the ground: keep it square.
  if (p.y < h * 0.5) {
    d = max(abs(p.x) - hw, -p.y);
  }
  return d;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let uv = input.position.xy / u.resolution;
  let next = textureSampleLevel(tNext, portalSampler, uv, 0.0).rgb;
  let d = opening_distance(input.local);
  if (d > 0.0) {
    discard;
  }
  let rimWidth = 0.04 + 0.05 * (1.0 - u.uOpen);
  let rim = exp(d / rimWidth);
  let shimmer = 0.85 + 0.15 * sin(u.uTime * 2.1 + input.local.y * 5.0);
  let glow = u.uGlow.rgb * rim * shimmer * (0.6 + 1.5 * u.uEnvelope + 1.2 * (1.0 - u.uOpen));
  return vec4f(next * (1.0 - 0.5 * rim) + glow, 0.0);
}
