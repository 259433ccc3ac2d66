// How particles answer the viewer's pointer, for the simulate shaders (layers and portal).
// The including shader declares, besides the particle record, these members of its Uniforms:
//   uPointerDirection: vec4f  ray from the eye through the pointer (xyz), cone width w
//   uPointerDrag: vec4f       pointer velocity at unit depth (xyz), smoothed speed w
//   uPointerOrigin: vec4f     the eye in the drawn scene's coordinates (xyz), presence w
//   uPulse: vec4f             ray of the last click (xyz), its age in seconds w (3 = spent)
//   uWake: array<vec4f, 32>   16 slots: (direction, age) then (velocity at unit depth, strength)
//   uCameraRight: vec4f       screen width at unit depth, along the camera's right (xyz)
//   uCameraUp: vec4f          screen height at unit depth, along the camera's up (xyz)
//   uFluid: vec4f             fluid grid texel size (xy), strength z (0 while the fluid rests)
//   uViewProjection: mat4x4f  scene space of the drawn scene to clip space
// and the binding `tFluid: texture_2d<f32>` (grid texels per second, row 0 at the top).
//
// pointer_reaction(p) gives (velocity xyz in scene units per second, glow w in 0..1): the wake
// of the pointer's recent strokes drags particles along the stroke and parts them from its path,
// a click sends an expanding shell along its ray that pushes particles outward, the fluid the
// pointer stirs carries particles with its flow, and particles near the pointer's ray glow.

const WAKE_SLOTS: u32 = 16u;
const WAKE_LIFE: f32 = 1.6;
const PULSE_LIFE: f32 = 3.0;

// Distance along a ray (t) and squared distance from it (r2) of the point p.
fn ray_distance(p: vec3f, origin: vec3f, direction: vec3f) -> vec2f {
  let d = p - origin;
  let t = dot(d, direction);
  let off = d - direction * t;
  return vec2f(t, dot(off, off));
}

// Drag and parting of the sixteen wake slots.
fn wake_velocity(p: vec3f) -> vec3f {
  let origin = uniforms.uPointerOrigin.xyz;
  var v = vec3f(0.0);
  for (var i = 0u; i < WAKE_SLOTS; i++) {
    let a = uniforms.uWake[2u * i];
    let b = uniforms.uWake[2u * i + 1u];
    let age = a.w;
    let strength = b.w;
    if (age >= WAKE_LIFE || strength <= 0.0) {
      continue;
    }
    let dir = a.xyz;
    let q = ray_distance(p, origin, dir);
    if (q.x <= 0.2) {
      continue;
    }
    // The wake widens as it ages and with the distance along its ray.
    let radius = q.x * (0.05 + 0.06 * age);
    let w = exp(-q.y / (radius * radius));
    let fade = 1.0 - age / WAKE_LIFE;
    let k = w * fade * fade * strength;
    let along = b.xyz * q.x;  // the stroke's velocity at the particle's depth
    let away = (p - origin - dir * q.x) / max(sqrt(q.y), 1e-4);
    v += (along * 0.9 + away * (0.6 * q.x * 0.1)) * k;
  }
  return v;
}

// The shell a click sends along its ray: (push velocity, glow).
fn pulse_velocity(p: vec3f) -> vec4f {
  let age = uniforms.uPulse.w;
  if (age >= PULSE_LIFE) {
    return vec4f(0.0);
  }
  let origin = uniforms.uPointerOrigin.xyz;
  let dir = uniforms.uPulse.xyz;
  let front = 1.0 + age * 7.0;
  let centre = origin + dir * front;
  let d = p - centre;
  let dist = length(d);
  let shell = 0.35 + age * 1.2;
  let off = (dist - shell) / (0.25 + 0.3 * age);
  let band = exp(-off * off);
  let left = 1.0 - age / PULSE_LIFE;
  let fade = left * left;
  let push = d / max(dist, 1e-3) * (2.2 * band * fade);
  return vec4f(push, band * fade);
}

// The fluid's flow at the particle's place on screen, in scene units per second.
fn fluid_velocity(p: vec3f) -> vec3f {
  let strength = uniforms.uFluid.z;
  if (strength <= 0.0) {
    return vec3f(0.0);
  }
  let clip = uniforms.uViewProjection * vec4f(p, 1.0);
  if (clip.w <= 0.1) {
    return vec3f(0.0);
  }
  let ndc = clip.xy / clip.w;
  if (abs(ndc.x) >= 1.0 || abs(ndc.y) >= 1.0) {
    return vec3f(0.0);
  }
  let size = vec2f(textureDimensions(tFluid));
  let uv = vec2f(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  let texel = vec2i(min(uv * size, size - 1.0));
  let flow = textureLoad(tFluid, texel, 0).xy * uniforms.uFluid.xy;  // screen fractions per second
  return (uniforms.uCameraRight.xyz * flow.x - uniforms.uCameraUp.xyz * flow.y) * (clip.w * strength);
}

// Glow of particles close to the pointer's ray, scaled by the pointer's presence.
fn pointer_glow(p: vec3f) -> f32 {
  let presence = uniforms.uPointerOrigin.w;
  if (presence <= 0.0) {
    return 0.0;
  }
  let q = ray_distance(p, uniforms.uPointerOrigin.xyz, uniforms.uPointerDirection.xyz);
  if (q.x <= 0.2) {
    return 0.0;
  }
  let radius = q.x * uniforms.uPointerDirection.w;
  return presence * exp(-q.y / max(radius * radius, 1e-12)) * (0.4 + uniforms.uPointerDrag.w);
}

fn pointer_reaction(p: vec3f) -> vec4f {
  let pulse = pulse_velocity(p);
  let v = wake_velocity(p) + pulse.xyz + fluid_velocity(p);
  return vec4f(v, clamp(pointer_glow(p) + pulse.w, 0.0, 1.0));
}
