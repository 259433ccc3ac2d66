// A teal grotto where spirit lights rise. Spirits stand beside the path, slow vortices of light
// wider at their crowns. Soft rounded rocks gather along both sides of the path
// and close overhead into a broken roof hung with drips; moss on them glows in faint specks.
// A share of the points (uEmission.w times 0.12) are spirit lights: soft orbs that well up from a
// few springs beside the path and rise slowly in swaying streams (uEmission.y up, against the
// slight pull uDrift), for uEmission.x seconds, about uEmission.z of a rock point's size, and
// pulse with the music. Computed from each
// point's index every frame; the pointer's wake and clicks stir them.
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

const POINTS: u32 = 2048u;  // points per rock
const SPRINGS: u32 = 40u;   // where the spirit lights well up

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let j = i / POINTS;
  let k = i % POINTS;
  let far = u.uLength + 12.0;
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;
  var life = 1.0;

  if (f32(k) >= f32(POINTS) * (1.0 - 0.12 * u.uEmission.w)) {
    // A spirit light.
    // They well up from a few springs beside the path and rise in slow streams that sway
    // together, so each spring shows as a thread of lights.
    let fl = flight(i, t);
    let spring = i % SPRINGS;
    let z = mix(2.0, -far, rnd(spring, 31u));
    let side = select(-1.0, 1.0, rnd(spring, 32u) > 0.5);
    let x = path_x(z) + side * (1.2 + 2.8 * rnd(spring, 33u));
    let start = vec3f(x, 0.05, z) + vec3f(rnd(fl.key, 2u) - 0.5, 0.0, rnd(fl.key, 3u) - 0.5) * 0.25;
    let rise = vec3f(0.0, u.uEmission.y * 2.5, 0.0) + u.uDrift.xyz;
    let height = rise.y * fl.age;
    let phase = rnd(spring, 34u) * TAU;
    let sway = vec3f(sin(height * 0.9 - t * 0.35 + phase), 0.0, cos(height * 0.7 - t * 0.25 + phase)) * (0.12 + 0.1 * height);
    rest = start + rise * fl.age + sway;
    life = fl.fade * (1.0 - smoothstep(far - 8.0, far, -z));
    let pulse = 0.6 + 0.4 * sin(t * (0.8 + rnd(fl.key, 6u)) + rnd(fl.key, 7u) * TAU);
    tone = 0.55 + 0.2 * rnd(fl.key, 8u);
    accent = 0.2 + 0.4 * rnd(fl.key, 9u);
    bright = (0.5 + 0.7 * pulse) * (1.0 + 1.2 * u.uKick);
    size = max(u.uEmission.z, 0.1) * (0.7 + 1.1 * rnd(fl.key, 10u));
  } else if (rnd(j, 20u) < 0.07) {
    // A spirit: a slow vortex of light standing beside the path, wider at its crown.
    let z = mix(2.0, -far, rnd(j, 21u));
    let side = select(-1.0, 1.0, rnd(j, 22u) > 0.5);
    let base = vec3f(path_x(z) + side * (1.3 + 1.5 * rnd(j, 23u)), 0.0, z);
    let h = 3.2 + 1.5 * rnd(j, 24u);
    let y = pow(a, 0.8) * h;
    let w = b * TAU + t * (0.5 + 0.3 * rnd(j, 25u)) + y * 1.7;
    let r = (0.12 + 0.35 * y / h) * (0.8 + 0.4 * sin(y * 2.1 - t * 1.3)) + 0.06 * c;
    rest = base + vec3f(cos(w) * r, y + 0.1 * sin(t * 0.7 + b * 9.0), sin(w) * r);
    let breath = 0.7 + 0.3 * sin(t * 0.9 + rnd(j, 26u) * TAU);
    tone = 0.55 + 0.3 * (1.0 - y / h);
    accent = 0.3 + 0.4 * c;
    bright = (0.1 + 0.14 * (1.0 - y / h)) * breath * (1.0 + 0.8 * u.uKick);
    size = 0.8 + 0.6 * c;
    life = (1.0 - smoothstep(far - 8.0, far, -z)) * smoothstep(0.0, 0.3, y);
  } else {
    // A rock: a lumpy ellipsoid; a quarter of them are roof stones, the rest stand along the walls.
    let roof = rnd(j, 0u) < 0.28;
    let z = mix(4.0, -far, rnd(j, 1u));
    let side = select(-1.0, 1.0, rnd(j, 2u) > 0.5);
    var centre: vec3f;
    var radii: vec3f;
    if (roof) {
      centre = vec3f(path_x(z) + (rnd(j, 3u) - 0.5) * 7.0, 4.6 + 1.6 * rnd(j, 4u), z);
      radii = vec3f(1.6 + 1.8 * rnd(j, 5u), 0.6 + 0.6 * rnd(j, 6u), 1.6 + 1.8 * rnd(j, 7u));
    } else {
      let lateral = 2.4 + pow(rnd(j, 3u), 1.5) * 5.0;
      let big = 0.5 + 2.0 * pow(rnd(j, 4u), 2.0) + 0.25 * lateral;
      centre = vec3f(path_x(z) + side * (lateral + big * 0.5), big * (0.3 + 0.5 * rnd(j, 5u)), z);
      radii = big * vec3f(0.8 + 0.4 * rnd(j, 6u), 0.7 + 0.7 * rnd(j, 7u), 0.8 + 0.5 * rnd(j, 8u));
    }
    let cz = 2.0 * a - 1.0;
    let w = b * TAU;
    let dir = vec3f(sqrt(max(1.0 - cz * cz, 0.0)) * cos(w), cz, sqrt(max(1.0 - cz * cz, 0.0)) * sin(w));
    let lump = 0.75 + 0.5 * noise3(dir * 2.3 + vec3f(f32(j % 97u) * 3.1));
    rest = centre + dir * radii * lump;
    // Drips hang from the roof stones.
    if (roof && c < 0.12) {
      rest = centre + vec3f(dir.x * radii.x, -radii.y, dir.z * radii.z) * 0.7 - vec3f(0.0, fract(c * 41.0) * 0.9, 0.0);
    }
    let moss = fract(c * 17.3) > 0.985;
    let up = 0.5 + 0.5 * dir.y;
    let facing = 0.5 + 0.5 * dot(dir.xz, normalize(vec2f(path_x(z) - centre.x + 1e-3, 0.5)));
    let shade = up * facing;
    tone = clamp(0.08 + 0.4 * shade + 0.1 * lump, 0.0, 1.0);
    bright = 0.01 + 0.5 * shade * shade;
    size = 1.5 + 0.8 * c;
    if (moss) {
      tone = 0.7;
      accent = 0.7;
      bright = 0.3 + 0.25 * sin(t * (0.6 + c) + f32(i % 113u));
      size = 0.7;
    }
    life = 1.0 - smoothstep(far - 8.0, far, -z);
  }

  return Point(rest, tone, accent, bright, size, life, fract(f32(j) * 0.137));
}
