// The full-screen triangle of the post-processing and fluid passes: its vertex shader hands the
// fragment shader texture coordinates that run 0..1 with v downward (row 0 at the top), the way
// textures are addressed. One inter-stage variable: the software GPU's compatibility mode allows
// 15 locations, and every pass here stays far below.
#include "common.wgsl"

struct VertexOut {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
}

@vertex
fn vs(input: TriangleVertex) -> VertexOut {
  var out: VertexOut;
  out.position = vec4f(input.position.xy, 0.0, 1.0);
  out.uv = texture_uv(input.uv);
  return out;
}
