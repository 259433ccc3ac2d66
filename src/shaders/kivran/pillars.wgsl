// Tall stone pillars rising from a sea of clouds toward a low sun. Layer 0 (uLayer 0): sandstone
// columns of uneven girth, banded by their strata, standing at every distance on both sides of the
// path; they are lit from behind by the sun on the horizon, so their faces stay in warm shadow and
// their edges glow, and green (the palette's accent) grows on their tops and ledges. Layer 1: the
// cloud sea their feet stand in, a slow billowing surface that drifts with the wind, brightest on
// its crests and toward the sun, with thin wisps of mist between the pillars. Computed from each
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

const POINTS: u32 = 4096u;  // points per pillar
const SUN: vec3f = vec3f(0.0, 7.0, -200.0);

// The height of the cloud sea's top at (x, z).
fn cloud_top(x: f32, z: f32, t: f32) -> f32 {
  let q = vec3f(x * 0.09 - t * 0.03, t * 0.02, z * 0.09);
  return -3.4 + 3.2 * fbm3(q) + 0.45 * noise3(q * 4.0);
}

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  let c = rnd(i, 13u);
  let far = u.uLength + 70.0;

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;
  var life = 1.0;

  if (u.uLayer < 0.5) {
    let j = i / POINTS;
    let k = i % POINTS;
    let z = mix(2.0, -far, pow(rnd(j, 0u), 0.8));
    let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
    let lateral = 3.5 + pow(rnd(j, 2u), 1.3) * 45.0;
    let radius = 0.5 + 1.4 * rnd(j, 3u) + 0.03 * lateral;
    let centre = vec2f(path_x(z) + side * (lateral + radius), z);
    let top = 4.0 + 26.0 * pow(rnd(j, 4u), 1.3);
    let bottom = -7.0;
    let toSun = normalize(vec3f(SUN.x - centre.x, 0.0, SUN.z - centre.y));
    let toEye = normalize(vec3f(u.uCamera.x - centre.x, 0.0, u.uCamera.z - centre.y));
    let cap = f32(k) < f32(POINTS) * 0.14;
    if (cap) {
      // Growth on the top: low shrubs and a few small trees.
      let w = a * TAU;
      let capRadius = radius * (1.0 - (0.2 + 0.45 * rnd(j, 6u))) * (0.7 + 0.6 * noise3(vec3f(f32(j) * 1.7, (top - bottom) * 0.18, 2.0)));
      let r = sqrt(b) * capRadius * 1.1;
      // Small pines: cones of points standing on the top.
      let tree = u32(fract(c * 11.0) * 7.0);
      let tw = rnd(j * 8u + tree, 1u) * TAU;
      let tr = sqrt(rnd(j * 8u + tree, 2u)) * capRadius * 0.8;
      let th = 0.5 + 1.3 * rnd(j * 8u + tree, 3u);
      let up = fract(c * 53.0);
      let onTree = fract(c * 3.0) < 0.5;
      let cone = vec3f(cos(w), 0.0, sin(w)) * (1.0 - up) * th * 0.3;
      let ground = vec3f(cos(w) * r, 0.08 * noise3(vec3f(cos(w) * r, 1.0, sin(w) * r) * 2.0), sin(w) * r);
      let lean = vec3f(rnd(j, 8u) - 0.5, 0.0, rnd(j, 9u) - 0.5) * 0.06 * (top - bottom);
      let local = select(ground, vec3f(cos(tw) * tr, up * th, sin(tw) * tr) + cone, onTree);
      rest = vec3f(centre.x, top, centre.y) + local + lean;
      let lit = 0.5 + 0.5 * dot(vec3f(cos(w), 0.0, sin(w)), toSun);
      tone = 0.3 + 0.3 * lit;
      accent = 0.75 + 0.25 * c;
      bright = 0.12 + 0.35 * lit;
      size = 1.0 + 0.5 * c;
    } else {
      // The shaft: an uneven, gently tapering column, banded by strata.
      let y = mix(bottom, top, pow(a, 0.9));
      let w = b * TAU;
      let n = vec3f(cos(w), 0.0, sin(w));
      let h = (y - bottom) / (top - bottom);
      let taper = 1.0 - (0.2 + 0.45 * rnd(j, 6u)) * pow(max(h, 0.0), 1.5);
      let bulge = 0.7 + 0.6 * noise3(vec3f(f32(j) * 1.7, y * 0.18, 2.0));
      let rough = 0.85 + 0.3 * noise3(vec3f(n.x * 1.5, y * 0.5, n.z * 1.5 + f32(j)));
      let oval = vec3f(0.75 + 0.5 * rnd(j, 7u), 1.0, 1.25 - 0.5 * rnd(j, 7u));
      let lean = vec3f(rnd(j, 8u) - 0.5, 0.0, rnd(j, 9u) - 0.5) * 0.06 * (y - bottom);
      rest = vec3f(centre.x, y, centre.y) + n * oval * (radius * taper * bulge * rough) + lean;
      let strata = 0.5 + 0.5 * sin(y * 3.1 + 2.0 * noise3(vec3f(f32(j), y * 0.8, 0.0)));
      let lit = max(dot(n, toSun), 0.0);
      let rim = pow(max(1.0 - abs(dot(n, toEye)), 0.0), 4.0) * (0.4 + 0.6 * lit);
      tone = clamp(0.15 + 0.25 * strata + 0.25 * lit, 0.0, 1.0);
      bright = 0.035 + 0.08 * strata + 0.25 * lit * lit + 0.55 * rim;
      // Ledges with a little green.
      if (c > 0.975) {
        accent = 0.8;
        bright += 0.15;
      }
      // The feet fade into the cloud sea.
      bright *= smoothstep(-3.5, 0.0, y);
      size = 0.9 + 0.4 * c;
    }
    life = 1.0 - smoothstep(far - 20.0, far, -z);
  } else {
    let wisp = c < 0.05;
    let z = mix(12.0, -far, a);
    let x = path_x(z) + (b - 0.5) * 120.0 * (0.15 + 0.85 * abs(b - 0.5) * 2.0);
    let drift = vec3f(t * 0.25, 0.0, 0.0);
    let top = cloud_top(x - drift.x, z, t);
    let toSun = normalize(SUN - vec3f(x, top, z));
    if (wisp) {
      // A thin band of mist between the pillars.
      let band = 0.5 + 3.5 * fract(c * 37.0);
      rest = vec3f(x, top + band + 0.3 * sin(x * 0.2 + t * 0.1), z);
      tone = 0.6;
      bright = 0.008 * (0.5 + 0.5 * noise3(vec3f(x * 0.1, band, z * 0.1 + t * 0.05)));
      size = 9.0;
    } else {
      // A puff inside the billow under the top: big soft sprites that overlap into one body,
      // lit by how high the billow rises (its crest catches the sun) and shining through where
      // the sun stands behind it. Brightness follows the billow, never the single puff, so the
      // sea reads as cloud and not as grains; close to the viewer the sea thins into clear air.
      let depth = fract(c * 19.7) * 2.4;
      let puff = vec3f(fract(c * 3.1) - 0.5, 0.0, fract(c * 5.7) - 0.5) * 0.8;
      rest = vec3f(x, top - depth, z) + puff;
      let crest = smoothstep(-2.8, 0.2, top);
      let ahead = vec2f(x - u.uCamera.x, z - u.uCamera.z);
      let sunward = max(-ahead.y, 0.0) / max(length(ahead), 1e-3);
      let glow = sunward * sunward * sunward * sunward;
      tone = clamp(0.3 + 0.5 * crest - 0.08 * depth + 0.15 * glow, 0.0, 1.0);
      accent = clamp(0.45 * glow * crest + 0.3 * toSun.y, 0.0, 1.0);
      // Half the puffs, twice as wide, carry the whole sea: fewer and softer grains.
      let kept = fract(c * 23.3) < 0.5;
      bright = (0.004 + 0.07 * crest * crest * crest) * (0.6 + 0.6 * glow) * smoothstep(3.0, 10.0, distance(rest, u.uCamera.xyz));
      size = select(0.0, 12.0 + 4.0 * fract(c * 7.0), kept);
    }
    life = 1.0 - smoothstep(far - 20.0, far, -z);
  }

  return Point(rest, tone, accent, bright, size, life, fract(p.seed * 5.3));
}
