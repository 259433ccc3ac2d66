// Helpers of the layer shaders: random numbers keyed by an index, value noise and its curl,
// the scene path's centre line, the terrain height and the pointer displacement every layer
// carries, and the four resources every layer shader binds. The including shader declares its
// Uniforms struct with the members of layer-uniforms.wgsl.

@group(0) @binding(0) var<storage, read_write> particles: array<Particle>;
@group(0) @binding(1) var tFluid: texture_2d<f32>;
@group(0) @binding(2) var tSpectrum: texture_2d<f32>;
@group(0) @binding(3) var<uniform> uniforms: Uniforms;

const PI: f32 = 3.14159265;
const TAU: f32 = 6.2831853;

// The k-th random number in [0, 1) of an object (a plant, a thread, a tree) keyed by `key`.
fn rnd(key: u32, k: u32) -> f32 {
  return hash01(pcg(key * 0x27d4eb2du + 0x165667b1u) ^ (k * 0x9e3779b9u));
}

fn hash3(p: vec3i) -> f32 {
  let h = pcg((bitcast<u32>(p.x) * 73856093u) ^ pcg((bitcast<u32>(p.y) * 19349663u) ^ pcg(bitcast<u32>(p.z) * 83492791u)));
  return f32(h >> 8u) * (1.0 / 16777216.0);
}

// Smooth value noise in [0, 1).
fn noise3(p: vec3f) -> f32 {
  let i = vec3i(floor(p));
  let f = fract(p);
  let u = f * f * (3.0 - 2.0 * f);
  let a = mix(mix(hash3(i), hash3(i + vec3i(1, 0, 0)), u.x), mix(hash3(i + vec3i(0, 1, 0)), hash3(i + vec3i(1, 1, 0)), u.x), u.y);
  let b = mix(mix(hash3(i + vec3i(0, 0, 1)), hash3(i + vec3i(1, 0, 1)), u.x),
              mix(hash3(i + vec3i(0, 1, 1)), hash3(i + vec3i(1, 1, 1)), u.x), u.y);
  return mix(a, b, u.z);
}

fn fbm3(p: vec3f) -> f32 {
  return 0.5 * noise3(p) + 0.3 * noise3(p * 2.03 + 17.0) + 0.2 * noise3(p * 4.01 + 41.0);
}

// A cheap divergence-free-looking swirl: three offset noises as a velocity field, centred on 0.
fn swirl(p: vec3f) -> vec3f {
  return vec3f(noise3(p + vec3f(0.0, 11.3, 5.1)), noise3(p + vec3f(7.7, 0.0, 19.9)), noise3(p + vec3f(23.1, 3.7, 0.0))) * 2.0 - 1.0;
}

// The x of the path's centre line at depth z (the journey's sway, vanishing at both ends).
fn path_x(z: f32) -> f32 {
  let u = clamp(-z / max(uniforms.uLength, 1e-3), 0.0, 1.0);
  let a = PI * u;
  let s = sin(a);
  return uniforms.uPathAmplitude * s * s * sin(2.0 * a * uniforms.uPathTurns);
}

// Ground height: hills and dunes away from a flat channel carved along the path (uCarve is its
// half width), with rocks everywhere.
// Scenes without hills or dunes skip their noise: the term would be multiplied by zero.
fn ground_height(x: f32, z: f32) -> f32 {
  let side = abs(x - path_x(z));
  let open = smoothstep(uniforms.uCarve * 0.5, uniforms.uCarve * 1.5 + 0.5, side);
  let s = uniforms.uHillScale;
  var hills = 0.0;
  if (uniforms.uHills != 0.0) {
    hills = uniforms.uHills * (fbm3(vec3f(x * s, 0.0, z * s)) - 0.3) * open;
  }
  var dunes = 0.0;
  if (uniforms.uDunes != 0.0) {
    dunes = uniforms.uDunes * sin(z * 0.9 + 1.7 * sin(x * 0.35)) * (0.4 + 0.6 * open);
  }
  let rocks = uniforms.uRocks * (noise3(vec3f(x * 2.1, 3.0, z * 2.1)) * 0.7 + noise3(vec3f(x * 7.3, 5.0, z * 7.3)) * 0.3);
  return hills + dunes + rocks;
}

// A layer whose shape is recomputed every frame keeps the pointer's push as an offset in `home`
// that springs back; returns the displaced position and sets the streak velocity.
fn displaced(p: ptr<function, Particle>, rest: vec3f, glow_out: ptr<function, f32>) -> vec3f {
  let dt = clamp(uniforms.uDelta, 0.0, 0.1);
  var offset = (*p).home;
  if (uniforms.uFrame < 0.5) {
    offset = vec3f(0.0);
  }
  let reaction = pointer_reaction(rest + offset);
  offset = (offset + reaction.xyz * dt * 0.6) * exp(-1.8 * dt);
  (*p).home = offset;
  let position = rest + offset;
  let step = position - (*p).position;
  // A particle that jumped (respawned, wrapped) draws no streak for that frame.
  let moving = uniforms.uFrame > 0.5 && dt > 0.0 && dot(step, step) < 0.25;
  (*p).velocity = select(vec3f(0.0), step / max(dt, 1e-4), moving);
  *glow_out = reaction.w;
  return position;
}

// v at unit length; a vector with no direction stays (nearly) zero instead of undefined.
fn safe_normalize(v: vec3f) -> vec3f {
  return v * inverseSqrt(max(dot(v, v), 1e-24));
}

// The spectrum byte of band b in 0..1 (silent: 0).
fn spectrum(b: f32) -> f32 {
  return textureLoad(tSpectrum, vec2i(clamp(i32(b * 255.0), 0, 255), 0), 0).r;
}
