// The sky pass of a scene.
#include "canvas/background.h"

#include "gpu/pipeline.h"
#include "gpu/resources.h"

Background Background::create(const SharedPipelines& shared, const BackgroundStyle& style) {
  Background b;
  // The uniform buffer takes its layout from the shader's uniforms.
  b.uniforms = gpu::UniformBuffer::create(shared.background.shader, "background");
  gpu::BindGroupLayout layout = gpu::bind_group_layout(shared.background.pipeline.get());
  b.bindGroup = gpu::create_bind_group(*shared.background.shader, layout.get(),
                                       {gpu::Binding::of("uniforms", b.uniforms.buffer.get())}, "background");
  // The style's static values are recorded once. Colours get an alpha of 1, and the glow
  // position's unused components get 0.
  b.set.vec4("uBottom", style.bottom.x, style.bottom.y, style.bottom.z, 1.0)
      .scalar("uClouds", style.clouds)
      .vec4("uGlow", style.glow.x, style.glow.y, style.glow.z, 1.0)
      .vec4("uGlowPosition", style.glowPosition[0], style.glowPosition[1], 0.0, 0.0)
      .scalar("uGlowSize", style.glowSize)
      .vec4("uTop", style.top.x, style.top.y, style.top.z, 1.0);
  return b;
}

void Background::set_frame(double alpha, double time) {
  // The static set is applied first and the per-frame values written over it. None of this reaches
  // the GPU until upload in draw, so set_frame must come before draw.
  uniforms.apply(set);
  const float a = static_cast<float>(alpha), t = static_cast<float>(time);
  uniforms.write("uAlpha", &a, sizeof a);
  uniforms.write("uTime", &t, sizeof t);
}

void Background::draw(WGPURenderPassEncoder pass, const SharedPipelines& shared, float width, float height) {
  const float resolution[2] = {width, height};
  uniforms.write("resolution", resolution, sizeof resolution);
  // The resolution is the last write, so this single upload carries all of the frame's values.
  uniforms.upload();
  gpu::draw_fullscreen(pass, shared.background.pipeline.get(), bindGroup.get());
}
