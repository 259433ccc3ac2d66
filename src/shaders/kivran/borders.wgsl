// Garden borders at dusk. Layer 1 (uLayer 1): clipped hedges of foliage along both sides of the
// path, a low front row with an undulating top and a taller row behind it, leafy and mottled, lit
// softly from the low sun. Layer 0: the blooms of the borders, in pink and violet: tall spikes of
// florets and round flower heads in a bed in front of the hedges and rising from their tops, each
// with a golden eye (the accent). A share uEmission.w of the bloom points are petals that lift
// off and rise for uEmission.x seconds with uDrift and a push of uEmission.y, uEmission.z of a
// floret's size, swinging as they go. Computed from each point's index every frame; the
// pointer's wake and clicks stir them.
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

const FLOWER: u32 = 64u;  // points per flower
const SUN: vec3f = vec3f(-25.0, 40.0, -210.0);

// The hedge's height at depth z on one side, row 0 in front and row 1 behind.
fn hedge_top(z: f32, side: f32, row: f32) -> f32 {
  return 0.9 + 1.0 * row + 0.35 * noise3(vec3f(z * 0.28, side * 5.0 + row * 9.0, 1.0));
}

fn hedge_inner(row: f32) -> f32 {
  return 1.5 + 3.0 * row;
}

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let far = u.uLength + 10.0;
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);
  let sunDir = normalize(SUN);

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;
  var life = 1.0;

  if (u.uLayer > 0.5) {
    // Hedge foliage: points on the rounded box of a row, in small leafy clumps.
    let z = mix(4.0, -far, a);
    let side = select(-1.0, 1.0, b > 0.5);
    let row = select(0.0, 1.0, fract(b * 2.0) > 0.68);
    let top = hedge_top(z, side, row);
    let inner = hedge_inner(row);
    let depth = 1.2 + row * 0.8;
    let face = fract(c * 3.7);
    var local: vec2f;  // (distance from the path, height)
    var normal: vec3f;
    if (face < 0.5) {
      local = vec2f(inner, fract(c * 13.1) * top);
      normal = vec3f(-side, 0.0, 0.0);
    } else if (face < 0.85) {
      // The top, rounded at its front edge.
      let s = fract(c * 29.3);
      local = vec2f(inner + s * depth, top + 0.12 * sin(PI * s));
      normal = normalize(vec3f(-side * (1.0 - s) * 0.6, 1.0, 0.0));
    } else {
      local = vec2f(inner + depth, fract(c * 13.1) * top);
      normal = vec3f(side, 0.0, 0.0);
    }
    let clump = noise3(vec3f(z * 2.2, local.y * 2.2, side * 3.0 + row * 7.0));
    let bulge = 0.12 * clump + 0.05 * fract(c * 71.0);
    rest = vec3f(path_x(z) + side * local.x, local.y, z) + normal * bulge;
    let lit = 0.45 + 0.55 * max(dot(normal, sunDir), 0.0);
    let facingPath = select(0.55, 1.0, face < 0.5);
    tone = clamp(0.1 + 0.3 * clump + 0.25 * lit * facingPath - 0.08 * row, 0.0, 1.0);
    accent = select(0.0, 0.6, fract(c * 97.0) > 0.985);
    bright = (0.05 + 0.2 * lit * clump) * facingPath * (1.0 - 0.4 * row);
    size = 0.9 + 0.5 * fract(c * 5.0);
    life = 1.0 - smoothstep(far - 6.0, far, -z);
  } else {
    let j = i / FLOWER;
    let k = i % FLOWER;
    let z = mix(4.0, -far, rnd(j, 0u));
    let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
    let inHedge = rnd(j, 2u) > 0.55;
    let row = select(0.0, 1.0, inHedge && rnd(j, 3u) > 0.6);
    var stand: vec3f;
    if (inHedge) {
      let lateral = hedge_inner(row) + rnd(j, 4u) * (1.1 + 0.8 * row);
      stand = vec3f(path_x(z) + side * lateral, hedge_top(z, side, row), z);
    } else {
      let lateral = 0.75 + 0.65 * rnd(j, 4u);
      let x = path_x(z) + side * lateral;
      stand = vec3f(x, ground_height(x, z), z);
    }
    let spike = rnd(j, 5u) < 0.55;
    let hue = rnd(j, 6u);
    let flowerTone = clamp(select(0.35 * hue, 0.45 + 0.55 * hue, rnd(j, 7u) > 0.45), 0.0, 1.0);
    let stem = select(0.25 + 0.45 * rnd(j, 8u), 0.15 + 0.2 * rnd(j, 8u), inHedge);
    let sway = vec3f(sin(t * 0.9 + z * 0.4 + side), 0.0, cos(t * 0.7 + z * 0.3)) * 0.04;
    let headBase = stand + vec3f(0.0, stem, 0.0) + sway;
    let height = 0.35 + 0.4 * rnd(j, 9u);
    let globe = 0.09 + 0.08 * rnd(j, 9u);
    if (f32(k) >= f32(FLOWER) * (1.0 - u.uEmission.w)) {
      // A petal that lifts off and rises.
      let fl = flight(i, t);
      let origin = headBase + select(vec3f(0.0, globe, 0.0), vec3f(0.0, height * rnd(fl.key, 3u), 0.0), spike);
      rest = origin + (u.uDrift.xyz + vec3f(0.0, u.uEmission.y, 0.0)) * fl.age * 2.0 + flutter(fl.age, fl.key, 0.35);
      life = fl.fade;
      tone = flowerTone;
      accent = select(0.0, 0.5, rnd(fl.key, 4u) > 0.85);
      bright = 0.35 + 0.45 * pow(max(0.5 + 0.5 * sin(fl.age * 3.0 + rnd(fl.key, 5u) * TAU), 0.0), 4.0);
      size = max(u.uEmission.z, 0.1) * (1.3 + c);
    } else if (k < 6u) {
      // The stem.
      rest = stand + sway * a + vec3f(0.0, a * stem, 0.0);
      tone = 0.05;
      bright = 0.03;
      size = 0.6;
    } else if (spike) {
      // Florets spiral up a cone that narrows to the tip; the lowest are open, the tip in bud.
      let s = a;
      let w = s * 40.0 + b * 0.6;
      let r = (1.0 - s) * 0.07 + 0.012;
      rest = headBase + vec3f(cos(w) * r, s * height, sin(w) * r) + sway * s;
      tone = clamp(flowerTone + 0.25 * s, 0.0, 1.0);
      accent = select(0.0, 0.8, c > 0.9 && s < 0.6);
      bright = 0.3 + 0.25 * (1.0 - s);
      size = 1.0 + 0.4 * (1.0 - s);
    } else {
      // A round head of small flowers with golden eyes.
      let cz = 2.0 * a - 1.0;
      let w = b * TAU;
      let q = sqrt(max(1.0 - cz * cz, 0.0));
      let dir = vec3f(q * cos(w), cz, q * sin(w));
      rest = headBase + vec3f(0.0, globe, 0.0) + dir * globe * (0.9 + 0.15 * c);
      tone = clamp(flowerTone + 0.2 * dir.y, 0.0, 1.0);
      accent = select(0.0, 0.9, c > 0.85);
      bright = 0.25 + 0.25 * (0.5 + 0.5 * dir.y);
      size = 1.0;
    }
    life *= 1.0 - smoothstep(far - 6.0, far, -z);
  }

  return Point(rest, tone, accent, bright, size, life, fract(p.seed * 3.3));
}
