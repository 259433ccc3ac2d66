// An autumn wood at sunset: maple trees along both sides of the path, each a dark trunk with a
// few branches under a crown of leaves gathered in clumps, lit warm on the side that faces the
// low sun and deeper red in the shade; a few trees keep some green (the palette's accent). A share
// uEmission.w of every tree's points are falling leaves: they let go of the crown, live
// uEmission.x seconds at uEmission.z of a leaf's size, swing from side to side as they fall with
// uDrift and a push of uEmission.y, settle on the ground and fade. Computed from each point's
// index every frame; the pointer's wake and clicks scatter them.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBrightness: f32,
}

const POINTS: u32 = 2048u;  // points per tree
const WOOD: u32 = 240u;     // trunk and branch points
const CLUMPS: u32 = 28u;

@compute @workgroup_size(64)
fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&particles)) {
    return;
  }
  let u = uniforms;
  var p = particles[i];
  let t = u.uTime;
  let j = i / POINTS;
  let k = i % POINTS;
  let far = u.uLength + 16.0;

  // The tree.
  let z = mix(6.0, -far, rnd(j, 0u));
  let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
  let lateral = 3.2 + pow(rnd(j, 2u), 1.2) * 12.0;
  let bx = path_x(z) + side * lateral;
  let base = vec3f(bx, ground_height(bx, z) - 0.05, z);
  let scale = 0.8 + 0.5 * rnd(j, 3u) + 0.04 * lateral;
  let trunk = (1.6 + 1.2 * rnd(j, 4u)) * scale;
  let crown = vec3f(1.3 + 0.9 * rnd(j, 5u), 1.0 + 0.7 * rnd(j, 6u), 1.3 + 0.9 * rnd(j, 7u)) * scale;
  let lean = vec3f(-side * 0.25, 0.0, 0.0) * trunk * rnd(j, 8u);
  let centre = base + vec3f(0.0, trunk + crown.y * 0.55, 0.0) + lean;
  let hue = rnd(j, 9u);
  let green = select(0.0, 0.6 + 0.4 * rnd(j, 10u), rnd(j, 11u) > 0.9);
  let sun = normalize(vec3f(-0.8, 0.35, -1.0));

  let key = i;
  let a = rnd(key, 21u);
  let b = rnd(key, 22u);
  let c = rnd(key, 23u);
  let breeze = vec3f(sin(t * 0.7 + bx * 0.3 + z * 0.2), 0.0, 0.3 * sin(t * 0.5 + z * 0.3)) * 0.06;

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size: f32;
  var life = (1.0 - smoothstep(far - 10.0, far, -z)) * (1.0 - smoothstep(14.0, 38.0, u.uCamera.z - z));
  let falling = f32(k) >= f32(POINTS) * (1.0 - u.uEmission.w);

  // The clump a crown point belongs to, and a point in it.
  let clump = u32(a * f32(CLUMPS));
  let cd = safe_normalize(vec3f(rnd(j * CLUMPS + clump, 31u), rnd(j * CLUMPS + clump, 32u), rnd(j * CLUMPS + clump, 33u)) * 2.0 - 1.0);
  let cr = 0.35 + 0.5 * rnd(j * CLUMPS + clump, 34u);
  let offset = normalize(vec3f(b, c, fract(a * 7.7)) * 2.0 - 1.0 + vec3f(1e-3)) * pow(fract(a * 13.1), 0.5) * 0.26 * scale;
  let leaf = centre + cd * crown * cr + offset;
  let light = 0.5 + 0.5 * dot(normalize(leaf - centre + vec3f(1e-3)), sun);

  if (k < WOOD) {
    // Trunk (first half of the wood points) and four branches reaching into the crown.
    let f = fract(a * 3.7);
    if (k < WOOD / 2u) {
      rest = base + vec3f(0.0, f * (trunk + crown.y * 0.3), 0.0) + lean * f + vec3f(b - 0.5, 0.0, c - 0.5) * 0.08 * scale * (1.0 - 0.6 * f);
    } else {
      let w = floor(b * 4.0) / 4.0 * TAU + rnd(j, 12u) * TAU;
      let dir = normalize(vec3f(cos(w), 0.9, sin(w)));
      let start = base + vec3f(0.0, trunk * (0.55 + 0.2 * fract(b * 4.0)), 0.0) + lean * 0.6;
      rest = start + dir * f * crown.x * 0.9;
    }
    tone = 0.02 + 0.06 * c;
    bright = 0.12;
    size = 0.7;
  } else if (!falling) {
    rest = leaf + breeze * (0.5 + c);
    tone = clamp(0.05 + 0.45 * hue + 0.3 * light + 0.15 * (c - 0.5), 0.0, 1.0);
    accent = green * (1.0 - light) * step(0.4, b);
    bright = 0.05 + 0.22 * light * light;
    size = 0.8 + 0.6 * c;
  } else {
    // A falling leaf.
    let span = max(u.uEmission.x, 0.5);
    let phase = rnd(key, 24u);
    let cycle = floor(t / span + phase);
    let age = (t / span + phase - cycle) * span;
    let s = key * 5u + u32(cycle);
    let w = rnd(s, 1u) * TAU;
    let start = centre + normalize(vec3f(cos(w), rnd(s, 2u) - 0.3, sin(w))) * crown * 0.9;
    let push = vec3f(cos(w), 0.0, sin(w)) * u.uEmission.y * age;
    let swing = vec3f(sin(age * (2.2 + rnd(s, 3u)) + w), 0.0, cos(age * 1.7 + w)) * 0.25 * min(age, 1.0);
    var q = start + u.uDrift.xyz * age * 1.3 + push + swing;
    let ground = ground_height(q.x, q.z) + 0.02;
    let landed = q.y <= ground;
    q.y = max(q.y, ground);
    rest = q;
    let f = age / span;
    life *= smoothstep(0.0, 0.05, f) * (1.0 - smoothstep(0.75, 1.0, f));
    tone = clamp(0.3 + 0.6 * rnd(s, 4u), 0.0, 1.0);
    accent = select(0.0, 0.8, rnd(s, 5u) > 0.93);
    // Leaves catch the sun as they turn.
    bright = select(0.18 + 0.3 * pow(max(0.5 + 0.5 * sin(age * 5.0 + w), 0.0), 6.0), 0.1, landed);
    size = max(u.uEmission.z, 0.1) * (1.4 + c);
  }

  var glow = 0.0;
  p.position = displaced(&p, rest, &glow);
  p.life = life;
  p.size = size;
  let audio = 1.0 + 0.5 * u.uEnvelope + 0.3 * u.uKick + 0.3 * u.uBurst + 0.4 * spectrum(hue);
  p.color = vec4f(tone, accent, u.uBrightness * bright * audio * (1.0 + 2.5 * glow), p.color.w);
  particles[i] = p;
}
