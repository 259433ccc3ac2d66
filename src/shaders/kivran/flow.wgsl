// The air of every scene, in three kinds of particle that live in a box around the viewer
// (uBox.x to each side of the path, uBox.y high, uBox.z ahead; particles that leave it come
// back at the far side, fading in):
//  - streams (share uStreamShare): threads of light that run along the path, uStreamSpeed
//    metres per second, each a thin ribbon uStreamWidth across that rises and falls by
//    uStreamHeight, shining with uStream;
//  - fireflies (share uFireflyShare, when uFireflies is on): warm points that wander and blink;
//  - motes (the rest, brightness uMotes): dust carried by uWind, rising with uRise and stirred by
//    a swirl of strength uTurbulence.
// All of them are pushed by the pointer's wake, its clicks and the fluid it stirs.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBox: vec4f,
  uFireflies: f32,
  uFireflyShare: f32,
  uMotes: f32,
  uRise: f32,
  uStream: f32,
  uStreamHeight: f32,
  uStreamShare: f32,
  uStreamSpeed: f32,
  uStreamWidth: f32,
  uTurbulence: f32,
  uWind: vec4f,
}

const STREAMS: f32 = 5.0;
const NEAR_FIREFLIES: f32 = 0.04;  // share of all particles that may fly close to the viewer

// The box's near and far z around the viewer, kept inside the scene's own stretch.
fn box_z(centre: f32) -> vec2f {
  let c = min(centre, 0.0);
  return vec2f(c + 0.35 * uniforms.uBox.z, c - 2.0 * uniforms.uBox.z);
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
  let dt = clamp(u.uDelta, 0.0, 0.1);
  let r = p.data;
  let kind = fract(p.seed * 7.13 + r.x * 0.31);
  let stream = kind < u.uStreamShare;
  let firefly = !stream && u.uFireflies > 0.5 && kind < u.uStreamShare + u.uFireflyShare;
  let span = box_z(u.uCamera.z);
  let depth = span.x - span.y;

  if (stream) {
    // Stream s: a ribbon along the path at its own height and side; the particle's place along
    // it runs with time, so the thread flows toward the portal.
    let s = floor(fract(p.seed * 13.7) * STREAMS);
    let speed = u.uStreamSpeed * (0.7 + 0.6 * rnd(u32(s), 1u));
    let along = fract(r.y - t * speed / max(depth, 1e-3));
    let z = span.x - along * depth;
    let height = 0.35 + 1.9 * rnd(u32(s), 2u) + 0.25 * sin(z * 0.23 + s * 1.7 + t * 0.2);
    let offset = (rnd(u32(s), 3u) - 0.5) * 2.0 * u.uBox.x * 0.6 + 0.6 * sin(z * 0.31 + s * 2.1 + t * 0.15);
    let across = (r.z - 0.5) * u.uStreamWidth * (1.0 + 6.0 * r.w * r.w);
    let lift = (r.w - 0.5) * u.uStreamHeight * 4.0 + u.uStreamHeight * sin(z * 1.7 + t * 2.0 + s);
    let rest = vec3f(path_x(z) + offset + across, height + lift, z);
    var glow = 0.0;
    p.position = displaced(&p, rest, &glow);
    // The thread is brightest in its middle and pulses along its length.
    let edge = smoothstep(0.0, 0.12, along) * (1.0 - smoothstep(0.8, 1.0, along));
    let pulse = 0.6 + 0.4 * sin(z * 0.8 + t * 3.0 * speed + s);
    p.life = edge;
    p.size = 0.6 + 0.5 * r.w;
    p.color = vec4f(0.55 + 0.45 * r.z, 0.25 * pulse, u.uStream * 0.22 * pulse * (1.0 + u.uEnvelope + 2.5 * glow), p.color.w);
    particles[i] = p;
    return;
  }

  // Free particles: integrate, wrapping inside the box.
  var pos = p.position;
  if (u.uFrame < 0.5) {
    pos = vec3f(path_x(0.0) + (r.y * 2.0 - 1.0) * u.uBox.x, r.z * u.uBox.y + 0.05, span.x - r.w * depth);
    p.velocity = vec3f(0.0);
    p.home = vec3f(0.0);
  }
  let reaction = pointer_reaction(pos);
  var v = u.uWind.xyz + vec3f(0.0, u.uRise, 0.0) + swirl(pos * 0.35 + vec3f(0.0, 0.0, t * 0.07)) * u.uTurbulence;
  if (firefly) {
    // Fireflies wander on their own slow curves near the ground.
    v = swirl(pos * 0.6 + vec3f(p.seed * 40.0, t * 0.15, 0.0)) * 0.5 + vec3f(0.0, (0.9 - pos.y) * 0.15, 0.0);
  }
  v += reaction.xyz;
  // Velocity eases toward the field so pushes carry on for a moment.
  p.velocity = mix(p.velocity, v, 1.0 - exp(-3.0 * dt));
  pos += p.velocity * dt;

  // Wrap into the box; a wrapped particle starts dark and fades back in.
  var wrapped = false;
  let cx = path_x(pos.z);
  if (pos.z > span.x) {
    pos.z -= depth;
    wrapped = true;
  } else if (pos.z < span.y) {
    pos.z += depth;
    wrapped = true;
  }
  if (abs(pos.x - cx) > u.uBox.x) {
    pos.x = cx - sign(pos.x - cx) * (u.uBox.x - 0.01);
    wrapped = true;
  }
  if (pos.y > u.uBox.y + 0.3) {
    pos.y = 0.05;
    wrapped = true;
  } else if (pos.y < 0.0) {
    pos.y = u.uBox.y + 0.25;
    wrapped = true;
  }
  if (wrapped) {
    p.velocity = vec3f(0.0);
    p.home.x = 0.0;
  }
  p.position = pos;
  p.home.x = min(p.home.x + dt * 0.7, 1.0);  // fade-in clock since the last wrap

  let edges = smoothstep(span.y, span.y + 3.0, pos.z) * (1.0 - smoothstep(span.x - 1.0, span.x, pos.z)) *
              smoothstep(0.8, 2.5, distance(pos, u.uCamera.xyz));
  p.life = p.home.x * edges;
  if (firefly) {
    // Blink: a slow rhythm of long glows and short dark spells per firefly.
    let phase = fract(t * (0.18 + 0.2 * r.x) + p.seed);
    let blink = smoothstep(0.0, 0.15, phase) * (1.0 - smoothstep(0.45, 0.7, phase));
    // Close to the viewer a firefly spreads into a wide soft disc; however many a scene has,
    // only as many come that close as a sparse swarm would bring, the rest keep their distance.
    let near = fract(p.seed * 31.7) < NEAR_FIREFLIES / max(u.uFireflyShare, NEAR_FIREFLIES);
    p.life *= select(smoothstep(4.0, 10.0, distance(pos, u.uCamera.xyz)), 1.0, near);
    p.size = 1.6 + r.w;
    p.color = vec4f(0.9, 1.0, 2.6 * blink * (1.0 + u.uKick) * (1.0 + 2.0 * reaction.w), p.color.w);
  } else {
    p.size = 0.5 + 0.7 * r.w * r.w;
    let shimmer = 0.5 + 0.5 * sin(t * (0.7 + r.x) + p.seed * 60.0);
    p.color = vec4f(0.35 + 0.6 * r.z, 0.0, u.uMotes * 0.35 * (0.4 + 0.6 * shimmer) * (1.0 + 0.6 * u.uEnvelope + 3.0 * reaction.w),
                    p.color.w);
  }
  particles[i] = p;
}
