// A bright hazy meadow of dandelion clocks. Layer 0 (uLayer 0): dandelions over the hills, most of
// them clocks (a sphere of fine seeds, each a thin ray from the core ending in a pale tuft), some
// already half blown on their windward side, some still in yellow flower (the accent), all on slim
// stems that nod in the wind. Layer 1: the seeds the wind takes from them: each leaves a clock,
// lifts by uEmission.y, drifts away with uDrift, tumbling by uEmission.w in the turbulent air,
// for uEmission.x seconds at uEmission.z of a seed's size. Computed from each point's index every
// frame; the pointer's wake and clicks scatter them.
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

const HEADS: u32 = 1024u;
const STEM: u32 = 40u;  // stem points of the 512 of each dandelion

struct Head {
  centre: vec3f,
  ground: vec3f,
  radius: f32,
  flower: bool,  // still a yellow flower
  blown: f32,    // share of the clock the wind has taken
}

fn head(j: u32, t: f32) -> Head {
  let far = uniforms.uLength + 20.0;
  let z = mix(5.0, -far, rnd(j, 0u));
  let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
  let x = path_x(z) + side * (0.5 + pow(rnd(j, 2u), 2.2) * 22.0);
  let g = vec3f(x, ground_height(x, z), z);
  let stem = 0.3 + 0.4 * rnd(j, 3u);
  let nod = vec3f(sin(t * 0.8 + x * 0.3 + z * 0.2) * 0.06 + 0.04, 0.0, cos(t * 0.6 + z * 0.4) * 0.03) * (1.0 + uniforms.uBass);
  let blown = select(0.0, 0.2 + 0.6 * rnd(j, 6u), rnd(j, 5u) < 0.35);
  return Head(g + vec3f(0.0, stem, 0.0) + nod, g, 0.12 + 0.08 * rnd(j, 4u), rnd(j, 7u) < 0.3, blown);
}

// The dusk haze swallows the meadow with distance, so the far clocks do not pile up into a bright
// band along the horizon while the near and middle ones stand out.
fn haze(at: vec3f) -> f32 {
  return exp(-0.1 * distance(at, uniforms.uCamera.xyz));
}

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);
  let wind = safe_normalize(vec3f(u.uDrift.x + 0.18, 0.0, u.uDrift.z) + vec3f(1e-3, 0.0, 0.0));

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;
  var life = 1.0;

  if (u.uLayer < 0.5) {
    let points = max(arrayLength(&particles) / HEADS, 1u);
    let j = i / points;
    let k = i % points;
    let h = head(j, t);
    if (k < STEM) {
      let s = a;
      rest = mix(h.ground, h.centre, s) + vec3f(0.0, -0.02, 0.0);
      tone = 0.3 + 0.2 * s;
      bright = 0.6;
      size = 0.6;
    } else if (h.flower) {
      // A yellow flower: a shallow cup of florets.
      let w = b * TAU;
      let r = sqrt(a) * h.radius * 0.7;
      rest = h.centre + vec3f(cos(w) * r, 0.02 + r * r * 3.0, sin(w) * r);
      tone = 0.9;
      accent = 0.9 + 0.1 * c;
      bright = 1.2 + 0.6 * (1.0 - sqrt(a));
      size = 1.1;
    } else {
      // A clock: the seed's ray from the core to its tuft.
      let cz = 2.0 * b - 1.0;
      let w = c * TAU;
      let q = sqrt(max(1.0 - cz * cz, 0.0));
      let dir = vec3f(q * cos(w), cz, q * sin(w));
      let gone = dot(dir, wind) > 1.0 - 2.0 * h.blown;
      let tuft = a < 0.55;
      let r = select(0.25 + 0.7 * a, 0.95 + 0.05 * a, tuft);
      rest = h.centre + dir * h.radius * r;
      tone = select(0.6, 0.92 + 0.08 * a, tuft);
      bright = select(0.35, 1.3, tuft) * select(1.0, 0.0, gone);
      accent = select(0.0, 0.15, r < 0.35);
      size = select(0.5, 0.8, tuft);
    }
    life = (1.0 - smoothstep(u.uLength + 10.0, u.uLength + 20.0, -h.centre.z)) * haze(h.centre);
  } else {
    // A seed on the wind.
    let fl = flight(i, t);
    let h = head(u32(rnd(fl.key, 1u) * f32(HEADS)), t);
    let start = h.centre + normalize(vec3f(rnd(fl.key, 2u) - 0.5, rnd(fl.key, 3u), rnd(fl.key, 4u) - 0.5) + vec3f(1e-3)) * h.radius;
    let lift = vec3f(0.0, u.uEmission.y, 0.0) * min(fl.age, 2.0);
    let tumble = swirl(start * 0.4 + vec3f(0.0, 0.0, t * 0.1)) * u.uEmission.w * 2.0 * fl.age;
    rest = start + u.uDrift.xyz * fl.age * 2.0 + lift + tumble;
    life = fl.fade * select(1.0, 0.0, h.flower) * haze(rest);
    tone = 0.9 + 0.1 * c;
    accent = select(0.0, 0.4, c > 0.8);
    bright = 1.6 + 1.6 * pow(max(0.5 + 0.5 * sin(fl.age * 2.5 + rnd(fl.key, 5u) * TAU), 0.0), 6.0);
    size = max(u.uEmission.z, 0.1) * (1.5 + c);
  }

  return Point(rest, tone, accent, bright, size, life, fract(p.seed * 2.7));
}
