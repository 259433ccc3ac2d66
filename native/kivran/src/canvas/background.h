// The sky of a scene: one full-screen triangle painted from the scene's background style.
#pragma once
#include "canvas/camera.h"
#include "canvas/particles.h"
#include "gpu/handle.h"
#include "gpu/uniforms.h"

// The thirteen values of a scene's sky.
struct BackgroundStyle {
  double glowPosition[2] = {0.5, 0.5};  // (u, v), v downward
  Rgb bottom{};
  double clouds = 0.0;
  Rgb glow{};
  double glowSize = 0.3;
  Rgb top{};
};

struct Background {
  gpu::UniformSet set;  // static values from the style
  gpu::UniformBuffer uniforms;
  gpu::BindGroup bindGroup;

  static Background create(const SharedPipelines& shared, const BackgroundStyle& style);
  void set_frame(double alpha, double time);
  void draw(WGPURenderPassEncoder pass, const SharedPipelines& shared, float width, float height);
};
