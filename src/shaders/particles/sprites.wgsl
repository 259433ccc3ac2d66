// Draws a particle system as soft round sprites, one instance of the shared six-vertex quad per
// particle, reading the particle record straight from the storage buffer. Each sprite takes its
// colour from the look's four colours and accent, dims with fog, twinkles with sparkle, spreads
// into a faint disc away from the focus distance (depth of field with the energy of the sprite
// kept), and stretches along its screen motion into a capsule (streak). The vertex stage culls
// early: particles that are hidden, behind the camera, fogged out, off screen or outside the clip
// rectangle uClip get a degenerate position and cost no fragment work.
#include "particle.wgsl"

struct Uniforms {
  projectionMatrix: mat4x4f,
  viewMatrix: mat4x4f,
  modelMatrix: mat4x4f,
  uColor0: vec4f,
  uColor1: vec4f,
  uColor2: vec4f,
  uColor3: vec4f,
  uAccent: vec4f,
  uClip: vec4f,  // min x, min y, max x, max y in device coordinates; max < min means none
  resolution: vec2f,
  uAperture: f32,
  uFocus: f32,
  uFog: f32,
  uIntensity: f32,
  uSize: f32,
  uSparkle: f32,
  uStreak: f32,
  uKick: f32,
  uOnset: f32,
  uTime: f32,
}

@group(0) @binding(0) var<storage, read> particles: array<Particle>;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;

struct VertexOut {
  @builtin(position) position: vec4f,
  // x along the streak and y across it, in sprite radii; z the streak's half length in radii
  @location(0) local: vec3f,
  // rgb light at the sprite's centre, w softness (0 a sharp core, 1 a defocused disc)
  @location(1) light: vec4f,
}

const MIN_RADIUS_PX: f32 = 0.7;
const FADE_OUT: f32 = 0.0002;

fn culled() -> VertexOut {
  var out: VertexOut;
  out.position = vec4f(2.0, 2.0, 2.0, 1.0);
  out.local = vec3f(0.0);
  out.light = vec4f(0.0);
  return out;
}

// The look's colour at `tone` (0..1 along uColor0 -> uColor3), mixed toward uAccent by `accent`.
// Written with selects rather than branches: every lane of a software rasterizer's vertex batch
// runs both sides of a branch anyway.
fn palette(tone: f32, accent: f32) -> vec3f {
  let t = clamp(tone, 0.0, 1.0) * 3.0;
  let upper = t >= 2.0;
  let middle = t >= 1.0;
  let low = select(select(uniforms.uColor0.rgb, uniforms.uColor1.rgb, middle), uniforms.uColor2.rgb, upper);
  let high = select(select(uniforms.uColor1.rgb, uniforms.uColor2.rgb, middle), uniforms.uColor3.rgb, upper);
  let c = mix(low, high, t - select(select(0.0, 1.0, middle), 2.0, upper));
  return mix(c, uniforms.uAccent.rgb, clamp(accent, 0.0, 1.0));
}

// A direction (w = 0) through a 4 x 4 matrix: only its upper 3 x 3 part acts.
fn turn(m: mat4x4f, v: vec3f) -> vec3f {
  return m[0].xyz * v.x + m[1].xyz * v.y + m[2].xyz * v.z;
}

// A point (w = 1) through an affine 4 x 4 matrix (last row 0, 0, 0, 1), as the model and view
// matrices are.
fn place(m: mat4x4f, v: vec3f) -> vec3f {
  return turn(m, v) + m[3].xyz;
}

@vertex
fn vs(@location(0) corner: vec2f, @builtin(instance_index) instance: u32) -> VertexOut {
  let p = particles[instance];
  let brightness = p.color.z * p.life * uniforms.uIntensity;
  if (p.size <= 0.0 || brightness <= 0.0) {
    return culled();
  }
  let model = uniforms.modelMatrix;
  let viewMatrix = uniforms.viewMatrix;
  let view = vec4f(place(viewMatrix, place(model, p.position)), 1.0);
  let depth = -view.z;
  if (depth < 0.06) {
    return culled();
  }
  let fog = exp(-uniforms.uFog * depth);
  if (brightness * fog < FADE_OUT) {
    return culled();
  }

  // Pixels per scene unit at this depth (the projection's y scale over half the height).
  let proj = uniforms.projectionMatrix;
  let resolution = uniforms.resolution;
  let pxPerDepthUnit = proj[1][1] * (0.5 * resolution.y);
  let pxPerUnit = pxPerDepthUnit / depth;
  let sharp = uniforms.uSize * p.size * (1.0 + 0.25 * uniforms.uKick) * pxPerUnit;
  let blur = uniforms.uAperture * abs(depth - uniforms.uFocus) * pxPerUnit;
  let maxRadius = 0.03 * resolution.y + 2.0;
  let radius = clamp(sqrt(sharp * sharp + blur * blur), MIN_RADIUS_PX, maxRadius);
  let perRadius = 1.0 / radius;
  let spread = max(sharp, 0.5) * perRadius;
  var energy = min(1.0, spread * spread);
  let softness = clamp(blur * perRadius, 0.0, 1.0);

  // The streak: the screen path of the last uStreak seconds of motion, in pixels.
  var axis = vec2f(1.0, 0.0);
  var halfLen = 0.0;
  if (uniforms.uStreak > 0.0) {
    let tail = turn(viewMatrix, turn(model, p.velocity * uniforms.uStreak));
    let tailDepth = depth + tail.z;
    if (tailDepth > 0.06) {
      let delta = (view.xy * pxPerUnit - (view.xy - tail.xy) * (pxPerDepthUnit / tailDepth));
      let len = length(delta);
      if (len > 0.5) {
        axis = delta * (1.0 / len);
        halfLen = min(0.5 * len, 0.1 * resolution.y);
        energy = energy / (1.0 + halfLen * perRadius);
      }
    }
  }

  let clip = proj * view;
  let ndc = clip.xy * (1.0 / clip.w);
  let pxToNdc = 2.0 / resolution;
  let centre = ndc - axis * (halfLen * pxToNdc);
  let extent = (radius + halfLen) * pxToNdc;
  if (any(abs(centre) > vec2f(1.0) + extent)) {
    return culled();
  }
  let rect = uniforms.uClip;
  if (rect.z > rect.x && (centre.x + extent.x < rect.x || centre.x - extent.x > rect.z ||
                          centre.y + extent.y < rect.y || centre.y - extent.y > rect.w)) {
    return culled();
  }

  // Twinkle: a slow shimmer and rare bright glints, livelier on onsets; none without sparkle.
  var twinkle = 1.0;
  if (uniforms.uSparkle != 0.0) {
    let wave = 0.5 + 0.5 * sin(uniforms.uTime * (1.3 + 3.7 * p.seed) + 6.2831853 * p.color.w);
    let w2 = wave * wave;
    let w4 = w2 * w2;
    let glint = w4 * w4 * w4 * w2;  // wave^14
    twinkle = max(0.0, 1.0 + uniforms.uSparkle * (0.5 * wave - 0.3 + 1.8 * glint * (1.0 + 1.5 * uniforms.uOnset)));
  }

  let along = corner.x * (radius + halfLen);
  let across = corner.y * radius;
  let offset = (axis * along + vec2f(-axis.y, axis.x) * across) * pxToNdc;

  var out: VertexOut;
  out.position = vec4f((centre + offset) * clip.w, clip.z, clip.w);
  out.local = vec3f(along, across, halfLen) * perRadius;
  out.light = vec4f(palette(p.color.x, p.color.y) * (brightness * fog * energy * twinkle), softness);
  return out;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let rect = uniforms.uClip;
  if (rect.z > rect.x) {
    let ndc = vec2f(input.position.x / uniforms.resolution.x * 2.0 - 1.0, 1.0 - input.position.y / uniforms.resolution.y * 2.0);
    if (ndc.x < rect.x || ndc.x > rect.z || ndc.y < rect.y || ndc.y > rect.w) {
      discard;
    }
  }
  let dx = max(abs(input.local.x) - input.local.z, 0.0);
  let d2 = dx * dx + input.local.y * input.local.y;
  let core = exp(-5.0 * d2);
  let disc = 0.3 * (1.0 - smoothstep(0.55, 1.0, d2));
  let shape = mix(core, disc, input.light.w) * step(d2, 1.0);
  return vec4f(input.light.rgb * shape, 0.0);
}
