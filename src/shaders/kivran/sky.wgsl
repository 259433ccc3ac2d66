// The night sky: stars on a far dome, a planet at uPlanet.xyz of radius uPlanet.w, lit from the
// direction uLight.xyz with uLight.w of ambient light on its night side, and, when uRing.w > 0,
// a ring from uRing.x to uRing.y planet radii tilted by uRing.z. A share uStarShare of the
// points are stars (brightness uStars, a few bright ones among many faint, gathered into a
// faint band), uMountainShare of them draw a distant ridge, the rest the planet (uPlanetBrightness)
// and its ring. The sky follows the viewer along z, so it stays at its distance.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uLight: vec4f,
  uMountainShare: f32,
  uPlanet: vec4f,
  uPlanetBrightness: f32,
  uRing: vec4f,
  uStarShare: f32,
  uStars: f32,
}

const DOME: f32 = 420.0;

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
  let kind = fract(p.seed * 5.77 + r.x * 0.29);
  let follow = vec3f(0.0, 0.0, min(u.uCamera.z, 0.0));
  let lightDir = normalize(u.uLight.xyz + vec3f(0.0, 0.0, 1e-4));

  var rest: vec3f;
  var tone: f32;
  var accent = 0.0;
  var bright: f32;
  var size = 1.0;

  if (kind < u.uStarShare) {
    // Stars over the forward half of the sky, a third of them gathered into a tilted band.
    var az = (r.y - 0.5) * PI * 1.1;
    var el = asin(clamp(r.z, 0.0, 1.0)) * 0.95 + 0.02;
    if (r.w < 0.33) {
      let along = (r.y - 0.5) * 2.2;
      az = along;
      el = clamp(0.35 + 0.35 * along + (r.z - 0.5) * 0.22 * (1.0 + r.w), 0.02, 1.4);
    }
    let dir = vec3f(sin(az) * cos(el), sin(el), -cos(az) * cos(el));
    rest = follow + dir * DOME;
    let mag = pow(fract(p.seed * 91.3), 9.0);  // few bright stars, many faint
    let twinkle = 0.7 + 0.3 * sin(t * (1.0 + 4.0 * r.x) + p.seed * 300.0);
    tone = 0.55 + 0.45 * r.x;
    accent = select(0.0, 0.9, fract(p.seed * 17.1) > 0.9);
    bright = u.uStars * (0.05 + 1.6 * mag) * twinkle * smoothstep(0.0, 0.12, el);
    size = 0.6 + 1.8 * mag;
  } else if (kind < u.uStarShare + u.uMountainShare) {
    // A far ridge along the horizon.
    let az = (r.y - 0.5) * PI * 1.2;
    let ridge = 0.04 + 0.05 * fbm3(vec3f(az * 3.0, 0.0, 0.0)) + 0.03 * noise3(vec3f(az * 11.0, 1.0, 0.0));
    let el = ridge * r.z;
    rest = follow + vec3f(sin(az), el, -cos(az)) * DOME * 0.5;
    tone = 0.1 + 0.3 * r.z;
    bright = 0.15 * (1.0 - r.z);
  } else {
    let radius = u.uPlanet.w;
    let ringShare = select(0.0, 0.4, u.uRing.w > 0.0);
    let centre = u.uPlanet.xyz + follow;
    if (fract(r.x * 3.3) >= ringShare) {
      // The disc, seen from the viewer: points over the facing hemisphere, shaded by the light.
      let a = r.y * TAU;
      let c = sqrt(r.z);
      let toEye = normalize(vec3f(0.0, u.uCamera.y, u.uCamera.z) - centre);
      let side = safe_normalize(cross(toEye, vec3f(0.0, 1.0, 0.0)));
      let up = cross(side, toEye);
      let local = side * (cos(a) * c) + up * (sin(a) * c);
      let n = normalize(local + toEye * sqrt(max(1.0 - c * c, 0.0)));
      rest = centre + n * radius;
      let lit = max(dot(n, lightDir), 0.0);
      let limb = pow(max(1.0 - c * c, 0.0), 0.25);
      // Bands of cloud across the planet.
      let bands = 0.75 + 0.25 * sin(n.y * 14.0 + 2.0 * fbm3(n * 3.0));
      tone = clamp(0.25 + 0.7 * lit * bands, 0.0, 1.0);
      accent = 0.35 * lit;
      bright = u.uPlanetBrightness * (u.uLight.w * 0.08 + lit * bands) * limb * 0.55;
      size = 0.8;
    } else {
      // The ring: a flat annulus tilted toward the viewer, dimmer where the planet shades it.
      let a = r.y * TAU;
      let rr = mix(u.uRing.x, u.uRing.y, pow(r.z, 0.8)) * radius;
      let tilt = u.uRing.z;
      let plane = vec3f(cos(a) * rr, 0.0, sin(a) * rr);
      let local = vec3f(plane.x, plane.y * cos(tilt) - plane.z * sin(tilt), plane.y * sin(tilt) + plane.z * cos(tilt));
      // Behind the planet's disc the ring is hidden.
      let toEye = normalize(vec3f(0.0, u.uCamera.y, u.uCamera.z) - centre);
      let behind = dot(local, toEye) < 0.0 && length(local - toEye * dot(local, toEye)) < radius;
      rest = centre + local;
      let gaps = 0.6 + 0.4 * sin(r.z * 40.0) * sin(r.z * 13.0 + 1.0);
      let shade = select(1.0, 0.35, dot(safe_normalize(local), lightDir) < -0.3 && length(local.xy) < radius * 1.2);
      tone = 0.55 + 0.35 * r.z;
      accent = 0.5;
      bright = select(u.uRing.w * u.uPlanetBrightness * 0.45 * gaps * shade, 0.0, behind);
      size = 0.7;
    }
  }

  p.position = rest;
  p.velocity = vec3f(0.0);
  p.life = 1.0;
  p.size = size;
  p.color = vec4f(tone, accent, bright * (1.0 + 0.3 * u.uEnvelope), p.color.w);
  particles[i] = p;
}
