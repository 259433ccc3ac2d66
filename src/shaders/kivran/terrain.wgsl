// Ground made of points: a strip of terrain along the path (the cave's carved floor, the leaf
// litter of the maple wood, grassy meadows), recomputed every frame from each particle's random
// numbers. The strip is uExtent.x wide on each side of the path and runs from uExtent.z behind
// the entrance to uExtent.y beyond the portal; uExtent.w > 1 gathers points toward the path.
// A share uGrass of the points stand up as grass blades uGrassHeight tall that sway in the
// breeze; uWaves ripples the surface; uCrest lights the crests of dunes and hills, where the ground
// curves over most, in paler tones. Tone follows a mottled pattern of patches and stones, and
// the floor glows a little brighter where it catches the path's light. Points answer the pointer.
#include "../particles/particle.wgsl"
#include "../particles/react.wgsl"
#include "common.wgsl"

struct Uniforms {
#include "layer-uniforms.wgsl"
  uBrightness: f32,
  uCrest: f32,
  uExtent: vec4f,
  uGrass: f32,
  uGrassHeight: f32,
  uWaves: f32,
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

  // Place on the strip.
  let z = mix(u.uExtent.z, -(u.uLength + u.uExtent.y), fract(p.seed + r.x * 0.618));
  let side = select(-1.0, 1.0, r.y > 0.5);
  let lateral = pow(fract(r.y * 2.0), max(u.uExtent.w, 0.1)) * u.uExtent.x;
  let x = path_x(z) + side * lateral + (r.z - 0.5) * 0.08;
  var y = ground_height(x, z);
  y += u.uWaves * 0.05 * sin(x * 1.3 + t * 0.8) * sin(z * 0.9 - t * 0.6);

  // Grass blades: a point somewhere along a blade that leans with the breeze.
  let blade = r.w < u.uGrass;
  var rest = vec3f(x, y, z);
  var tone = 0.0;
  if (blade) {
    let along = fract(r.w * 7.31 + p.seed * 3.1);
    let height = u.uGrassHeight * (0.5 + r.z) * 6.0;
    let breeze = sin(t * 1.1 + x * 0.7 + z * 0.4) * 0.5 + sin(t * 2.3 + z * 1.3) * 0.2;
    rest += vec3f(breeze * along * along * height * 0.4, along * height, 0.0);
    tone = 0.35 + 0.45 * along;
  } else {
    // Mottled ground: large patches, finer grain and scattered pale stones.
    let patches = fbm3(vec3f(x * 0.35, 1.0, z * 0.35));
    let grain = noise3(vec3f(x * 3.0, 2.0, z * 3.0));
    let stone = step(0.82, noise3(vec3f(x * 1.7, 9.0, z * 1.7)));
    tone = clamp(0.12 + 0.55 * patches + 0.2 * grain + 0.35 * stone, 0.0, 1.0);
  }
  // Crests: the ground's curvature across the path, only where a scene asks for them.
  var crest = 0.0;
  if (u.uCrest > 0.0) {
    let bend = 2.0 * y - ground_height(x - 0.7, z) - ground_height(x + 0.7, z);
    crest = u.uCrest * smoothstep(0.0, 0.12, bend);
    tone = mix(tone, 0.9, 0.6 * crest);
  }

  var glow = 0.0;
  p.position = displaced(&p, rest, &glow);

  // Light: brighter near the path, the far edges of the strip fade into the dark.
  let near = 1.0 - smoothstep(0.35, 1.0, lateral / max(u.uExtent.x, 1e-3));
  let ahead = 1.0 - smoothstep(u.uLength + u.uExtent.y * 0.5, u.uLength + u.uExtent.y, -z);
  let flicker = 0.85 + 0.15 * sin(t * (0.5 + r.z) + p.seed * 50.0);
  let audio = 1.0 + 0.4 * u.uEnvelope + 0.3 * u.uKick + 0.5 * spectrum(fract(p.seed * 3.7)) + 0.3 * u.uBurst;
  p.size = select(0.8 + 0.6 * r.z, 0.6 + 0.3 * r.z, blade);
  p.life = ahead * (1.0 - smoothstep(22.0, 45.0, u.uCamera.z - z));
  let accent = select(0.0, 0.7, fract(p.seed * 13.7) > 0.97);
  p.color = vec4f(tone * 0.85, accent, u.uBrightness * 0.4 * (0.2 + 0.8 * near * near) * (1.0 + 1.5 * crest) * flicker * audio * (1.0 + 2.5 * glow), p.color.w);
  particles[i] = p;
}
