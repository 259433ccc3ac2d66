// Shared by the composite's passes: the full-screen triangle and the luminance of linear light.
#include "../fullscreen.wgsl"

// Rec. 709 luminance of linear RGB.
fn luminance(c: vec3f) -> f32 {
  return dot(c, LUMA_WEIGHTS);
}
