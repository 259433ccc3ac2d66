// The flight of an emitted particle (a falling leaf, a rising petal, a drifting seed): it is born,
// lives uEmission.x seconds and is born again somewhere else, so its state follows from the clock
// alone. The including shader declares the Uniforms of layer-uniforms.wgsl and includes common.wgsl.

struct Flight {
  age: f32,   // seconds since birth
  f: f32,     // age as a fraction of the life
  key: u32,   // random key of this life (changes at every rebirth)
  fade: f32,  // fades in at birth and out before the end
}

fn flight(key: u32, t: f32) -> Flight {
  let span = max(uniforms.uEmission.x, 0.5);
  let phase = rnd(key, 24u);
  let cycle = floor(t / span + phase);
  let f = t / span + phase - cycle;
  let fade = smoothstep(0.0, 0.08, f) * (1.0 - smoothstep(0.72, 1.0, f));
  return Flight(f * span, f, key * 7u + u32(cycle) * 131u, fade);
}

// A leaf's swing as it falls or rises: side to side, growing over its first second.
fn flutter(age: f32, key: u32, amount: f32) -> vec3f {
  let w = rnd(key, 1u) * TAU;
  let rate = 1.8 + rnd(key, 2u) * 1.4;
  return vec3f(sin(age * rate + w), 0.25 * sin(age * rate * 2.0 + w), cos(age * rate * 0.8 + w)) * amount * min(age, 1.0);
}
