// A kelp forest under water. Layer 0 (uLayer 0): kelp that rises from the sandy seabed toward the
// surface, each plant a swaying stipe hung with long rippling blades and small floats, darker below
// and lit gold-green toward the light. Layer 1: bubbles that rise in wobbling strings from vents in
// the sand and grow as they near the surface. Layer 2: the surface seen from below, a rippling
// sheet at SURFACE with moving caustic light, bright inside the window of sky overhead and around
// the sun, dim silver beyond it where it mirrors the water. Computed from each point's index
// every frame; the pointer's wake and clicks stir the water.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBrightness: f32,
  uLayer: f32,
}

#include "flight.wgsl"
#include "point.wgsl"

const SURFACE: f32 = 7.5;
const POINTS: u32 = 1024u;  // points per kelp plant
const STRING: u32 = 48u;    // bubbles per vent
const SUN: vec3f = vec3f(8.0, 70.0, -150.0);

// The current: a slow back-and-forth surge along x that bends the plants more toward the top.
fn current(y: f32, z: f32, phase: f32, t: f32) -> vec3f {
  let surge = sin(t * 0.45 + phase + z * 0.04) * 0.6 + sin(t * 1.1 + phase * 2.0 - y * 0.5) * 0.15;
  return vec3f(surge * (0.2 + 0.8 * y / SURFACE), 0.0, 0.25 * sin(t * 0.3 + phase) * y / SURFACE);
}

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let far = u.uLength + 14.0;
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;
  var life = 1.0;

  if (u.uLayer < 0.5) {
    let j = i / POINTS;
    let k = i % POINTS;
    let z = mix(5.0, -far, rnd(j, 0u));
    let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
    let x = path_x(z) + side * (1.2 + pow(rnd(j, 2u), 0.8) * 11.0);
    let base = vec3f(x, ground_height(x, z), z);
    let height = mix(3.5, SURFACE + 0.3, pow(rnd(j, 3u), 0.6));
    let phase = rnd(j, 4u) * TAU;
    if (k < POINTS / 4u) {
      // The stipe.
      let y = a * height;
      rest = base + vec3f(0.0, y, 0.0) + current(y, z, phase, t) + vec3f(b - 0.5, 0.0, c - 0.5) * 0.03;
      tone = 0.25 + 0.25 * a;
      bright = 0.12;
      size = 0.8;
    } else {
      // A blade: from a node along the stipe, long and narrow, trailing with the current and rippling.
      let blade = (k - POINTS / 4u) / 24u;
      let bk = j * 64u + blade;
      let y = height * (0.12 + 0.88 * rnd(bk, 1u));
      let anchor = base + vec3f(0.0, y, 0.0) + current(y, z, phase, t);
      let az = rnd(bk, 2u) * TAU;
      let len = 0.5 + 0.6 * rnd(bk, 3u);
      let s = a;
      let out = normalize(vec3f(cos(az), 0.9 + 0.4 * rnd(bk, 4u), sin(az)));
      let ripple = sin(s * 9.0 - t * 2.2 + az) * 0.06 * s;
      let across = normalize(vec3f(-out.z, 0.0, out.x));
      rest = anchor + out * s * len + current(y, z, phase + 1.0, t) * s * 0.4 + across * ((b - 0.5) * 0.09 * sin(PI * s) + ripple);
      // The float at the blade's root.
      if (c < 0.08) {
        rest = anchor + out * 0.04 + vec3f(b - 0.5, fract(b * 7.0) - 0.5, fract(b * 13.0) - 0.5) * 0.05;
      }
      let up = y / SURFACE;
      tone = clamp(0.3 + 0.3 * up + 0.15 * s * b, 0.0, 1.0);
      accent = clamp((up - 0.55) * 1.6, 0.0, 1.0) * (0.4 + 0.6 * b) * 0.7;
      bright = (0.08 + 0.45 * up * up) * (0.7 + 0.3 * sin(s * 6.0 + t + az));
      size = select(0.8 + 0.5 * c, 1.5, c < 0.08);
    }
    life = 1.0 - smoothstep(far - 8.0, far, -z);
  } else if (u.uLayer < 1.5) {
    // A bubble in the string of one vent.
    let j = i / STRING;
    let z = mix(4.0, -far, rnd(j, 0u));
    let side = rnd(j, 1u) * 2.0 - 1.0;
    let x = path_x(z) + side * (0.8 + 7.0 * abs(side));
    let vent = vec3f(x, ground_height(x, z), z);
    let span = 9.0 + 4.0 * rnd(j, 2u);
    let f = fract(t / span + a);
    let y = f * (SURFACE - vent.y);
    let wobble = vec3f(sin(t * 5.0 + a * 40.0), 0.0, cos(t * 4.3 + a * 31.0)) * 0.03 * (1.0 + f * 3.0);
    rest = vent + vec3f(0.0, y, 0.0) + wobble + current(y, z, rnd(j, 3u) * TAU, t) * 0.5 + vec3f(b - 0.5, 0.0, c - 0.5) * 0.15 * f;
    life = smoothstep(0.0, 0.03, f) * (1.0 - smoothstep(0.93, 1.0, f)) * (1.0 - smoothstep(far - 8.0, far, -z));
    tone = 0.8 + 0.2 * b;
    accent = 0.25 * f;
    bright = 0.3 + 0.5 * f;
    size = 0.5 + 1.3 * f * (0.5 + b);
  } else {
    // The surface, seen from below.
    let z = mix(8.0, -far - 6.0, a);
    let x = path_x(z) + (b - 0.5) * 34.0;
    let w = 0.16 * sin(x * 0.7 + t * 0.9) + 0.11 * sin(z * 1.05 - t * 0.75 + x * 0.3) + 0.06 * sin((x + z) * 2.3 + t * 1.7);
    rest = vec3f(x, SURFACE + w, z);
    // Caustic bands where the ripples focus the light.
    let caustic = pow(max(0.5 + 0.5 * sin(x * 2.1 + sin(z * 1.7 + t * 0.8) * 1.6 + t * 0.6) * sin(z * 2.4 - sin(x * 1.3 - t * 0.7) * 1.4), 0.0), 3.0);
    let eye = u.uCamera.xyz;
    let dir = normalize(rest - eye);
    let window = smoothstep(0.62, 0.74, dir.y);  // the circle of sky overhead
    let sunward = pow(max(dot(dir, normalize(SUN - eye)), 0.0), 60.0);
    tone = 0.45 + 0.35 * caustic;
    accent = clamp(sunward * 2.0 + 0.3 * window * caustic, 0.0, 1.0);
    bright = (0.05 + 0.25 * caustic) * mix(0.35, 1.4, window) + 3.0 * sunward;
    size = 0.6 + 0.6 * c + 1.5 * sunward;
    life = 1.0;
  }

  return Point(rest, tone, accent, bright, size, life, fract(p.seed * 7.1));
}
