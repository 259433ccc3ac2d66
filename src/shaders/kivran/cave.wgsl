// The cave: layer 0 (uLayer 0) builds the rock walls and roof as a tunnel of points along the
// path, layer 1 the glowworms hanging from its roof. The cross-section is an arch uArch.x wide
// on each side and uArch.y high with walls uArch.z thick; uArch.w roughens the rock. Every few
// metres a rib of rock narrows the tunnel, so the walk passes under a row of arches. Glowworms
// hang in colonies from the roof: silk threads of faint points, each ending in a bright droplet
// that sways slowly and breathes with the music. Both layers answer the pointer.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uArch: vec4f,
  uBrightness: f32,
  uLayer: f32,
}

const THREAD: u32 = 16u;  // points per glowworm thread

// How much a rib narrows the tunnel at depth z (0 between ribs, 1 at a rib's crest).
fn rib(z: f32) -> f32 {
  let spacing = 4.5;
  let k = fract(-z / spacing);
  return pow(max(0.0, 1.0 - abs(k - 0.5) * 5.0), 2.0);
}

// The arch's surface at angle a (0 the right foot, PI/2 the crown, PI the left foot) and depth z,
// pushed `into` metres into the rock; xyz the point, w the outward normal's vertical part.
fn arch_point(a: f32, z: f32, into: f32) -> vec4f {
  let arch = uniforms.uArch;
  let narrow = 1.0 - 0.22 * rib(z);
  let hw = arch.x * narrow * (1.0 + 0.12 * sin(z * 0.21 + 1.3));
  let h = arch.y * narrow * (1.0 + 0.1 * sin(z * 0.17 + 0.4));
  // A pointed, slightly flattened arch: vertical walls that curve into the roof.
  let c = cos(a);
  let s = sin(a);
  let n = vec2f(sign(c) * pow(abs(c), 0.8), pow(max(s, 0.0), 0.7));
  let rough = arch.w * (fbm3(vec3f(c * 2.0, s * 2.0, z * 0.6)) - 0.5) * 2.0;
  let radial = 1.0 + (into + rough * 0.5) / max(hw, 0.1);
  let x = path_x(z) + n.x * hw * radial;
  let y = -0.1 + n.y * (h + into + rough * 0.4);
  return vec4f(x, y, z, n.y);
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
  let r = p.data;
  let far = u.uLength + 12.0;
  let audio = 1.0 + 0.5 * u.uEnvelope + 0.4 * u.uKick + 0.3 * u.uBurst;

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size: f32;
  var fade: f32;

  if (u.uLayer < 0.5) {
    // Walls: denser at the ribs, thinning into the rock.
    var z = mix(6.0, -far, fract(p.seed + 0.37 * r.x));
    // Two points in five trace the ribs, so the arches read as lines of rock.
    if (r.w < 0.4) {
      z = (round(z / 4.5 - 0.5) + 0.5) * 4.5 + (r.w - 0.2) * 0.6;
    }
    let a = PI * fract(r.y + 0.5 * r.z * r.z);
    let into = u.uArch.z * r.z * r.z;
    let q = arch_point(a, z, into);
    rest = q.xyz;
    // Wet highlights near the crown and the ribs, darker feet and deeper rock.
    let wet = noise3(vec3f(q.x * 1.5, q.y * 1.5, z * 1.5));
    tone = clamp(0.05 + 0.4 * q.w + 0.3 * wet + 0.2 * rib(z) - 0.3 * r.z, 0.0, 1.0);
    accent = select(0.0, 0.85, fract(p.seed * 31.7) > 0.985);  // mineral glints
    bright = u.uBrightness * (0.06 + 0.3 * q.w * wet + 0.25 * rib(z)) * (1.0 - 0.8 * r.z);
    size = 0.7 + 0.8 * r.w;
    fade = (1.0 - smoothstep(far - 10.0, far, -z)) * (1.0 - smoothstep(16.0, 36.0, u.uCamera.z - z));
  } else {
    // Glowworms: thread j of THREAD points; point k = 0 at the roof, THREAD - 1 the droplet.
    let j = i / THREAD;
    let k = i % THREAD;
    let z = mix(6.0, -far, rnd(j, 0u));
    // Colonies: threads gather where a slow noise is high, the rest hang sparsely.
    let colony = noise3(vec3f(z * 0.25, rnd(j, 1u) * 3.0, 0.0));
    let a = PI * (0.5 + (rnd(j, 2u) - 0.5) * mix(1.2, 0.6, colony));
    let top = arch_point(a, z, -0.02);
    let len = (0.15 + 0.85 * rnd(j, 3u) * rnd(j, 3u)) * (0.6 + colony);
    let f = f32(k) / f32(THREAD - 1u);
    let sway = vec3f(sin(t * 0.6 + rnd(j, 4u) * TAU), 0.0, cos(t * 0.45 + rnd(j, 5u) * TAU)) * 0.05 * f * f * len;
    rest = top.xyz + vec3f(0.0, -len * f, 0.0) + sway;
    let droplet = k == THREAD - 1u;
    let breathe = 0.75 + 0.25 * sin(t * (0.4 + 0.6 * rnd(j, 6u)) + rnd(j, 7u) * TAU);
    let glow = smoothstep(0.25, 0.9, colony) * 0.8 + 0.2;
    tone = select(0.3 + 0.4 * f, 0.95, droplet);
    accent = select(0.0, 0.6, droplet);
    bright = u.uBrightness * glow * breathe * select(0.05, 3.0, droplet) * (1.0 + 0.6 * spectrum(rnd(j, 8u)));
    size = select(0.5, 1.3 + rnd(j, 9u), droplet);
    // A thread whose angle falls past the arch's feet has no roof to hang from: it stays hidden.
    let onRoof = a >= 0.0 && a <= PI;
    fade = select(0.0, 1.0, onRoof) * (1.0 - smoothstep(far - 10.0, far, -z)) * (1.0 - smoothstep(24.0, 44.0, u.uCamera.z - z));
  }

  var glow = 0.0;
  p.position = displaced(&p, rest, &glow);
  p.size = size;
  p.life = fade;
  p.color = vec4f(tone, accent, bright * audio * (1.0 + 3.0 * glow), p.color.w);
  particles[i] = p;
}
