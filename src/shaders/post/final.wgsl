// The final grade: turns the scene (linear light) into the displayed frame. In order: a gentle lens
// warp near scene boundaries (uWarp); when the fluid surface terms are on, refraction through the
// dye surface and its displacement, a chromatic split along the surface slope and flow, diffuse
// shading and a Blinn-Phong highlight (Blinn, "Models of Light Reflection for Computer Synthesized
// Pictures", 1977) toward uLight; a chromatic split that grows toward the corners and around the
// brightest highlights; bloom; light shafts marched toward the light (uShafts) through the blurred
// bloom image, after Mitchell's "Volumetric Light Scattering as a Post-Process" (GPU Gems 3, ch.
// 13) with four taps in place of many and an angular beam pattern; exposure: the key uKey over the
// adapted log-average luminance, kept within [uMinimum, uMaximum] (Reinhard et al., "Photographic
// Tone Reproduction for Digital Images", 2002), times uExposure, with a high key easing the haze
// toward black (what the scene's image marks as seen through its portal, alpha 0, takes the next
// scene's key uNextKey over the next scene's own metered average, so it looks as it will on
// arrival); the ACES filmic curve as fitted by Narkowicz ("ACES Filmic Tone Mapping Curve",
// 2015); vignette; sRGB encoding; film grain; and the fade.
#include "common.wgsl"

struct Uniforms {
  resolution: vec2f,
  uAberration: f32,
  uBloom: f32,
  uChromatic: f32,
  uFluidTexel: vec2f,
  uLight: vec4f,
  uRefraction: f32,
  uRipple: f32,
  uShading: f32,
  uShininess: f32,
  uSpecular: f32,
  uSurface: f32,
  uExposure: f32,
  uFade: f32,
  uGrain: f32,
  uKey: f32,
  uMaximum: f32,
  uMinimum: f32,
  uOnset: f32,
  uShafts: vec4f,
  uTime: f32,
  uVignette: f32,
  uWarp: f32,
  uNextKey: f32,
}

@group(0) @binding(0) var sceneSampler: sampler;
@group(0) @binding(1) var<uniform> uniforms: Uniforms;
@group(0) @binding(2) var tBloom: texture_2d<f32>;
@group(0) @binding(3) var tDisplacement: texture_2d<f32>;
@group(0) @binding(4) var tDye: texture_2d<f32>;
@group(0) @binding(5) var tExposure: texture_2d<f32>;
@group(0) @binding(6) var tScene: texture_2d<f32>;
@group(0) @binding(7) var tVelocity: texture_2d<f32>;
@group(0) @binding(8) var tNextExposure: texture_2d<f32>;

fn tex(t: texture_2d<f32>, uv: vec2f) -> vec4f {
  return textureSampleLevel(t, sceneSampler, uv, 0.0);
}

// A value in [0, 1) per pixel and frame, for grain and dithering.
fn noise(p: vec2f, frame: u32) -> f32 {
  let q = vec2u(max(p, vec2f(0.0)));
  return hash_unit(q.x ^ hash_u32(q.y + hash_u32(frame)));
}

fn aces(x: vec3f) -> vec3f {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), vec3f(0.0), vec3f(1.0));
}

fn srgb(c: vec3f) -> vec3f {
  let low = c * 12.92;
  let high = 1.055 * pow(max(c, vec3f(0.0)), vec3f(1.0 / 2.4)) - 0.055;
  return select(high, low, c <= vec3f(0.0031308));
}

// The exposure's gain: the key over the metered average, within [uMinimum, uMaximum].
fn gain_of(key: f32, average: f32) -> f32 {
  let u = uniforms;
  return clamp(key / max(average, 1e-4), u.uMinimum, u.uMaximum) * u.uExposure;
}

// Exposure of linear light for a key over a metered average: a high key (the brightest stops)
// lifts the light of the scene, not its veil: the haze at and below a share of the metered
// average is eased down toward black before the gain; then the ACES curve.
fn expose(color: vec3f, key: f32, average: f32, highlight: f32) -> vec3f {
  let gain = gain_of(key, average);
  let high = smoothstep(0.25, 0.6, key);
  var c = color;
  if (high > 0.0) {
    let veil = max(average * 1.3 * high, 1e-6);
    let positive = max(c, vec3f(0.0));
    c = positive - veil * (1.0 - exp(-positive / veil));
  }
  return aces(c * gain + highlight);
}

struct Surface {
  offset: vec2f,
  spread: vec2f,
  shade: f32,
  highlight: f32,
}

// The dye read as a height field: its slope bends and shades what lies beneath.
fn fluid_surface(uv: vec2f) -> Surface {
  let u = uniforms;
  let t = u.uFluidTexel;
  let l = tex(tDye, uv - vec2f(t.x, 0.0)).x;
  let r = tex(tDye, uv + vec2f(t.x, 0.0)).x;
  let a = tex(tDye, uv - vec2f(0.0, t.y)).x;
  let b = tex(tDye, uv + vec2f(0.0, t.y)).x;
  let n = normalize(vec3f(-0.5 * vec2f(r - l, b - a) * u.uRipple, 1.0));
  let displacement = tex(tDisplacement, uv).xy;
  let flow = tex(tVelocity, uv).xy * t;  // texture units per second
  let light = u.uLight.xyz;
  let halfway = normalize(light + vec3f(0.0, 0.0, 1.0));
  var s: Surface;
  s.offset = (n.xy * (u.uRefraction * 0.01) + displacement) * u.uSurface;
  s.spread = (n.xy * 0.006 + flow * 0.0015) * u.uChromatic;
  s.shade = 1.0 + (dot(n, light) - light.z) * u.uShading * 4.0;
  s.highlight = pow(max(dot(n, halfway), 0.0), u.uShininess) * u.uSpecular * u.uSurface;
  return s;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let aspect = u.resolution.x / max(u.resolution.y, 1.0);
  let centred = input.uv - 0.5;
  let r2 = dot(centred * vec2f(aspect, 1.0), centred * vec2f(aspect, 1.0));
  var uv = 0.5 + centred * (1.0 - 0.035 * u.uWarp + 0.05 * u.uWarp * r2);

  var surface = Surface(vec2f(0.0), vec2f(0.0), 1.0, 0.0);
  if (u.uSurface > 0.0) {
    surface = fluid_surface(uv);
  }
  uv += surface.offset;

  let average = textureLoad(tExposure, vec2i(0, 0), 0).g;
  let gain = gain_of(u.uKey, average);

  // The lens splits the colours by the square of the distance from the centre (corners 1), so
  // the middle of the frame stays one colour, and a little more around the brightest highlights,
  // which the blurred bloom finds. Below a quarter pixel the split is skipped.
  let bloom = tex(tBloom, uv).rgb;
  let corner = r2 / (0.25 * (aspect * aspect + 1.0));
  let glare = smoothstep(1.5, 6.0, luminance(bloom) * gain);
  let split = (uv - 0.5) * (u.uAberration * 2.0 * corner * (0.6 + 0.9 * glare)) + surface.spread;
  let centre = tex(tScene, uv);
  var color = centre.rgb;
  if (any(abs(split * u.resolution) > vec2f(0.25))) {
    color = vec3f(tex(tScene, uv + split).r, centre.g, tex(tScene, uv - split).b);
  }
  color *= surface.shade;
  color += bloom * (u.uBloom * 0.35 * (1.0 + 0.5 * u.uOnset));

  let frame = u32(max(u.uTime, 0.0) * 60.0);
  let pixel = input.position.xy;
  if (u.uShafts.z > 0.0) {
    // Four taps of the blurred bloom on the way toward the light, each counted by its nearness
    // to the light so the glow fans out from the source, broken into beams by the angle.
    let light = u.uShafts.xy;
    let toward = light - uv;
    var rays = vec3f(0.0);
    for (var i = 1; i <= 4; i++) {
      let p = uv + toward * (f32(i) * 0.2);
      let near = (light - p) * vec2f(aspect, 1.0);
      rays += tex(tBloom, p).rgb * exp(-dot(near, near) * 12.0);
    }
    let d = (uv - light) * vec2f(aspect, 1.0);
    let angle = atan2(d.y, select(d.x, 1e-6, all(d == vec2f(0.0))));
    let beams = 0.7 + 0.3 * sin(angle * 7.0 + 0.15 * u.uTime) * sin(angle * 19.0 - 0.11 * u.uTime + 1.3);
    let glow = exp(-dot(d, d) * 9.0) * vec3f(1.0, 0.86, 0.68) * 0.25;
    color += (rays * (0.12 * beams) + glow) * u.uShafts.z;
  }

  // The next scene, where the portal shows it, is exposed as it is once one has arrived there.
  let seen = 1.0 - clamp(centre.a, 0.0, 1.0);
  var exposed = expose(color, u.uKey, average, surface.highlight);
  if (seen > 0.0) {
    let nextAverage = textureLoad(tNextExposure, vec2i(0, 0), 0).g;
    exposed = mix(exposed, expose(color, u.uNextKey, nextAverage, surface.highlight), seen);
  }
  color = exposed;

  let v = centred * 2.0;
  color *= 1.0 - u.uVignette * smoothstep(0.45, 1.6, length(v));

  var shown = srgb(color);
  let grain = noise(pixel, frame) - 0.5;
  shown += grain * u.uGrain * (1.0 - 0.6 * luminance(shown));
  return vec4f(clamp(shown, vec3f(0.0), vec3f(1.0)) * u.uFade, 1.0);
}
