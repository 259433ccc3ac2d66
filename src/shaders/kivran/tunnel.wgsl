// A tunnel of green foliage over a narrow grassy path. Leaves, gathered into small sprays, form an
// arched vault that follows the path from the entrance to the far end, thick and uneven, broken
// here and there by openings into the dark; the warm light at the tunnel's end reaches along the
// inside of the vault, so the leaves glow gold-green toward it and deepen to dark green behind.
// A share uEmission.w of the leaves let go and fall for uEmission.x seconds with uDrift, swinging
// by uEmission.y, at uEmission.z of a leaf's size. Computed from each point's index every frame;
// the pointer's wake and clicks stir the leaves.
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

const SPRAY: u32 = 12u;   // leaves' points per spray
const WIDTH: f32 = 1.9;   // half width of the vault at the ground
const HEIGHT: f32 = 2.7;  // height of its crown

// A point of the vault at depth z and angle th (0 at the crown, +-1.75 at the ground), pushed out
// by `out` along its normal; returns the point and, in w, the local thickness noise.
fn vault(z: f32, th: f32, out: f32) -> vec4f {
  let lump = noise3(vec3f(th * 2.0, z * 0.35, 7.0));
  let n = normalize(vec3f(sin(th) / WIDTH, cos(th) / HEIGHT, 0.0));
  let base = vec3f(path_x(z) + sin(th) * WIDTH, 0.05 + cos(th) * HEIGHT, z);
  return vec4f(base + n * (out + 0.35 * lump), lump);
}

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let j = i / SPRAY;
  let far = u.uLength + 6.0;
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);
  // The light at the end of the tunnel.
  let lamp = vec3f(0.0, 1.3, -u.uLength - 4.0);

  let z = mix(3.0, -far, rnd(j, 0u));
  var th = (rnd(j, 1u) * 2.0 - 1.0) * 1.8;
  let depth = pow(rnd(j, 2u), 1.5) * 0.9;
  // Openings in the vault: sprays there move down to the sides.
  let hole = noise3(vec3f(th * 1.3, z * 0.18, 3.0)) < 0.3 && abs(th) < 1.2;
  if (hole) {
    th = sign(th + 1e-3) * (1.25 + 0.5 * rnd(j, 3u));
  }
  let v = vault(z, th, depth);
  let breeze = vec3f(sin(t * 0.8 + z * 0.3 + th), 0.0, cos(t * 0.6 + z * 0.2)) * 0.02 * (1.0 + u.uBass);
  let centre = v.xyz + breeze;

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;
  var life = 1.0 - smoothstep(far - 4.0, far, -z);

  let toLamp = lamp - centre;
  let reach = 1.0 / (1.0 + 0.0025 * dot(toLamp, toLamp));
  let inner = clamp(1.0 - depth * 1.1, 0.0, 1.0);

  if (f32(i % 100u) >= 100.0 * (1.0 - u.uEmission.w)) {
    // A falling leaf.
    let fl = flight(i, t);
    let zz = mix(3.0, -far, rnd(fl.key, 1u));
    let start = vault(zz, (rnd(fl.key, 2u) * 2.0 - 1.0) * 1.2, 0.0).xyz;
    var q = start + u.uDrift.xyz * fl.age * 2.5 + flutter(fl.age, fl.key, u.uEmission.y * 2.5);
    q.y = max(q.y, ground_height(q.x, q.z) + 0.03);
    rest = q;
    life *= fl.fade;
    let r2 = lamp - q;
    tone = 0.5 + 0.4 * rnd(fl.key, 3u);
    accent = 0.5 / (1.0 + 0.003 * dot(r2, r2));
    bright = 0.25 + 0.6 * pow(max(0.5 + 0.5 * sin(fl.age * 4.5 + rnd(fl.key, 4u) * TAU), 0.0), 4.0);
    size = max(u.uEmission.z, 0.1) * (1.6 + c);
  } else {
    // A leaf of the spray: a small oval around the spray's centre.
    let w = a * TAU;
    let r = sqrt(b) * 0.13;
    let leafDir = normalize(vec3f(rnd(j, 4u) - 0.5, rnd(j, 5u) - 0.5, rnd(j, 6u) - 0.5) + vec3f(1e-3));
    let across = normalize(cross(leafDir, vec3f(0.0, 1.0, 0.0)) + vec3f(1e-3));
    rest = centre + leafDir * cos(w) * r + across * sin(w) * r * 0.45;
    let lit = inner * (0.25 + 0.75 * reach);
    tone = clamp(0.1 + 0.4 * lit + 0.15 * v.w + 0.08 * c, 0.0, 1.0);
    accent = clamp(reach * reach * 1.4 * inner - 0.1, 0.0, 0.85) * step(0.55, c);
    bright = (0.04 + 0.45 * lit * lit) * (0.8 + 0.4 * v.w);
    size = 0.8 + 0.5 * c;
  }

  return Point(rest, tone, accent, bright, size, life, fract(f32(j) * 0.0713));
}
