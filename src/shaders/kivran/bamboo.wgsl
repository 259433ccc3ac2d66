// A bamboo grove in green mist. uStalks stalks stand on both sides of the path, each a tall thin
// column of points around its circumference, jointed every few decimetres with pale nodes, lit from
// one side and swaying in a slow wind that bends their tops most. Layer 0 (uLayer 0) draws the
// stalks; layer 1 the leaves of the same stalks: sprays of narrow drooping leaves in the upper
// half, and a share uEmission.w of falling leaves that let go anywhere along the stalk, live
// uEmission.x seconds, drift with uDrift, swing by uEmission.y and are uEmission.z of a leaf in
// size. Everything is recomputed from each point's index every frame and answers the pointer.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBrightness: f32,
  uLayer: f32,
  uStalks: f32,
}

#include "flight.wgsl"
#include "point.wgsl"

const LEAVES: u32 = 24u;  // leaves per stalk

struct Stalk {
  base: vec3f,
  height: f32,
  radius: f32,
  phase: f32,
  segment: f32,
}

fn stalk(j: u32) -> Stalk {
  let far = uniforms.uLength + 14.0;
  let z = mix(5.0, -far, rnd(j, 0u));
  let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
  let lateral = 0.9 + pow(rnd(j, 2u), 0.9) * 10.0;
  let x = path_x(z) + side * lateral + (rnd(j, 3u) - 0.5) * 0.6;
  return Stalk(vec3f(x, ground_height(x, z) - 0.1, z), 5.5 + 7.0 * rnd(j, 4u), 0.03 + 0.035 * rnd(j, 5u), rnd(j, 6u) * TAU,
               0.32 + 0.2 * rnd(j, 7u));
}

// The stalk's axis at height y: it bends with the wind, the top most.
fn axis(s: Stalk, y: f32, t: f32) -> vec3f {
  let f = clamp(y / s.height, 0.0, 1.0);
  let gust = 0.5 + 0.5 * sin(t * 0.23 + s.base.z * 0.05);
  let bend = (sin(t * 0.55 + s.phase) * (0.25 + 0.3 * gust) + 0.08 * sin(t * 1.7 + s.phase * 3.0)) * (1.0 + 0.6 * uniforms.uBass);
  return s.base + vec3f(bend * f * f * s.height * 0.12, y, 0.35 * bend * f * f * s.height * 0.05);
}

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let n = arrayLength(&particles);
  let stalks = max(u32(u.uStalks), 1u);
  let points = max(n / stalks, 1u);
  let j = i / points;
  let k = i % points;
  if (j >= stalks) {
    return Point(vec3f(0.0), 0.0, 0.0, 0.0, 0.0, 0.0, -1.0);
  }
  let s = stalk(j);
  let light = normalize(vec3f(-0.7, 0.25, 0.6));
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);
  var life = 1.0 - smoothstep(u.uLength + 6.0, u.uLength + 14.0, -s.base.z);

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;

  if (u.uLayer < 0.5) {
    // The culm: points around the circumference, some gathered on the nodes.
    var y = a * s.height;
    let node = b < 0.16;
    if (node) {
      y = round(y / s.segment) * s.segment;
    }
    let ring = abs(fract(y / s.segment + 0.5) - 0.5) * s.segment;  // distance to the nearest node
    let w = c * TAU;
    let around = vec3f(cos(w), 0.0, sin(w));
    let taper = 1.0 - 0.45 * y / s.height;
    rest = axis(s, y, t) + around * s.radius * taper * select(1.0, 1.25, node);
    let lit = 0.5 + 0.5 * dot(around, light);
    let joint = 1.0 - smoothstep(0.0, 0.035, ring);
    tone = clamp(0.28 + 0.22 * lit + 0.08 * rnd(j, 8u) + 0.22 * joint, 0.0, 1.0);
    accent = 0.35 * joint * lit;
    bright = (0.08 + 0.32 * lit * lit) * (1.0 + 1.6 * joint) * (0.7 + 0.3 * smoothstep(0.0, 2.0, y));
    size = 0.8 + 0.4 * joint;
  } else if (f32(k) < f32(points) * (1.0 - u.uEmission.w)) {
    // A spray leaf: a narrow blade from a node in the upper half, drooping at its tip.
    let leaf = k % LEAVES;
    let lk = j * LEAVES + leaf;
    let y = s.height * (0.45 + 0.55 * rnd(lk, 1u));
    let az = rnd(lk, 2u) * TAU;
    let len = 0.25 + 0.25 * rnd(lk, 3u);
    let along = a;
    let out = vec3f(cos(az), 0.15 + 0.2 * rnd(lk, 4u), sin(az));
    let across = normalize(vec3f(-out.z, 0.0, out.x));
    let width = sin(PI * along) * 0.03 * (b - 0.5);
    let shake = sin(t * (2.0 + rnd(lk, 5u)) + az) * 0.03 * along;
    rest = axis(s, y, t) + out * along * len + across * (width + shake) - vec3f(0.0, along * along * len * 0.55, 0.0);
    let lit = 0.5 + 0.5 * dot(normalize(out), light);
    tone = clamp(0.18 + 0.3 * lit + 0.12 * (1.0 - along) * c, 0.0, 1.0);
    accent = select(0.0, 0.6, lit > 0.85 && c > 0.7);
    bright = 0.12 + 0.5 * lit * lit;
    size = 0.7 + 0.4 * c;
  } else {
    // A falling leaf, let go anywhere along the stalk.
    let fl = flight(i, t);
    let start = axis(s, s.height * (0.15 + 0.85 * rnd(fl.key, 3u)), t);
    var q = start + u.uDrift.xyz * fl.age * 1.6 + flutter(fl.age, fl.key, u.uEmission.y * 2.5);
    let ground = ground_height(q.x, q.z) + 0.02;
    let landed = q.y <= ground;
    q.y = max(q.y, ground);
    rest = q;
    life *= fl.fade;
    tone = 0.3 + 0.3 * rnd(fl.key, 4u);
    accent = select(0.0, 0.7, rnd(fl.key, 5u) > 0.85);
    // Leaves flash as they turn in the light.
    bright = select(0.3 + 0.7 * pow(max(0.5 + 0.5 * sin(fl.age * 4.0 + rnd(fl.key, 6u) * TAU), 0.0), 5.0), 0.15, landed);
    size = max(u.uEmission.z, 0.1) * (1.6 + c);
  }

  return Point(rest, tone, accent, bright, size, life, rnd(j, 9u));
}
