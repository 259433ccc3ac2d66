// The portal's swarm: particles that outline the opening at the far end of a scene. Each one
// owns a place along the outline (left side up, across the top, right side down; an ellipse for
// uShape 2), travels slowly along it and hovers in a thin cloud around it, with a sparse halo
// further out. The opening is uSize.x wide on each side and uSize.y tall; while it is closed the
// swarm is a seam of light that widens into the outline as uOpen grows. The swarm shines with
// uPresence, breathes with the envelope and the kick, follows the spectrum along the outline,
// and answers the pointer (particles/react.wgsl). One invocation per particle, 64 per workgroup.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"

struct Uniforms {
  uCenter: vec4f,
  uOpen: f32,
  uPresence: f32,
  uShape: f32,
  uSize: vec4f,  // half width, height, cloud thickness, halo reach
  uTime: f32,
  uDelta: f32,
  uFrame: f32,
  uEnvelope: f32,
  uKick: f32,
  uOnset: f32,
  uBass: f32,
  uPointerDirection: vec4f,
  uPointerDrag: vec4f,
  uPointerOrigin: vec4f,
  uPulse: vec4f,
  uWake: array<vec4f, 32>,
  uCameraRight: vec4f,
  uCameraUp: vec4f,
  uFluid: vec4f,
  uViewProjection: mat4x4f,
}

@group(0) @binding(0) var<storage, read_write> particles: array<Particle>;
@group(0) @binding(1) var tFluid: texture_2d<f32>;
@group(0) @binding(2) var tSpectrum: texture_2d<f32>;
@group(0) @binding(3) var<uniform> uniforms: Uniforms;

const PI: f32 = 3.14159265;

// A point of the outline at s in [0, 1) and the outward normal there, in the portal's plane
// (x across, y up from the ground at the portal's centre).
fn outline(s: f32, hw: f32, h: f32, shape: f32) -> vec4f {
  if (shape > 1.5) {
    let a = s * 2.0 * PI;
    let n = vec2f(cos(a), sin(a));
    return vec4f(vec2f(0.0, 0.5 * h) + n * vec2f(hw, 0.5 * h), n);
  }
  let r = select(min(hw * 0.5, 0.3), hw, shape > 0.5);
  let side = max(h - r, 0.0);
  let arc = 0.5 * PI * r;
  let top = max(2.0 * (hw - r), 0.0);
  var d = s * (2.0 * side + 2.0 * arc + top);
  if (d < side) {
    return vec4f(-hw, d, -1.0, 0.0);
  }
  d -= side;
  if (d < arc) {
    let a = PI - d / max(r, 1e-5);
    let n = vec2f(cos(a), sin(a));
    return vec4f(vec2f(-hw + r, h - r) + n * r, n);
  }
  d -= arc;
  if (d < top) {
    return vec4f(-hw + r + d, h, 0.0, 1.0);
  }
  d -= top;
  if (d < arc) {
    let a = 0.5 * PI - d / max(r, 1e-5);
    let n = vec2f(cos(a), sin(a));
    return vec4f(vec2f(hw - r, h - r) + n * r, n);
  }
  d -= arc;
  return vec4f(hw, max(h - r - d, 0.0), 1.0, 0.0);
}

@compute @workgroup_size(64)
fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&particles)) {
    return;
  }
  let u = uniforms;
  var p = particles[i];
  let dt = max(u.uDelta, 0.0);
  let t = u.uTime;

  // The particle's own constants, from the seed pass.
  let halo = step(0.86, p.data.x);
  let direction = select(-1.0, 1.0, p.data.y > 0.5);
  let speed = (0.004 + 0.012 * p.data.z) * direction;
  let s = fract(p.seed + speed * t);
  let o = outline(s, u.uSize.x, u.uSize.y, u.uShape);

  // Cloud around the outline: thin for most, a sparse halo for the rest.
  let thickness = u.uSize.z * 0.05 * (0.3 + u.uOpen);
  let reach = u.uSize.w * 0.3 * (0.4 + 0.6 * u.uOpen);
  let spread = mix(thickness * p.data.w * p.data.w, reach * (0.3 + p.data.w), halo);
  let wobble = vec3f(sin(t * (0.7 + p.data.z) + p.seed * 40.0), sin(t * (0.9 + p.data.w) + p.seed * 23.0),
                     sin(t * (0.6 + p.data.x) + p.seed * 31.0));
  let out = o.zw * spread * (0.6 + 0.4 * wobble.x) + vec2f(wobble.y, wobble.z) * spread * 0.35;
  let breathe = 1.0 + 0.08 * u.uEnvelope + 0.06 * u.uKick;
  let across = o.xy * vec2f(breathe, 1.0) + out;
  let goal = u.uCenter.xyz + vec3f(across, (p.home.z * 0.5) * (thickness + spread) + wobble.z * 0.03);

  let reaction = pointer_reaction(p.position);
  if (u.uFrame < 0.5) {
    p.position = goal;
    p.velocity = vec3f(0.0);
  } else {
    let before = p.position;
    // Follow the place on the outline (critically damped), carried by the pointer's reaction.
    let pull = 1.0 - exp(-6.0 * dt);
    p.position = mix(p.position, goal, pull) + reaction.xyz * dt;
    p.velocity = select(vec3f(0.0), (p.position - before) / dt, dt > 0.0);
  }

  let bin = textureLoad(tSpectrum, vec2i(i32(s * 255.0), 0), 0).r;
  let flicker = 0.75 + 0.25 * sin(t * (2.0 + 3.0 * p.data.x) + p.seed * 90.0);
  let light = u.uPresence * mix(1.0, 0.35, halo) * flicker * (1.0 + 0.6 * u.uEnvelope + 0.5 * u.uKick + 0.8 * bin);
  p.life = 1.0;
  p.size = mix(0.8 + 0.8 * p.data.z, 0.6, halo) * (1.0 + 0.3 * u.uOnset);
  p.color = vec4f(p.color.x, select(0.0, 0.8, p.data.w > 0.8), light * (1.0 + 2.0 * reaction.w), p.color.w);
  particles[i] = p;
}
