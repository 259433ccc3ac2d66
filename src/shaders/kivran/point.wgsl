// The simulate entry point of the scene layers whose shape is recomputed from each point's index
// every frame: the including shader gives `place`, which says where point i rests and how it is
// lit; this file moves it by the pointer's push, lifts it with the music and stores the record.
// The including shader declares the Uniforms of layer-uniforms.wgsl with uBrightness and includes
// common.wgsl.

struct Point {
  rest: vec3f,   // scene position before the pointer's push
  tone: f32,     // 0..1 along the look's four colours
  accent: f32,   // mix toward the accent
  bright: f32,   // brightness before uBrightness and the music
  size: f32,     // sprite size in units of the look's size; 0 hides
  life: f32,     // fade 0..1
  band: f32,     // spectrum band that lifts it; below 0 the shader has put the music in itself
}

// Audio lift: the envelope, kick, burst and a band of the spectrum.
fn audio_lift(band: f32) -> f32 {
  let u = uniforms;
  return 1.0 + 0.45 * u.uEnvelope + 0.3 * u.uKick + 0.35 * u.uBurst + 0.4 * spectrum(band);
}

@compute @workgroup_size(64)
fn simulate(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&particles)) {
    return;
  }
  var p = particles[i];
  let q = place(i, p);
  var glow = 0.0;
  p.position = displaced(&p, q.rest, &glow);
  p.life = q.life;
  p.size = q.size;
  let lift = select(audio_lift(q.band), 1.0, q.band < 0.0);
  p.color = vec4f(q.tone, q.accent, uniforms.uBrightness * q.bright * lift * (1.0 + 2.5 * glow), p.color.w);
  particles[i] = p;
}
