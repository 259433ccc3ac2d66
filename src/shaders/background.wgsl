// The sky behind a scene, drawn as one full-screen triangle: a vertical gradient from uTop at
// the top of the screen to uBottom at the bottom, a soft glow of colour uGlow around the screen
// position uGlowPosition (u, v with v downward) with radius uGlowSize (in screen heights), and,
// with uClouds above zero, slow horizontal bands of value-noise clouds lit by the glow.
struct Uniforms {
  uBottom: vec4f,
  uGlow: vec4f,
  uGlowPosition: vec4f,
  uTop: vec4f,
  resolution: vec2f,
  uAlpha: f32,
  uClouds: f32,
  uGlowSize: f32,
  uTime: f32,
}

@group(0) @binding(0) var<uniform> uniforms: Uniforms;

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,  // v downward
}

@vertex
fn vs(@location(0) position: vec3f, @location(1) uv: vec2f) -> VertexOut {
  var out: VertexOut;
  out.position = vec4f(position.xy, 0.0, 1.0);
  out.uv = vec2f(uv.x, 1.0 - uv.y);
  return out;
}

fn hash2(p: vec2f) -> f32 {
  let q = fract(p * vec2f(0.1031, 0.1030));
  let r = q + dot(q, q.yx + 33.33);
  return fract((r.x + r.y) * r.x);
}

fn value_noise(p: vec2f) -> f32 {
  let i = floor(p);
  let f = fract(p);
  let w = f * f * (3.0 - 2.0 * f);
  let a = hash2(i);
  let b = hash2(i + vec2f(1.0, 0.0));
  let c = hash2(i + vec2f(0.0, 1.0));
  let d = hash2(i + vec2f(1.0, 1.0));
  return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

fn clouds(p: vec2f) -> f32 {
  var sum = 0.0;
  var amp = 0.5;
  var q = p;
  for (var i = 0; i < 4; i++) {
    sum += amp * value_noise(q);
    q = q * 2.03 + vec2f(17.1, 5.3);
    amp *= 0.5;
  }
  return sum;
}

@fragment
fn fs(input: VertexOut) -> @location(0) vec4f {
  let u = uniforms;
  let aspect = u.resolution.x / max(u.resolution.y, 1.0);
  let v = clamp(input.uv.y, 0.0, 1.0);
  var sky = mix(u.uTop.rgb, u.uBottom.rgb, v * v * (3.0 - 2.0 * v));

  let d = (input.uv - u.uGlowPosition.xy) * vec2f(aspect, 1.0);
  let size = max(u.uGlowSize, 1e-3);
  let r2 = dot(d, d) / (size * size);
  let glow = exp(-r2) + 0.25 / (1.0 + 4.0 * r2);
  sky += u.uGlow.rgb * glow;

  if (u.uClouds > 0.0) {
    let p = vec2f(input.uv.x * aspect * 2.5 + u.uTime * 0.008, v * 9.0);
    let band = smoothstep(0.45, 0.8, clouds(p)) * smoothstep(0.15, 0.55, v);
    let lit = mix(u.uBottom.rgb + u.uTop.rgb, u.uGlow.rgb, 0.5 + 0.5 * min(glow * 1.5, 1.0));
    sky += lit * (band * u.uClouds);
  }
  return vec4f(sky, u.uAlpha);
}
