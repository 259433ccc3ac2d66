// Shared by the composite's passes: the full-screen triangle and the luminance of linear light.
#include "../fullscreen.wgsl"

// Rec. 709 luminance of linear RGB.
fn luminance(c: vec3f) -> f32 {
  return dot(c, vec3f(0.2126, 0.7152, 0.0722));
}
