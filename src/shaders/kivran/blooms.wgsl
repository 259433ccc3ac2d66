// A night garden over still water. Layer 0 (uLayer 0) grows the plants: slender stems rising
// from the water, each crowned by a blossom of five to eight cupped petals around a glowing
// heart, and petals that come loose: a share uEmission.w of every plant's points leave its
// blossom at uEmission.y metres per second, live uEmission.x seconds at uEmission.z of their
// size, drift with uDrift and a slow swirl, and sink into the water. Layer 1 draws the same
// garden mirrored in the water (every other point of layer 0), dimmer and trembling with
// ripples. Everything is computed from each point's index, so both layers agree exactly.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBrightness: f32,
  uLayer: f32,
}

const POINTS: u32 = 256u;  // points per plant
const STEM: u32 = 40u;
const HEART: u32 = 20u;

struct Point {
  position: vec3f,
  tone: f32,
  accent: f32,
  bright: f32,
  size: f32,
  life: f32,
}

// Point k of plant j at time t.
fn plant_point(j: u32, k: u32, t: f32) -> Point {
  let u = uniforms;
  let far = u.uLength + 14.0;
  let z = mix(4.0, -far, rnd(j, 0u));
  let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
  let lateral = 0.9 + pow(rnd(j, 2u), 1.4) * 7.5;
  let base = vec3f(path_x(z) + side * lateral, 0.0, z + (rnd(j, 3u) - 0.5) * 0.6);
  let height = (0.35 + 1.1 * rnd(j, 4u)) * (0.7 + 0.3 * min(lateral / 3.0, 1.5));
  let radius = 0.12 + 0.2 * rnd(j, 5u);
  let petals = 5.0 + floor(rnd(j, 6u) * 4.0);
  let hue = rnd(j, 7u);
  // The stem leans toward the path and sways a little.
  let sway = vec3f(sin(t * 0.5 + rnd(j, 8u) * TAU), 0.0, cos(t * 0.37 + rnd(j, 9u) * TAU)) * 0.03 * height;
  let lean = vec3f(-side * 0.18 * height, 0.0, 0.0);
  let head = base + vec3f(0.0, height, 0.0) + lean + sway;
  // The blossom opens toward the viewer's side of the garden and up.
  let facing = normalize(vec3f(-side * 0.45, 1.0, 0.25));
  let across = normalize(cross(facing, vec3f(0.0, 0.0, 1.0)));
  let along = cross(across, facing);

  let key = j * POINTS + k;
  let a = rnd(key, 11u);
  let b = rnd(key, 12u);
  let c = rnd(key, 13u);
  var pt: Point;
  pt.life = 1.0 - smoothstep(far - 8.0, far, -z);
  let emitted = f32(k) >= f32(POINTS) * (1.0 - u.uEmission.w);

  if (k < STEM) {
    let f = f32(k) / f32(STEM);
    pt.position = base + (head - base) * f + lean * (f * f - f) + vec3f(a - 0.5, 0.0, b - 0.5) * 0.01;
    pt.tone = 0.05 + 0.2 * f;
    pt.accent = 0.0;
    pt.bright = 0.12;
    pt.size = 0.5;
  } else if (k < STEM + HEART) {
    let r = sqrt(a) * radius * 0.22;
    let w = b * TAU;
    pt.position = head + (across * cos(w) + along * sin(w)) * r + facing * (radius * 0.12 * (1.0 - a) + 0.02);
    pt.tone = 0.9;
    pt.accent = 0.85;
    pt.bright = 0.9;
    pt.size = 0.7 + 0.6 * c;
  } else if (!emitted) {
    // A petal: pick one, then a place on its blade (wide in the middle, pointed at the tip).
    let which = floor(a * petals);
    let d = sqrt(b);
    let width = sin(PI * d) * (0.55 / petals) * TAU * 0.5;
    let w = (which + 0.5 + (c - 0.5) * width / (TAU / petals)) / petals * TAU + rnd(j, 10u) * TAU;
    let breathe = 1.0 + 0.05 * sin(t * 0.8 + rnd(j, 14u) * TAU) + 0.1 * u.uEnvelope;
    let r = (0.2 + 0.8 * d) * radius * breathe;
    let cup = radius * 0.55 * d * d;
    pt.position = head + (across * cos(w) + along * sin(w)) * r + facing * cup;
    pt.tone = clamp(0.2 + 0.45 * hue + 0.35 * d, 0.0, 1.0);
    pt.accent = 0.35 * (1.0 - d) * (1.0 - d);
    pt.bright = 0.22 + 0.3 * d;
    pt.size = 0.8 + 0.5 * c;
  } else {
    // A loose petal on its journey, restarted every uEmission.x seconds.
    let life = max(u.uEmission.x, 0.5);
    let phase = rnd(key, 15u);
    let cycle = floor(t / life + phase);
    let age = (t / life + phase - cycle) * life;
    let seed = key * 7u + u32(cycle);
    let w = rnd(seed, 1u) * TAU;
    let dir = normalize(vec3f(cos(w), 0.4 + rnd(seed, 2u), sin(w)));
    let start = head + (across * cos(w) + along * sin(w)) * radius * 0.8;
    let drift = u.uDrift.xyz * age + dir * u.uEmission.y * age * exp(-0.15 * age);
    let flutter = swirl(start * 0.7 + vec3f(0.0, t * 0.2, rnd(seed, 3u) * 9.0)) * 0.15 * age;
    pt.position = start + drift + flutter;
    let f = age / life;
    pt.life *= smoothstep(0.0, 0.08, f) * (1.0 - smoothstep(0.7, 1.0, f)) * smoothstep(-0.02, 0.05, pt.position.y);
    pt.tone = clamp(0.35 + 0.5 * hue, 0.0, 1.0);
    pt.accent = 0.1;
    pt.bright = 0.5;
    pt.size = max(u.uEmission.z, 0.1) * (1.0 + c);
  }
  return pt;
}

@compute @workgroup_size(64)
fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&particles)) {
    return;
  }
  let u = uniforms;
  var p = particles[i];
  let t = u.uTime;
  let mirror = u.uLayer > 0.5;
  let source = select(i, 2u * i, mirror);
  var pt = plant_point(source / POINTS, source % POINTS, t);
  var rest = pt.position;
  var bright = pt.bright * u.uBrightness;
  if (mirror) {
    // Mirrored in the water, broken up by slow ripples, fading with depth below the surface.
    let ripple = sin(rest.x * 3.1 + t * 1.2) * sin(rest.z * 2.3 - t * 0.9);
    rest = vec3f(rest.x + ripple * 0.02 * rest.y, -rest.y * (1.0 + 0.03 * ripple), rest.z);
    bright *= 0.32 * exp(rest.y * 0.6);
  }
  var glow = 0.0;
  p.position = displaced(&p, rest, &glow);
  p.life = pt.life;
  p.size = pt.size;
  let audio = 1.0 + 0.5 * u.uEnvelope + 0.4 * u.uKick + 0.3 * u.uBurst + 0.4 * spectrum(rnd(source / POINTS, 16u));
  p.color = vec4f(pt.tone, pt.accent, bright * audio * (1.0 + 2.5 * glow), p.color.w);
  particles[i] = p;
}
