// The particle record shared by the seed, simulate and sprite shaders (80 bytes per particle,
// one record per particle in the storage buffer "particles"), with the small hash helpers the
// particle shaders use to draw stable random numbers.
//
// Layout (byte offsets):
//    0 position  vec3f  scene space: the layer's own scene coordinates (z = 0 at the entrance,
//                       z = -length at the portal, +y up)
//   12 size      f32    sprite radius in units of the look's uSize; 0 hides the particle
//   16 velocity  vec3f  scene units per second: drawn as the streak, used by the reactions
//   28 life      f32    fade 0..1, multiplies the brightness (0 hides)
//   32 color     vec4f  x tone 0..1 along uColor0 -> uColor3, y mix toward uAccent 0..1,
//                       z brightness (0 hides), w twinkle phase 0..1
//   48 home      vec3f  free for the layer (rest position, emitter origin, ...)
//   60 seed      f32    a random number in [0, 1), fixed for the particle
//   64 data      vec4f  free for the layer

struct Particle {
  position: vec3f,
  size: f32,
  velocity: vec3f,
  life: f32,
  color: vec4f,
  home: vec3f,
  seed: f32,
  data: vec4f,
}

// The PCG hash (Jarzynski and Olano, "Hash Functions for GPU Rendering", JCGT 2020).
fn pcg(v: u32) -> u32 {
  let state = v * 747796405u + 2891336453u;
  let word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
  return (word >> 22u) ^ word;
}

// A random number in [0, 1) from a 32-bit key.
fn hash01(key: u32) -> f32 {
  return f32(pcg(key) >> 8u) * (1.0 / 16777216.0);
}

// The k-th random number in [0, 1) of particle `index` under `salt`.
fn particle_random(index: u32, salt: u32, k: u32) -> f32 {
  return hash01((index * 0x9E3779B9u) ^ pcg(salt + k * 0x85EBCA6Bu));
}
