// Seeds a particle buffer before its first simulation step. Every particle gets stable random
// numbers drawn from its index and the layer's salt uSalt (so two layers on one shader differ),
// a random place in the cube -1..1 and no light (brightness and life 0): the layer's simulate
// shader places and lights it on its first step (uFrame = 0). One invocation per particle, 64 per
// workgroup.
#include "particle.wgsl"

struct Uniforms {
  uSalt: u32,
}

@group(0) @binding(0) var<storage, read_write> particles: array<Particle>;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;

@compute @workgroup_size(64)
fn seed(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&particles)) {
    return;
  }
  let salt = uniforms.uSalt;
  var r: array<f32, 10>;
  for (var k = 0u; k < 10u; k++) {
    r[k] = particle_random(i, salt, k);
  }
  let place = vec3f(r[0], r[1], r[2]) * 2.0 - 1.0;
  var p: Particle;
  p.position = place;
  p.size = 1.0;
  p.velocity = vec3f(0.0);
  p.life = 0.0;
  p.color = vec4f(r[3], 0.0, 0.0, r[4]);
  p.home = place;
  p.seed = r[5];
  p.data = vec4f(r[6], r[7], r[8], r[9]);
  particles[i] = p;
}
