// The full-screen triangle of the post-processing and fluid passes: texture coordinates run 0..1
// with v downward (row 0 at the top), the way textures are addressed.

struct VertexIn {
  @location(0) position: vec3f,
  @location(1) uv: vec2f,
}

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
}

@vertex
fn vs(input: VertexIn) -> VertexOut {
  var out: VertexOut;
  out.position = vec4f(input.position.xy, 0.0, 1.0);
  out.uv = vec2f(input.uv.x, 1.0 - input.uv.y);
  return out;
}
