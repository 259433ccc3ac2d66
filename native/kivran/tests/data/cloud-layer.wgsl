// A test layer: a loose cloud of particles filling a box in front of the entrance (uBox: centre
// x, centre y, centre z, half size), drifting slowly, answering the pointer. uLayer picks a tone.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"

struct Uniforms {
  uBox: vec4f,
  uLayer: f32,
  uTime: f32,
  uDelta: f32,
  uFrame: f32,
  uLength: f32,
  uDrift: vec4f,
  uPointerDirection: vec4f,
  uPointerDrag: vec4f,
  uPointerOrigin: vec4f,
  uPulse: vec4f,
  uWake: array<vec4f, 32>,
  uCameraRight: vec4f,
  uCameraUp: vec4f,
  uFluid: vec4f,
  uViewProjection: mat4x4f,
}

@group(0) @binding(0) var<storage, read_write> particles: array<Particle>;
@group(0) @binding(1) var tFluid: texture_2d<f32>;
@group(0) @binding(2) var tSpectrum: texture_2d<f32>;
@group(0) @binding(3) var<uniform> uniforms: Uniforms;

@compute @workgroup_size(64)
fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&particles)) {
    return;
  }
  let u = uniforms;
  var p = particles[i];
  if (u.uFrame < 0.5) {
    p.home = u.uBox.xyz + p.home * u.uBox.w;
    p.position = p.home;
    p.color = vec4f(fract(p.seed * 0.5 + u.uLayer * 0.5), step(0.9, p.data.x), 0.6 + 0.8 * p.data.y, p.color.w);
    p.life = 1.0;
    p.size = 0.6 + 0.8 * p.data.z;
  }
  let swirl = vec3f(sin(u.uTime * 0.7 + p.seed * 20.0), cos(u.uTime * 0.5 + p.seed * 13.0), 0.0) * 0.3;
  let r = pointer_reaction(p.position);
  p.velocity = swirl + u.uDrift.xyz + r.xyz;
  p.position = p.position + p.velocity * u.uDelta;
  particles[i] = p;
}
