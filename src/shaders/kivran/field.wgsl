// Rolling hills covered with glowing bulbs in five colours. Each bulb is a small lit sphere on a
// short dark stem with a soft halo; the colours (the four of the palette and its accent) grow in
// drifts across the hills, and waves of light roll through the field with the music, each colour
// answering its own band of the spectrum. Bulbs crowd the hills near the path and thin out toward
// the horizon. Computed from each point's index every frame; the pointer's wake and clicks stir them.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBrightness: f32,
}

#include "flight.wgsl"
#include "point.wgsl"

const POINTS: u32 = 16u;  // points per bulb: 11 on the bulb, 1 halo, 4 on the stem

fn place(i: u32, p: Particle) -> Point {
  let u = uniforms;
  let t = u.uTime;
  let j = i / POINTS;
  let k = i % POINTS;
  let far = u.uLength + 30.0;

  let z = mix(6.0, -far, rnd(j, 0u));
  let side = select(-1.0, 1.0, rnd(j, 1u) > 0.5);
  let x = path_x(z) + side * (0.35 + pow(rnd(j, 2u), 1.6) * 42.0);
  let ground = ground_height(x, z);
  let stem = 0.12 + 0.25 * rnd(j, 3u);
  let radius = 0.035 + 0.03 * rnd(j, 4u);
  let sway = vec3f(sin(t * 0.9 + x * 0.4 + z * 0.3), 0.0, cos(t * 0.7 + z * 0.5)) * 0.03;
  let head = vec3f(x, ground + stem, z) + sway;

  // Five colours in drifts: tones 0, 1/3, 2/3 and 1 of the palette, and its accent.
  let drift = noise3(vec3f(x * 0.11, 3.0, z * 0.11)) * 2.2 + rnd(j, 5u) * 0.45;
  let hue = u32(floor(fract(drift) * 5.0)) % 5u;
  let tone = select(f32(hue) / 3.0, 0.7, hue == 4u);
  let accent = select(0.0, 1.0, hue == 4u);

  // Waves of light roll across the field; each colour follows its own band.
  let wave = 0.5 + 0.5 * sin(t * 0.8 - length(vec2f(x - u.uCamera.x, z - u.uCamera.z)) * 0.35 + f32(hue) * 1.3);
  let band = spectrum(0.08 + 0.17 * f32(hue));
  let pulse = (0.55 + 0.45 * wave) * (1.0 + 0.8 * band + 0.5 * u.uKick + 0.4 * u.uEnvelope + 0.3 * u.uBurst);

  let a = rnd(i, 11u);
  let b = rnd(i, 12u);
  var rest: vec3f;
  var bright: f32;
  var size: f32;
  var t0 = tone;
  var acc = accent;
  if (k < 11u) {
    let cz = 2.0 * a - 1.0;
    let w = b * TAU;
    let s = sqrt(max(1.0 - cz * cz, 0.0));
    rest = head + vec3f(s * cos(w), cz * 0.85, s * sin(w)) * radius;
    bright = 0.5 * pulse;
    size = 0.9;
  } else if (k == 11u) {
    rest = head;
    bright = 0.25 * pulse;
    size = 4.5 + 2.0 * a;
  } else {
    // The stem, dark and faintly lit by its bulb.
    rest = vec3f(x, ground, z) + sway * a + vec3f(0.0, a * stem, 0.0);
    t0 = 0.05;
    acc = 0.0;
    bright = 0.05 * pulse * a;
    size = 0.6;
  }
  let life = 1.0 - smoothstep(far - 14.0, far, -z);

  // The music is already in the pulse.
  return Point(rest, t0, acc, bright, size, life, -1.0);
}
